/*
 * Builds the set-up dialog and connects it to a SleepScreenerSession. Button clicks become session
 * calls, and the session's signals come back to methods that refresh the widgets, so the form
 * holds no device data of its own beyond what the fields show. Showing the window resets it and
 * starts a search one second later; a finished search unlocks the settings. Three timers drive the
 * clock label, that automatic search and the delayed end of the search display. Closing by any
 * route passes through shutDown(), which stops the timers before it closes the session.
 */
#include "form_hid.h"

#include "core/settings/globals.h"
#include "core/texts/devicetexts.h"
#include "core/texts/ui/widgettextsink.h"

#include <tl/platform/messages.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>

namespace tl::hidsetup {

namespace {

// Returns the widget with its own type, so creating, naming and assigning fit in one expression.
// The object name also lets findChild() reach the widget from outside.
template <class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit *digitsEdit(const char *name, int maxDigits)
{
    auto *e = named(new QLineEdit, name);
    // Bounds the number of digits only: two allow up to 99, three up to 999. The real ranges are
    // applied by correctAlarmLimits() when the limits are written. An empty field stays possible
    // and stands for a limit not known.
    e->setMaxLength(maxDigits);
    // Only digits are taken, as the device's limits are whole numbers.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setMaximumWidth(60);
    return e;
}

} // namespace

TForm_Hid::TForm_Hid(core::AppGlobals &g, platform::IHidReports &hid, platform::IScheduler &scheduler,
                     platform::IMessages &messages, QWidget *parent)
    : QDialog(parent), m_g(g), m_messages(messages), m_session(std::make_unique<SleepScreenerSession>(hid, scheduler))
{
    // The session already exists here, as it is made in the initializer list. Widgets come next,
    // because the timer callbacks and signal handlers below use them.
    setObjectName(QStringLiteral("Form_Hid"));
    buildUi();
    m_timerNow = scheduler.createTimer([this] { Timer_nowTimer(); });
    m_timerNow->setInterval(1000);
    // One second after the window is shown this starts the first search, exactly as a click would.
    m_timerSbtnSearch = scheduler.createTimer([this] { SBtn_SearchClick(); });
    m_timerSbtnSearch->setSingleShot(true);
    m_timerSbtnSearch->setInterval(1000);
    // Fires two seconds after a search has ended. It swaps the searching text for the one in
    // lblInfo, shown only if nothing was found, and gives the Search button back. Until then the
    // button stays disabled, whatever the result.
    m_timerSearch = scheduler.createTimer([this] {
        lblState->setText(lblInfo->text());
        lblState->setVisible(!m_session->found());
        SBtn_Search->setEnabled(true);
    });
    m_timerSearch->setSingleShot(true);
    m_timerSearch->setInterval(2000);

    connect(m_session.get(), &SleepScreenerSession::searchFinished, this, &TForm_Hid::searchEnded);
    connect(m_session.get(), &SleepScreenerSession::infoChanged, this, &TForm_Hid::showInfo);
    connect(m_session.get(), &SleepScreenerSession::stateChanged, this, &TForm_Hid::stateChanged);
    connect(m_session.get(), &SleepScreenerSession::eraseCountdown, this, &TForm_Hid::eraseCountdown);
    connect(m_session.get(), &SleepScreenerSession::eraseFinished, this, &TForm_Hid::eraseFinished);
    connect(m_session.get(), &SleepScreenerSession::noAnswer, this,
            [this] { m_messages.warning(m_g.texts.comErr, m_g.MainTitle); });
    // close() comes first, so the session has been closed before the owner opens the selection
    // window. This closes the session from within its own signal, which the session has to allow.
    // Without a showSelect callback the window just closes.
    connect(m_session.get(), &SleepScreenerSession::diskMode, this, [this] {
        close();
        if (showSelect)
            showSelect();
    });
}

// Closes the session while the widgets and timers still exist, so a signal sent during closing
// still meets a complete form.
TForm_Hid::~TForm_Hid() { m_session->close(); }

void TForm_Hid::buildUi()
{
    auto *top = new QHBoxLayout;
    SBtn_Search = named(new QPushButton, "SBtn_Search");
    SBtn_DelRec = named(new QPushButton, "SBtn_DelRec");
    SBtn_Upload = named(new QPushButton, "SBtn_Upload");
    // The starting text equals the erase limit of 50 s; eraseCountdown() replaces it.
    lblDelProc = named(new QLabel(QStringLiteral("00:00:50")), "lblDelProc");
    lblState = named(new QLabel, "lblState");
    // Hidden: they only hold the texts shown in lblState.
    lblSearch = named(new QLabel(this), "lblSearch");
    lblInfo = named(new QLabel(this), "lblInfo");
    lblSearch->hide();
    lblInfo->hide();
    // The element type is spelled out because buttons and labels are mixed, and it could not be
    // deduced from the list.
    for (QWidget *w : std::initializer_list<QWidget *>{SBtn_Search, SBtn_DelRec, SBtn_Upload, lblDelProc, lblState})
        top->addWidget(w);
    top->addStretch();

    Panel_info = named(new QWidget, "Panel_info");
    auto *grid = new QGridLayout(Panel_info);
    // These labels enter no layout, so they are given the form as parent here; otherwise nothing
    // would own them.
    lblVerS = named(new QLabel(this), "lblVerS");
    lblVerH = named(new QLabel(this), "lblVerH");
    lblID = named(new QLabel(this), "lblID");
    for (QLabel *l : {lblVerS, lblVerH, lblID})
        l->hide(); // caption prefixes of the status panels

    GBox_UserId = named(new QGroupBox, "GBox_UserId");
    auto *userRow = new QHBoxLayout(GBox_UserId);
    edtUserId = named(new QLineEdit, "edtUserId");
    // Length and character set match what the session keeps of a user ID, so the user sees while
    // typing what can be stored. Characters outside printable ASCII are refused.
    edtUserId->setMaxLength(kUserIdMax);
    edtUserId->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), edtUserId));
    SBtn_setUserId = named(new QPushButton(QStringLiteral("↑")), "SBtn_setUserId");
    SBtn_getUserId = named(new QPushButton(QStringLiteral("↓")), "SBtn_getUserId");
    userRow->addWidget(edtUserId, 1);
    userRow->addWidget(SBtn_setUserId);
    userRow->addWidget(SBtn_getUserId);

    GBox_Time = named(new QGroupBox, "GBox_Time");
    auto *timeGrid = new QGridLayout(GBox_Time);
    lblCurTime = named(new QLabel, "lblCurTime");
    edtDevTime = named(new QLineEdit, "edtDevTime");
    // Shows the time read from the device. It is not an input: SBtn_SetTimeClick() sends the
    // computer's clock instead.
    edtDevTime->setReadOnly(true);
    SBtn_SetTime = named(new QPushButton(QStringLiteral("↑")), "SBtn_SetTime");
    SBtn_GetTime = named(new QPushButton(QStringLiteral("↓")), "SBtn_GetTime");
    timeGrid->addWidget(lblCurTime, 0, 0, 1, 3);
    timeGrid->addWidget(edtDevTime, 1, 0);
    timeGrid->addWidget(SBtn_SetTime, 1, 1);
    timeGrid->addWidget(SBtn_GetTime, 1, 2);

    GBox_Light = named(new QGroupBox, "GBox_Light");
    auto *lightRow = new QHBoxLayout(GBox_Light);
    TBar_Light = named(new QSlider(Qt::Horizontal), "TBar_Light");
    // QSlider clamps to this range, so a backlight value outside 0 to 5 would show as the nearest
    // end.
    TBar_Light->setRange(0, 5);
    TBar_Light->setTickPosition(QSlider::TicksBelow);
    SBtn_SetLight = named(new QPushButton(QStringLiteral("↑")), "SBtn_SetLight");
    SBtn_GetLight = named(new QPushButton(QStringLiteral("↓")), "SBtn_GetLight");
    lightRow->addWidget(TBar_Light, 1);
    lightRow->addWidget(SBtn_SetLight);
    lightRow->addWidget(SBtn_GetLight);

    gboxOverLimit = named(new QGroupBox, "gboxOverLimit");
    auto *limits = new QVBoxLayout(gboxOverLimit);
    chkSndWarn = named(new QCheckBox, "chkSndWarn");
    lblSpo2Low = named(new QLabel, "lblSpo2Low");
    lblPrLow = named(new QLabel, "lblPrLow");
    lblPrHigh = named(new QLabel, "lblPrHigh");
    // The digit counts follow the upper bounds of the limits: 99, 99 and 240. A PR high of 999 can
    // therefore be typed, and is corrected to 240 on writing.
    Edit_Spo2Low = digitsEdit("Edit_Spo2Low", 2);
    Edit_PrLow = digitsEdit("Edit_PrLow", 2);
    Edit_PrHigh = digitsEdit("Edit_PrHigh", 3);
    SBtn_setAlert = named(new QPushButton, "SBtn_setAlert");
    SBtn_getAlert = named(new QPushButton, "SBtn_getAlert");
    SBtn_AlertDef = named(new QPushButton, "SBtn_AlertDef");
    auto *gboxSpo2 = named(new QGroupBox, "gboxSpo2");
    auto *spo2Grid = new QGridLayout(gboxSpo2);
    spo2Grid->addWidget(lblSpo2Low, 0, 0);
    spo2Grid->addWidget(Edit_Spo2Low, 0, 1);
    auto *gboxPr = named(new QGroupBox, "gboxPr");
    auto *prGrid = new QGridLayout(gboxPr);
    prGrid->addWidget(lblPrLow, 0, 0);
    prGrid->addWidget(Edit_PrLow, 0, 1);
    prGrid->addWidget(lblPrHigh, 1, 0);
    prGrid->addWidget(Edit_PrHigh, 1, 1);
    limits->addWidget(chkSndWarn);
    limits->addWidget(gboxSpo2);
    limits->addWidget(gboxPr);
    auto *limitButtons = new QHBoxLayout;
    limitButtons->addWidget(SBtn_setAlert);
    limitButtons->addWidget(SBtn_getAlert);
    limitButtons->addWidget(SBtn_AlertDef);
    limits->addLayout(limitButtons);

    for (QPushButton *b : {SBtn_setUserId, SBtn_getUserId, SBtn_SetTime, SBtn_GetTime, SBtn_SetLight, SBtn_GetLight})
        b->setFixedWidth(40);
    edtUserId->setMinimumWidth(180);
    edtDevTime->setMinimumWidth(160);
    TBar_Light->setMinimumWidth(140);

    grid->addWidget(GBox_UserId, 0, 0);
    grid->addWidget(GBox_Time, 1, 0);
    grid->addWidget(GBox_Light, 2, 0);
    // Spans three rows, beside the user ID, time and backlight boxes.
    grid->addWidget(gboxOverLimit, 0, 1, 3, 1);

    auto *status = new QHBoxLayout;
    // Filled by showInfo(): 0 has product and serial number, 1 the versions, 2 the user ID and 3
    // the status text. The last one takes the spare width.
    for (int i = 0; i < 4; ++i) {
        SBar_Dev[i] = new QLabel;
        SBar_Dev[i]->setObjectName(QStringLiteral("SBar_Dev%1").arg(i));
        SBar_Dev[i]->setFrameShape(QFrame::StyledPanel);
        SBar_Dev[i]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        status->addWidget(SBar_Dev[i], i == 3 ? 1 : 0);
    }
    SBar_Note = named(new QLabel, "SBar_Note");

    // Installing this layout on the form makes the form the parent of the widgets in the nested
    // layouts, which were created without one.
    auto *root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(SBar_Note);
    root->addWidget(Panel_info, 1);
    root->addStretch(); // holds the status line down while the settings are hidden
    root->addLayout(status);

    connect(SBtn_Search, &QPushButton::clicked, this, &TForm_Hid::SBtn_SearchClick);
    connect(SBtn_DelRec, &QPushButton::clicked, this, &TForm_Hid::SBtn_DelRecClick);
    connect(SBtn_Upload, &QPushButton::clicked, this, &TForm_Hid::SBtn_UploadClick);
    connect(SBtn_setUserId, &QPushButton::clicked, this, &TForm_Hid::SBtn_setUserIdClick);
    // The read buttons call the session directly; the answer comes back through infoChanged and
    // showInfo().
    connect(SBtn_getUserId, &QPushButton::clicked, this, [this] { m_session->readUserId(); });
    connect(SBtn_SetTime, &QPushButton::clicked, this, &TForm_Hid::SBtn_SetTimeClick);
    connect(SBtn_GetTime, &QPushButton::clicked, this, [this] { m_session->readClock(); });
    connect(SBtn_SetLight, &QPushButton::clicked, this, &TForm_Hid::SBtn_SetLightClick);
    connect(SBtn_GetLight, &QPushButton::clicked, this, [this] { m_session->readBacklight(); });
    connect(SBtn_setAlert, &QPushButton::clicked, this, &TForm_Hid::SBtn_setAlertClick);
    connect(SBtn_getAlert, &QPushButton::clicked, this, [this] { m_session->readAlarms(); });
    connect(SBtn_AlertDef, &QPushButton::clicked, this, &TForm_Hid::SBtn_AlertDefClick);
}

