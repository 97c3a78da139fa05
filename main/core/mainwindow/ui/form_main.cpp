/*
 * Runs the main window: ten tiles and a help menu that open the program's other windows through
 * replaceable links. The constructor builds everything with built-in texts; the first showEvent
 * runs FormShow, which prepares the program folder and applies the loaded texts. Clicks on a tile,
 * its label or a menu item pass through guard() to a handler, and most handlers end in call(),
 * which copes with a link that is not set. Closing goes through closeEvent, which asks, shuts down
 * and then ends the event loop, while m_closing lets a later close pass without asking.
 */
#include "core/mainwindow/ui/form_main.h"

#include "core/mainwindow/mainlayout.h"
#include "core/mainwindow/ui/clicklabel.h"
#include "core/mainwindow/ui/buttonpictures.h"
#include "core/settings/globals.h"
#include "core/settings/startup.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace tl::core {
namespace {

// The first two strings become object names, the third selects the picture, and the last is the
// text until a language file replaces it. The order of kButtons must match the handler table, the
// layout's positions and the loaded texts, since all are joined by index alone.
struct ButtonDesign {
    const char *button;
    const char *label;
    const char *picture;
    const char *designText;
};

// Design texts stay when the language file is missing.
constexpr ButtonDesign kButtons[10] = {
    {"SBtn_Patient", "lblPatient", "patient", "Patients"},
    {"SBtn_Download", "lblDownload", "download", "Download"},
    {"SBtn_Wireless", "lblWireless", "wireless", "Wireless"},
    {"SBtn_mWireless", "lblmWireless", "multibed", "Multi-bed monitor"},
    {"SBtn_Review", "lblReview", "review", "Review"},
    {"SBtn_HidSetup", "lblHidSetup", "hidsetup", "HID Download"},
    {"SBtn_EventSet", "lblEventSet", "eventset", "Event settings"},
    {"SBtn_SysSet", "lblSysSet", "sysset", "Settings"},
    {"SBtn_Help", "lblHelp", "help", "Help"},
    {"SBtn_Exit", "lblExit", "exit", "Exit"},
};

QFont boldFont(int pixels)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

} // namespace

// The window keeps a reference to g and still writes to it in the destructor, so g must outlive
// the window.
TForm_Main::TForm_Main(AppGlobals &g, MainWindowServices services, QWidget *parent)
    : QMainWindow(parent), m_g(g), m_services(services)
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(kProductTitle);
    resize(kMainDesignSize);

    Panel_m = new QWidget(this);
    Panel_m->setObjectName(QStringLiteral("Panel_m"));
    Panel_m->setAutoFillBackground(true);
    QPalette pal = Panel_m->palette();
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF7, 0xFB));
    Panel_m->setPalette(pal);
    // The filter reports the panel's own resizes, which is when the tiles need new positions.
    Panel_m->installEventFilter(this);
    setCentralWidget(Panel_m);

    // Never visible: it holds the version text that FormShow passes on.
    lblVersion = new QLabel(kProgramVersion, Panel_m);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->hide();

    PMnu_about = new QMenu(this);
    PMnu_about->setObjectName(QStringLiteral("PMnu_about"));
    auto item = [this](const char *name, const char *text) {
        PMnu_about->addSeparator();
        QAction *a = PMnu_about->addAction(QLatin1String(text));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnu_update = item("mnu_update", "Check for updates");
    mnu_manual = item("mnu_manual", "User manual");
    mnu_USBdrv = item("mnu_USBdrv", "USB driver");
    mnu_about = item("mnu_about", "About");
    // The lambdas look into m_links only when triggered, so a link set after construction still
    // takes effect.
    connect(mnu_update, &QAction::triggered, this, [this] { guard([this] { call(m_links.checkUpdate); }); });
    connect(mnu_manual, &QAction::triggered, this, [this] { guard([this] { mnu_manualClick(); }); });
    connect(mnu_USBdrv, &QAction::triggered, this, [this] { guard([this] { mnu_USBdrvClick(); }); });
    connect(mnu_about, &QAction::triggered, this, [this] { guard([this] { call(m_links.showAbout); }); });

    buildButtons();
    g.setMainCaption = [this](const QString &caption) { setWindowTitle(caption); };
    mainFormCreateFiles(g.paths);
}

// The callback captured this window; left in place it would point to a destroyed object.
TForm_Main::~TForm_Main() { m_g.setMainCaption = nullptr; }

