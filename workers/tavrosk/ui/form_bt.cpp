/*
 * Builds the window around a TavroskServer and passes clicks to it, while the server's signals
 * drive the status line, the tray image and the selected row. The list is shown through a sorting
 * proxy, so row numbers are translated in both directions between view and server. Every way of
 * closing, including the server's own quit request, ends in closeEvent(), which runs the server's
 * exit steps.
 */
#include "form_bt.h"

#include "tl/workers/tavroskserver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::workers {

namespace {

// Tray images: 0 normal, 1 port created, 2 no Bluetooth.
QIcon trayIcon(int image)
{
    static const QColor colours[] = {QColor(0x30, 0x60, 0xC0), QColor(0x20, 0xA0, 0x40), QColor(0x90, 0x90, 0x90)};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Clamped to the array, so an image number out of range takes the nearest colour: 5 is drawn
    // like 2.
    p.setBrush(colours[std::clamp(image, 0, 2)]);
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 14, 14);
    return QIcon(pixmap);
}

} // namespace

// The window keeps a reference to the server, which must outlive it. It should be built before the
// server starts, or the texts sent during the start would not be shown.
TForm_BT::TForm_BT(TavroskServer &server, const TavroskTexts &texts, const QString &title, QWidget *parent)
    : QMainWindow(parent), m_server(server)
{
    setObjectName(QStringLiteral("Form_BT"));
    setWindowTitle(title);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(texts.deviceList, central));
    m_grid = new QTableView(central);
    m_grid->setObjectName(QStringLiteral("DBGrid_bt"));
    m_sorted = new QSortFilterProxyModel(this);
    // The proxy sorts only the view; the server's model keeps its own order, and its row numbers
    // are the ones the server expects.
    m_sorted->setSourceModel(&server.devices());
    m_grid->setModel(m_sorted);
    m_grid->setSortingEnabled(true);
    m_grid->sortByColumn(BtDeviceModel::ColItem, Qt::AscendingOrder);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false); // Tab leaves the list for the buttons
    m_grid->horizontalHeader()->setSectionsMovable(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    layout->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    // The text is held by reference, which is enough because the table lives only during the
    // constructor and each button copies its text. The actions are copied into the connections and
    // look up the current row at the click, not now.
    const struct {
        const QString &text;
        const char *name;
        std::function<void()> action;
    } rows[] = {
        {texts.btnStop, "btnStop", [this] { m_server.stopDiscovery(); }},
        {texts.btnStart, "btnStart", [this] { m_server.restart(); }},
        {texts.btnScan, "btnScan", [this] { m_server.scan(); }},
        {texts.btnPairOpen, "btnPairOpen", [this] { m_server.pairAndOpenRow(currentRow()); }},
        {texts.btnPair, "btnPair", [this] { m_server.pairRow(currentRow()); }},
        {texts.btnPortOpen, "btnPortOpen", [this] { m_server.openRow(currentRow()); }},
    };
    for (const auto &r : rows) {
        auto *button = new QPushButton(r.text, central);
        button->setObjectName(QLatin1String(r.name));
        connect(button, &QPushButton::clicked, this, r.action);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    setCentralWidget(central);
    m_status = new QLabel(this);
    statusBar()->addWidget(m_status, 1);
    resize(560, 360);

    connect(&server, &TavroskServer::statusChanged, m_status, &QLabel::setText);
    connect(&server, &TavroskServer::trayChanged, this, &TForm_BT::setTray);
    // The server names a row of its own model, which may stand elsewhere in the sorted view, so it
    // is mapped before it is selected.
    connect(&server, &TavroskServer::currentRowChanged, this,
            [this](int row) { m_grid->selectRow(m_sorted->mapFromSource(m_server.devices().index(row, 0)).row()); });
    connect(&server, &TavroskServer::quitRequested, this, &QWidget::close);

    // Without a tray m_tray stays null, which setTray() and closeEvent() check for.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(trayIcon(0), this);
        m_tray->setToolTip(title);
        auto *menu = new QMenu(this);
        menu->addAction(texts.quit, this, &QWidget::close);
        m_tray->setContextMenu(menu);
        m_tray->show();
    }
    setWindowIcon(trayIcon(0));
}

TForm_BT::~TForm_BT() = default;

QString TForm_BT::statusText() const { return m_status->text(); }

// Gives the row in the server's model, not in the view: with the list sorted in reverse, the top
// line of five maps to row 4. Without a current row it is -1, and the button actions hand that on
// to the server as it is.
int TForm_BT::currentRow() const
{
    const QModelIndex index = m_grid->currentIndex();
    return index.isValid() ? m_sorted->mapToSource(index).row() : -1;
}

void TForm_BT::setTray(int image)
{
    if (m_tray)
        m_tray->setIcon(trayIcon(image));
}

void TForm_BT::closeEvent(QCloseEvent *event)
{
    // The server may have exited already, for instance after a quit file; a second exit() adds
    // nothing.
    m_server.exit();
    if (m_tray)
        m_tray->hide();
    event->accept();
}

} // namespace tl::workers

#include "moc_form_bt.cpp"