void TForm_Hid::loadTexts()
{
    core::WidgetTextSink sink(this);
    core::LoadHidTexts(m_g, sink);
}

void TForm_Hid::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Texts are loaded on each show, so the window uses those that m_g holds at that moment.
    loadTexts();
    edtUserId->clear();
    edtDevTime->clear();
    chkSndWarn->setChecked(false);
    for (QLineEdit *e : {Edit_Spo2Low, Edit_PrLow, Edit_PrHigh})
        e->clear();
    for (QLabel *l : SBar_Dev)
        l->clear();
    // Fills the clock label at once; the timer's first tick comes a second later.
    Timer_nowTimer();
    m_timerNow->start();
    lblDelProc->hide();
    SBtn_DelRec->setEnabled(false);
    SBtn_Upload->setEnabled(false);
    SBtn_Search->setEnabled(true);
    Panel_info->hide();
    TBar_Light->setValue(0);
    m_timerSbtnSearch->start();
}

// Stops the timers first, so that none of them can start a search on a session that has just been
// closed. It can run several times for one closing, so each step has to bear repetition.
void TForm_Hid::shutDown()
{
    m_timerNow->stop();
    m_timerSbtnSearch->stop();
    m_timerSearch->stop();
    m_session->close();
}

void TForm_Hid::closeEvent(QCloseEvent *event)
{
    shutDown();
    QDialog::closeEvent(event);
}

