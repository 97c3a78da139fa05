/*
 * Builds the worker's window and ties it to the core in both directions. Clicks, the typed PIN and
 * the chosen row call the core; the core's signals bring back the row, the status and the tray
 * image, or make a show method read the current values from the core again. m_syncing keeps a row
 * set by the core from being sent back to it. The core is held by reference and must outlive the
 * window, whose closing runs the core's exit.
 */
#include "frmbt_n.h"

#include "tl/workers/multiworkercore.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::workers {

namespace {

// Tray images: 0 normal, 2 no Bluetooth.
QIcon trayIcon(int image)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents; without this the corners round the disc could show
    // anything.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Image 2 gives the grey disc, every other number the blue one.
    p.setBrush(image == 2 ? QColor(0x90, 0x90, 0x90) : QColor(0x30, 0x60, 0xC0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 14, 14);
    return QIcon(pixmap);
}

} // namespace

TfrmBT_n::TfrmBT_n(MultiWorkerCore &core, const SivrelleTexts &texts, const QString &title, QWidget *parent)
    : QMainWindow(parent), m_core(core)
{
    // The object names are more than labels: button() finds the buttons by them.
    setObjectName(QStringLiteral("frmBT_n"));
    setWindowTitle(title);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    m_list = new QTableView(central);
    m_list->setObjectName(QStringLiteral("lvDevices"));
    // Set before the selection model is connected below, since setModel() gives the view a new
    // one.
    m_list->setModel(&core.devices());
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTabKeyNavigation(false); // Tab leaves the list for the controls
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    // 120 wide, or wider when the font would cut an address.
    const int addressWidth = m_list->fontMetrics().horizontalAdvance(QStringLiteral("(DD:DD:DD:DD:DD:DD)")) + 16;
    // A sample that measures 130 gives 146 with the margin and wins over 120; one that measures 90
    // gives 106, and the column stays at 120.
    m_list->setColumnWidth(DeviceListModel::ColAddress, std::max(120, addressWidth));
    m_list->setColumnWidth(DeviceListModel::ColName, 150);
    layout->addWidget(m_list, 1);

    auto *fields = new QGridLayout;
    m_allDevice = new QCheckBox(texts.chkAllDevice, central);
    m_allDevice->setObjectName(QStringLiteral("chkAllDevice"));
    fields->addWidget(m_allDevice, 0, 0);
    const auto field = [&](const QString &name, bool editable) {
        auto *edit = new QLineEdit(central);
        edit->setObjectName(name);
        // Of the four fields only the PIN can be typed in; the others just show the core's values.
        edit->setReadOnly(!editable);
        return edit;
    };
    m_pin = field(QStringLiteral("edPIN"), true);
    m_port = field(QStringLiteral("edPort"), false);
    m_addr = field(QStringLiteral("edAddr"), false);
    m_name = field(QStringLiteral("edName"), false);
    fields->addWidget(new QLabel(texts.lblPin, central), 0, 1);
    fields->addWidget(m_pin, 0, 2);
    fields->addWidget(new QLabel(texts.lblPort, central), 0, 3);
    fields->addWidget(m_port, 0, 4);
    fields->addWidget(m_addr, 1, 0, 1, 3);
    fields->addWidget(m_name, 1, 3, 1, 2);
    m_searchCnt = new QLabel(central);
    m_searchCnt->setObjectName(QStringLiteral("lblSearchCnt"));
    fields->addWidget(m_searchCnt, 0, 5);
    layout->addLayout(fields);

    // One entry for each button, in the order shown. text is a reference, into texts or to an
    // empty string that lives as long as this array, so the table must not be kept beyond the
    // constructor; connect() takes its own copy of the action.
    const struct {
        const QString &text;
        const char *name;
        std::function<void()> action;
        bool visible;
    } controls[] = {
        {texts.btnStart, "btnStart", [this] { m_core.startDiscovery(); }, true},
        {texts.btnStop, "btnStop", [this] { m_core.stopDiscovery(); }, true},
        {texts.btnDiscover, "btnDiscover", [this] { m_core.discover(); }, true},
        {texts.btnPairOpen, "btnPairOpen", [this] { m_core.pairOpen(); }, true},
        {texts.btnPairOpenAll, "btnPairOpenAll", [this] { m_core.pairOpenAll(); }, true},
        {texts.btnPair, "btnPair", [this] { m_core.pairSelected(); }, true},
        {texts.btnPort, "btnPort", [this] { m_core.openPortOfSelected(); }, true},
        {texts.btnUnpair, "btnUnpair", [this] { m_core.unpairSelected(); }, true},
        {texts.btnAuthenticate, "btnAuthenticate", [this] { m_core.authenticate(); }, true},
        {texts.btnClearMemo, "btnClearMemo", [this] { m_core.clearMemo(); }, true},
        // Kept for service work, not shown.
        {QString(), "btnConnectPort", [this] { m_core.connectPort(); }, false},
        {QString(), "btnAddress", [this] { m_core.copySelected(); }, false},
        {QString(), "btnTmrClose", [this] { m_core.enableCloseCheck(); }, false},
        {QString(), "btnPaired", [this] { m_core.checkPairedLater(); }, false},
        {QString(), "btnConnect", [this] { m_core.connectClient(); }, false},
        {QString(), "btnDisconnect", [this] { m_core.disconnectClient(); }, false},
    };
    auto *row1 = new QHBoxLayout;
    auto *row2 = new QHBoxLayout;
    int shown = 0;
    for (const auto &c : controls) {
        auto *b = new QPushButton(c.text, central);
        b->setObjectName(QLatin1String(c.name));
        // A hidden button gets no place in a layout but is still a child of the central widget, so
        // button() finds it; showControls() relies on that for btnConnectPort.
        b->setVisible(c.visible);
        connect(b, &QPushButton::clicked, this, c.action);
        // The first five visible buttons (shown 0 to 4) go to the upper row, the other five to the
        // lower. Hidden ones are not counted.
        if (c.visible)
            (shown++ < 5 ? row1 : row2)->addWidget(b);
    }
    layout->addLayout(row1);
    layout->addLayout(row2);

    m_memo = new QPlainTextEdit(central);
    m_memo->setObjectName(QStringLiteral("Memo1"));
    m_memo->setReadOnly(true);
    layout->addWidget(m_memo, 1);
    setCentralWidget(central);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_status, 1);
    resize(620, 520);

    connect(m_allDevice, &QCheckBox::toggled, this, [this](bool on) { m_core.setAllDevice(on); });
    // textEdited comes from typing only, not from setText(), so a PIN that showFields() puts in is
    // not sent back to the core.
    connect(m_pin, &QLineEdit::textEdited, this, [this](const QString &pin) { m_core.setPin(pin); });
    // Follows the current row, so arrow keys and clicks both reach the core; with no current row
    // it gets -1.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!m_syncing)
                    m_core.setSelectedRow(current.isValid() ? current.row() : -1);
            });
    connect(&core, &MultiWorkerCore::selectedRowChanged, this, [this](int row) {
        // selectRow() moves the current row and so calls the handler above before it returns; the
        // flag must be up for just that time.
        m_syncing = true;
        if (row < 0)
            m_list->clearSelection();
        else
            m_list->selectRow(row);
        m_syncing = false;
    });
    connect(&core, &MultiWorkerCore::statusChanged, m_status, &QLabel::setText);
    connect(&core, &MultiWorkerCore::memoChanged, this, &TfrmBT_n::showMemo);
    connect(&core, &MultiWorkerCore::fieldsChanged, this, &TfrmBT_n::showFields);
    connect(&core, &MultiWorkerCore::controlsChanged, this, &TfrmBT_n::showControls);
    connect(&core, &MultiWorkerCore::trayChanged, this, &TfrmBT_n::setTray);

    // Without a tray m_tray stays null, which setTray() and closeEvent() check for.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(trayIcon(0), this);
        m_tray->setToolTip(title);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this] { showNormal(); });
        m_tray->show();
    }
    setWindowIcon(trayIcon(0));
    // Signals sent before the connections above were missed, so the present values are fetched
    // once. All widgets must exist by now, as the show methods use them unchecked.
    showFields();
    showControls();
    showMemo();
}