void TForm_Main::buildButtons()
{
    using Handler = void (TForm_Main::*)();
    // Entry i serves tile i of kButtons. The compiler cannot notice a swapped pair, so change both
    // tables together.
    static constexpr Handler handlers[10] = {
        &TForm_Main::SBtn_PatientClick,   &TForm_Main::SBtn_DownloadClick, &TForm_Main::SBtn_WirelessClick,
        &TForm_Main::SBtn_mWirelessClick, &TForm_Main::SBtn_ReviewClick,   &TForm_Main::SBtn_HidSetupClick,
        &TForm_Main::SBtn_EventSetClick,  &TForm_Main::SBtn_SysSetClick,   &TForm_Main::SBtn_HelpClick,
        &TForm_Main::SBtn_ExitClick,
    };
    const QFont font = boldFont(16);
    for (int i = 0; i < 10; ++i) {
        const ButtonDesign &d = kButtons[i];
        auto *b = new QToolButton(Panel_m);
        b->setObjectName(QLatin1String(d.button));
        // The tiles are one focus chain in reading order (Tab, the arrow
        // keys); Enter or Space opens the one with the focus.
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(this);
        b->setFixedSize(kMainButtonSize);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        const QSize pictureSize(kButtonPictureSide, kButtonPictureSide);
        b->setIconSize(pictureSize);
        // At scale 1 this takes the picture drawn at build time; other scales draw the SVG file
        // now.
        b->setIcon(QIcon(buttonPicture(QLatin1String(d.picture), pictureSize, devicePixelRatioF())));
        // The picture sits above the label, which covers the lower part.
        b->setStyleSheet(QStringLiteral("QToolButton { padding-bottom: %1px; background: #FFFFFF;"
                                        " border: 1px solid #C9D4E3; border-radius: 10px; }"
                                        "QToolButton:hover { background: #E8F0FA; border-color: #2B6CB0; }"
                                        "QToolButton:focus { background: #E8F0FA; border: 3px solid #2B6CB0; }"
                                        "QToolButton:pressed { background: #D3E2F5; }")
                             .arg(kMainLabelHeight));
        b->setFont(font);
        b->setToolTip(QLatin1String(d.designText));
        auto *l = new ClickLabel(QLatin1String(d.designText), Panel_m);
        l->setObjectName(QLatin1String(d.label));
        l->setFixedSize(kMainButtonSize.width(), kMainLabelHeight);
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setFont(font);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setStyleSheet(QStringLiteral("color: #1F2A37;"));
        l->setToolTip(QLatin1String(d.designText));
        // The label is a sibling lying over the button's lower part and receives the clicks there,
        // so it needs its own connection to the same handler.
        l->raise();
        const Handler h = handlers[i];
        connect(b, &QToolButton::clicked, this, [this, h] { guard([this, h] { (this->*h)(); }); });
        connect(l, &ClickLabel::clicked, this, [this, h] { guard([this, h] { (this->*h)(); }); });
        buttons[size_t(i)] = b;
        labels[size_t(i)] = l;
    }
    FormResize();
}

// Gives handlers one common way to run, with the message service and the main title as they are at
// the time of the call.
void TForm_Main::guard(const std::function<void()> &handler)
{
    platform::runGuarded(m_services.messages, m_g.MainTitle, handler);
}

void TForm_Main::applyMainFormTexts(const MainFormTexts &texts)
{
    // Set even when no texts were loaded, so it has to stay before the early return that keeps the
    // built-in texts.
    mnu_USBdrv->setEnabled(texts.usbDriverEnabled);
    if (!texts.loaded)
        return;
    setWindowTitle(texts.caption);
    mnu_update->setText(texts.mnu_update);
    mnu_manual->setText(texts.mnu_manual);
    mnu_USBdrv->setText(texts.mnu_USBdrv);
    mnu_about->setText(texts.mnu_about);
    for (size_t i = 0; i < texts.buttons.size(); ++i) {
        const auto &t = texts.buttons[i];
        buttons[i]->setToolTip(t.text);
        // The tile shows its icon only, so this caption is not drawn; the visible text is the
        // label's.
        buttons[i]->setText(t.caption);
        labels[i]->setText(t.text);
        labels[i]->setToolTip(t.text);
    }
}

void TForm_Main::FormShow()
{
    const MainShowOutcome out = mainFormShow(m_g, m_services.peers, lblVersion->text());
    applyMainFormTexts(out.texts);
    // An unset value means that the start broke off before deciding, and the item stays as it was.
    if (out.updateEnabled)
        mnu_update->setEnabled(*out.updateEnabled);
    // Comes last, so the window already has its loaded texts and menu state when the box appears.
    if (!out.error.isEmpty())
        m_services.messages.show(out.error, m_g.MainTitle, platform::IMessages::Icon::Error);
}

// Takes the sizes from the widgets and only moves them, as tiles and labels have fixed sizes.
// Called at the end of buildButtons and on each resize of the panel.
void TForm_Main::FormResize()
{
    if (!buttons[0] || !labels[0])
        return; // the panel is resized once before the buttons exist
    const MainButtonLayout layout = layoutMainButtons(Panel_m->size(), buttons[0]->size(), labels[0]->height());
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->move(layout.buttons[i].topLeft());
        labels[i]->move(layout.labels[i].topLeft());
    }
}