// QDialog::closeEvent() rejects a visible dialog, which leads here as well. Closing by the title
// bar therefore runs shutDown() twice.
void TForm_Hid::done(int result)
{
    // Esc ends the dialog without a close event.
    shutDown();
    QDialog::done(result);
}

void TForm_Hid::Timer_nowTimer()
{
    // The date follows the user's format, the time part is fixed. This is the computer's clock,
    // not the device's.
    lblCurTime->setText(QDateTime::currentDateTime().toString(m_g.para.FormatDate + QStringLiteral(" hh:mm:ss")));
}

void TForm_Hid::SBtn_SearchClick()
{
    // An end-of-search timer still pending from the previous search would replace the text and
    // enable the button in the middle of this one.
    m_timerSearch->stop();
    lblState->setText(lblSearch->text());
    lblState->show();
    SBtn_Search->setEnabled(false);
    SBtn_DelRec->setEnabled(false);
    SBtn_Upload->setEnabled(false);
    Panel_info->hide();
    for (QLabel *l : SBar_Dev)
        l->clear();
    // Called last, so that signals sent by the session act on the finished searching display and
    // are not undone by the lines above.
    m_session->search();
}

// On success the settings appear at once. On failure the searching text stays up until
// m_timerSearch fires, which also gives the Search button back in both cases.
void TForm_Hid::searchEnded(bool found)
{
    if (found) {
        Panel_info->show();
        SBtn_DelRec->setEnabled(true);
        SBtn_Upload->setEnabled(true);
        lblState->hide();
    }
    m_timerSearch->start();
}