TfrmBT_n::~TfrmBT_n() = default;

QString TfrmBT_n::statusText() const { return m_status->text(); }

// Null for an unknown name. showControls() uses the result unchecked, so a name changed in the
// constructor's table must be changed there too.
QPushButton *TfrmBT_n::button(const QString &name) const { return findChild<QPushButton *>(name); }

void TfrmBT_n::showFields()
{
    // setText() moves the cursor to the end and drops the selection, which would disturb someone
    // typing; equal text is therefore left alone.
    if (m_pin->text() != m_core.pin())
        m_pin->setText(m_core.pin());
    m_port->setText(QString::number(m_core.currentSlot()));
    m_addr->setText(m_core.addressField());
    m_name->setText(m_core.nameField());
    m_searchCnt->setText(m_core.searchCount());
}

void TfrmBT_n::showControls()
{
    const WorkerControls &c = m_core.controls();
    button(QStringLiteral("btnPairOpen"))->setEnabled(c.pairOpen);
    button(QStringLiteral("btnPairOpenAll"))->setEnabled(c.pairOpenAll);
    button(QStringLiteral("btnConnectPort"))->setEnabled(c.connectPort);
    button(QStringLiteral("btnPort"))->setEnabled(c.port);
    // Disables the whole table, so no other row can be picked by hand meanwhile.
    m_list->setEnabled(c.list);
}

// The signal does not say which line is new, so the whole text is set again; an emptied log needs
// no case of its own.
void TfrmBT_n::showMemo() { m_memo->setPlainText(m_core.memo().join(QLatin1Char('\n'))); }

void TfrmBT_n::setTray(int image)
{
    if (m_tray)
        m_tray->setIcon(trayIcon(image));
}

void TfrmBT_n::closeEvent(QCloseEvent *event)
{
    // Runs while the widgets still exist, so whatever the core reports during its exit can still
    // be shown.
    m_core.exit();
    if (m_tray)
        m_tray->hide();
    // The close is not refused, whatever the exit steps did.
    event->accept();
}

} // namespace tl::workers

#include "moc_frmbt_n.cpp"