// Returns false before anything is shut down if the user declines. After a yes the shutdown runs
// to its end under a wait cursor; without a database link an empty function takes its place.
bool TForm_Main::FormCloseQuery()
{
    if (!confirmShutdown(m_g, m_services.messages))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    runShutdown(
        m_g.paths, m_services.peers, m_links.closeDatabase ? m_links.closeDatabase : [] {});
    QApplication::restoreOverrideCursor();
    return true;
}

// Unlike the four windows below that turn the picker hint on, this one turns it off, and it clears
// the selected patient before the window opens.
void TForm_Main::SBtn_PatientClick()
{
    if (m_links.setPatientPickerHint)
        m_links.setPatientPickerHint(false);
    m_g.SelPatientIndexNo = 0;
    call(m_links.showPatient);
}

void TForm_Main::SBtn_DownloadClick()
{
    if (m_links.setPatientPickerHint)
        m_links.setPatientPickerHint(true);
    call(m_links.showDownload);
}

void TForm_Main::SBtn_WirelessClick()
{
    // Must come before the window is shown, since it prepares for it.
    prepareWirelessWindow(m_g.paths, m_services.peers);
    if (m_links.setPatientPickerHint)
        m_links.setPatientPickerHint(true);
    call(m_links.showWireless);
}

void TForm_Main::SBtn_mWirelessClick()
{
    if (m_links.setPatientPickerHint)
        m_links.setPatientPickerHint(true);
    call(m_links.showMultiBed);
}

void TForm_Main::SBtn_ReviewClick()
{
    if (m_links.setPatientPickerHint)
        m_links.setPatientPickerHint(true);
    call(m_links.showReview);
}

// Calling an empty std::function would throw, so a link that is not set leads to a notice instead.
void TForm_Main::call(const std::function<void()> &f)
{
    if (f)
        f();
    else
        m_services.messages.information(m_g.texts.notInBuild, m_g.texts.sysInfo);
}

void TForm_Main::SBtn_HidSetupClick()
{
    // An unset link goes to call() for its notice before the wait cursor is set, so the notice
    // appears with the normal cursor.
    if (!m_links.showHidSetup) {
        call(m_links.showHidSetup);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The timer fires as soon as an event loop runs again. If the window runs its own loop, the
    // cursor is thus restored once that loop starts and not only after the window closes.
    QTimer::singleShot(0, this, [] { QApplication::restoreOverrideCursor(); });
    m_links.showHidSetup();
}

void TForm_Main::SBtn_EventSetClick() { call(m_links.showEventSet); }
void TForm_Main::SBtn_SysSetClick() { call(m_links.showSysSet); }

void TForm_Main::SBtn_HelpClick()
{
    // Index 8 is the Help tile in kButtons; the menu opens at its centre.
    QToolButton *help = buttons[8];
    PMnu_about->popup(help->mapToGlobal(QPoint(help->width() / 2, help->height() / 2)));
}

void TForm_Main::SBtn_ExitClick() { close(); }

void TForm_Main::mnu_manualClick() { openUserManual(m_g, m_services.messages, m_services.documents); }

void TForm_Main::mnu_USBdrvClick()
{
    // Without a link to ask, the driver counts as not installed.
    const bool installed = m_links.usbDriverInstalled && m_links.usbDriverInstalled();
    runUsbDriverInstaller(m_g, m_services.messages, m_services.processes, installed);
}

// With the flag set first, closeEvent accepts at once: no question, no runShutdown and no quit
// from there.
void TForm_Main::endWithoutExitQuestion()
{
    m_closing = true;
    close();
}

void TForm_Main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    // Set before FormShow runs, because an error box there can process events, and another show
    // event must not start it a second time.
    m_shown = true;
    buttons[0]->setFocus(Qt::ActiveWindowFocusReason);
    guard([this] { FormShow(); });
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // Starts as false, so the window stays open unless FormCloseQuery finishes and returns true.
    bool leave = false;
    guard([&] { leave = FormCloseQuery(); });
    if (!leave) {
        event->ignore();
        return;
    }
    // A further close event while the program is ending is then accepted without a second question
    // or shutdown.
    m_closing = true;
    event->accept();
    // Deferred by a zero timer so that this close event is finished before the application's loop
    // ends.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

bool TForm_Main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Panel_m && event->type() == QEvent::Resize)
        FormResize();
    if (event->type() == QEvent::KeyPress) {
        const auto it = std::find(buttons.begin(), buttons.end(), watched);
        if (it != buttons.end()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const int i = int(it - buttons.begin());
            // A QToolButton reacts to Space by itself but not to Enter, so Enter is turned into a
            // click here. Returning true stops the key from going further.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                (*it)->click();
                return true;
            }
            // Up and Down move between the two rows of five.
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                // With two rows both keys lead to the same tile: from 2 to 7, and from 7 to (7 +
                // 5) % 10 = 2.
                buttons[size_t((i + 5) % 10)]->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tl::core

#include "moc_form_main.cpp"