// Redraws everything from the session's info after any change, not just the part that was read.
// User ID, clock and backlight keep their present content when the info has no value for them.
void TForm_Hid::showInfo()
{
    const SleepScreenerInfo &i = m_session->info();
    if (!i.softwareVersion.isEmpty())
        SBar_Dev[1]->setText(lblVerS->text() + i.softwareVersion + QStringLiteral("  ,  ") + lblVerH->text()
                             + i.hardwareVersion);
    QString id = lblID->text() + QLatin1Char(' ') + i.productId;
    if (!i.serialNumber.isEmpty())
        id += QStringLiteral(" : ") + i.serialNumber;
    // The prefix alone is not shown: the panel is empty unless a product or serial number is
    // known. With both, "KV-71 : SN0042" follows the prefix.
    SBar_Dev[0]->setText(i.productId.isEmpty() && i.serialNumber.isEmpty() ? QString() : id);
    SBar_Dev[2]->setText(i.userId.isEmpty() ? QString() : GBox_UserId->title() + QStringLiteral(" : ") + i.userId);
    SBar_Dev[3]->setText(i.statusText);
    if (!i.userId.isEmpty())
        edtUserId->setText(i.userId);
    if (i.clock)
        edtDevTime->setText(i.clock->toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    if (i.backlight)
        TBar_Light->setValue(*i.backlight);
    // Unlike the fields above, the alarm settings are overwritten each time. An unknown limit
    // empties its field, and typing not yet written is replaced at the next infoChanged.
    chkSndWarn->setChecked(i.soundAlarm.value_or(false));
    Edit_Spo2Low->setText(i.spo2Low ? QString::number(*i.spo2Low) : QString());
    Edit_PrLow->setText(i.prLow ? QString::number(*i.prLow) : QString());
    Edit_PrHigh->setText(i.prHigh ? QString::number(*i.prHigh) : QString());
}

void TForm_Hid::stateChanged(SleepScreenerSession::State state)
{
    const bool ready = state == SleepScreenerSession::State::Ready;
    // Outside Ready the settings are locked, so no new command can be given from them while
    // another is running.
    Panel_info->setEnabled(ready);
    // During an erase the two buttons stay as SBtn_DelRecClick() left them, until eraseFinished()
    // clears the flag.
    if (!m_erasing) {
        SBtn_DelRec->setEnabled(ready);
        SBtn_Upload->setEnabled(ready);
    }
}

// The text goes out as typed. The session trims it, and the accepted ID returns through
// showInfo().
void TForm_Hid::SBtn_setUserIdClick() { m_session->writeUserId(edtUserId->text()); }

void TForm_Hid::SBtn_SetTimeClick() { m_session->writeClock(QDateTime::currentDateTime()); }

void TForm_Hid::SBtn_SetLightClick() { m_session->writeBacklight(TBar_Light->value()); }

// Corrects the limits, shows the result and writes it in the same click, without asking again.
// With 90, 12 and 120 the PR low field changes to 30 and gets the focus, and 90, 30 and 120 are
// sent.
void TForm_Hid::SBtn_setAlertClick()
{
    const AlarmLimits r = correctAlarmLimits(Edit_Spo2Low->text(), Edit_PrLow->text(), Edit_PrHigh->text());
    Edit_Spo2Low->setText(r.spo2Low);
    Edit_PrLow->setText(r.prLow);
    Edit_PrHigh->setText(r.prHigh);
    // The order must match the indexes in firstCorrected, which is -1 if nothing was changed.
    QLineEdit *edits[3] = {Edit_Spo2Low, Edit_PrLow, Edit_PrHigh};
    if (r.firstCorrected >= 0)
        edits[r.firstCorrected]->setFocus();
    // Empty fields have become their lower bounds by now, so toInt() has a number to convert in
    // each case.
    m_session->writeAlarms(chkSndWarn->isChecked(), r.spo2Low.toInt(), r.prLow.toInt(), r.prHigh.toInt());
}

// Only fills in the fields; the device keeps its limits until SBtn_setAlert is clicked.
void TForm_Hid::SBtn_AlertDefClick()
{
    chkSndWarn->setChecked(true);
    Edit_Spo2Low->setText(QStringLiteral("90"));
    Edit_PrLow->setText(QStringLiteral("50"));
    Edit_PrHigh->setText(QStringLiteral("120"));
}

void TForm_Hid::SBtn_DelRecClick()
{
    if (!m_messages.askToDelete(m_g.texts.lblDelDev, m_g.MainTitle))
        return;
    // Set before erase(), which changes the state before it returns. stateChanged() must already
    // see the flag then.
    m_erasing = true;
    SBtn_Search->setEnabled(false);
    SBtn_DelRec->setEnabled(false);
    SBtn_Upload->setEnabled(false);
    Panel_info->hide();
    lblDelProc->show();
    m_session->erase();
}

void TForm_Hid::eraseCountdown(int secondsLeft)
{
    // Turns seconds into a time of day for formatting: 50 gives 00:00:50. At zero the label
    // disappears, even before eraseFinished() arrives.
    lblDelProc->setText(QTime(0, 0).addSecs(secondsLeft).toString(QStringLiteral("hh:mm:ss")));
    if (secondsLeft <= 0)
        lblDelProc->hide();
}

void TForm_Hid::eraseFinished(bool answered)
{
    // Cleared first, so that from here on stateChanged() controls the buttons again.
    m_erasing = false;
    lblDelProc->hide();
    if (answered) {
        m_messages.information(m_g.texts.lblDelOk, m_g.MainTitle);
        SBtn_DelRec->setEnabled(true);
        SBtn_Upload->setEnabled(true);
        Panel_info->show();
    } else {
        // No answer: the device may need to be searched again.
        SBtn_Search->setEnabled(true);
    }
}

// The window stays open for now. It closes when the session reports diskMode, in the handler
// connected in the constructor.
void TForm_Hid::SBtn_UploadClick() { m_session->enterDiskMode(); }

} // namespace tl::hidsetup

#include "moc_form_hid.cpp"
