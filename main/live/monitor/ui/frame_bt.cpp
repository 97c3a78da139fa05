/*
 * Builds one bed's widget and keeps its labels, buttons and device list in step with the bed.
 * Clicks leave as signals carrying the bed number; the answer comes back through the show
 * functions, so a button doesn't change its own state. Streamed data goes the other way: the
 * observer callbacks pass it to m_live, while the head keeps the link line and the no-patient
 * notice. The constructor builds the head first, then the device panel and the live view, because
 * the notices row uses labels from both the head and the live view.
 */
#include "live/monitor/ui/frame_bt.h"

#include "live/monitor/ui/bedliveview.h"

#include <tl/datetime.h>

#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::live {
namespace {

// A padlock, closed or open.
QPixmap lockPixmap(bool closed)
{
    // The pixmap starts out with undefined content, so it is filled before painting.
    QPixmap pixmap(14, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(closed ? QColor(160, 110, 0) : QColor(120, 120, 120), 2));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. 180 *
    // 16 draws the whole upper half, so both legs reach the body; 150 * 16 stops 30 degrees short
    // and leaves a gap on the left, the open shackle.
    p.drawArc(QRectF(3, 1, 8, 10), 0, closed ? 180 * 16 : 150 * 16);
    p.fillRect(QRectF(1, 7, 12, 8), closed ? QColor(200, 150, 20) : QColor(170, 170, 170));
    return pixmap;
}

// A label that reports clicks (the patient labels open the bed list).
class ClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // May stay empty; the release handler tests it first, since calling an empty std::function
    // throws.
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && clicked)
            clicked();
        QLabel::mouseReleaseEvent(event);
    }
};

} // namespace

TFrameBT::TFrameBT(BedSession &session, platform::IScheduler &scheduler, QWidget *parent)
    : QFrame(parent), m_bedNo(session.bedNo()), m_session(session)
{
    // The number makes the name unique per bed, e.g. FrameBT3, while the child widgets have the
    // same names in every bed.
    setObjectName(QStringLiteral("FrameBT%1").arg(m_bedNo));
    setFrameShape(QFrame::Box);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // buildHead() also creates m_noRecord and m_workerNote, which are placed further down; it has
    // to run before the notices row is made.
    layout->addWidget(buildHead());
    layout->addWidget(buildDevicePanel());
    m_live = std::make_unique<BedLiveView>(session, scheduler, this);
    // The view knows nothing of bed numbers: these three callbacks add m_bedNo and turn its events
    // into the frame's signals. They capture this, so they are valid only as long as the frame.
    m_live->waveClicked = [this] { emit waveChartClicked(m_bedNo); };
    m_live->readout = [this](const TrendReadout &r, bool temperature) { emit trendReadout(m_bedNo, r, temperature); };
    m_live->readoutEnded = [this](bool temperature) { emit readoutEnded(m_bedNo, temperature); };
    m_live->placeIn(layout);
    // The bed's notices on a row of their own under its head, wrapped to the
    // frame's width: at eight beds a frame is too narrow for them in a line.
    // "Alarm sounds off" keeps only the width it needs; the worker's notice
    // takes the whole width below.
    auto *notices = new QGridLayout;
    notices->setHorizontalSpacing(6);
    notices->setVerticalSpacing(0);
    QLabel *soundsOff = m_live->soundsOffNotice();
    for (QLabel *l : {m_noRecord, soundsOff})
        l->setWordWrap(true);
    notices->addWidget(m_noRecord, 0, 0);
    notices->addWidget(soundsOff, 0, 1, Qt::AlignTop);
    notices->addWidget(m_workerNote, 1, 0, 1, 2);
    // Column 0 takes the spare width, which leaves column 1, the sounds notice, at the width it
    // needs.
    notices->setColumnStretch(0, 1);
    // Index 1 is between the head (0) and the device panel, although the live view is already in
    // the layout. Inserting the grid also makes its labels children of this frame, so m_noRecord
    // leaves Panel_UID, where it was created.
    layout->insertLayout(1, notices);
    label("lblMode", this)->hide();
    // Goes through m_live, so it can't be called before the view exists.
    clearDisplay();
}

// Defined here, where BedLiveView is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TFrameBT::~TFrameBT() = default;

// The object name is how a widget is found later, by findChild() or by the code that sets the
// texts, so a rename has to be made there too. The parent owns the label.
QLabel *TFrameBT::label(const char *name, QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Named and owned like the labels. Without setAutoDefault(false), a button inside a dialog could
// be pressed by the Enter key.
QPushButton *TFrameBT::button(const char *name, QWidget *parent, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// Fills most of the label and button members as it goes and returns the finished head. Nothing
// that touches those members, such as showBedState(), may run before it.
QWidget *TFrameBT::buildHead()
{
    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("Panel_Head"));
    auto *rows = new QVBoxLayout(head);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    auto *top = new QHBoxLayout;
    m_bedN = label("lblBedN", head, QString::number(m_bedNo));
    QFont big = m_bedN->font();
    big.setBold(true);
    // Relative to the default font: 9 points become 13.
    big.setPointSize(big.pointSize() + 4);
    m_bedN->setFont(big);
    top->addWidget(m_bedN);
    auto *panelUid = new QWidget(head);
    panelUid->setObjectName(QStringLiteral("Panel_UID"));
    auto *patient = new QHBoxLayout(panelUid);
    patient->setContentsMargins(0, 0, 0, 0);
    // The third element is the address of a member pointer, so one loop body makes both patient
    // labels and stores each in its own member.
    for (auto [caption, value, target] :
         {std::tuple{"lblName", "lblNameV", &m_nameV}, std::tuple{"lblCaseID", "lblCaseIdV", &m_caseIdV}}) {
        // The caption is created without text and does not react to clicks; only the value label
        // beside it does.
        patient->addWidget(label(caption, panelUid));
        auto *v = new ClickLabel(panelUid);
        v->setObjectName(QLatin1String(value));
        v->clicked = [this] { emit bedListAsked(m_bedNo); };
        patient->addWidget(v);
        *target = v;
    }
    // Streaming goes on without a patient, but nothing is stored: said
    // plainly beside the patient's labels.
    m_noRecord = label("lblNoRecord", panelUid);
    m_noRecord->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    // The stretch of 1 gives the patient's labels the width that the bed number leaves over.
    top->addWidget(panelUid, 1);
    rows->addLayout(top);
    auto *second = new QHBoxLayout;
    auto *lock = new ClickLabel(head);
    lock->setObjectName(QStringLiteral("Image_lock"));
    // Set on the ClickLabel itself, because m_lock is a plain QLabel pointer and has no clicked
    // member.
    lock->clicked = [this] { setDeviceListShown(!deviceListShown()); };
    m_lock = lock;
    second->addWidget(m_lock);
    auto *list = button("SBtn_List", head, QStringLiteral("\u2630"));
    connect(list, &QPushButton::clicked, this, [this] { emit bedListAsked(m_bedNo); });
    auto *alert = button("SBtn_AlertSet", head, QStringLiteral("\u266A"));
    connect(alert, &QPushButton::clicked, this, [this] { emit alarmSettingsAsked(m_bedNo); });
    m_start = button("SBtn_Start", head, QStringLiteral("\u25B6"));
    connect(m_start, &QPushButton::clicked, this, [this] { emit startClicked(m_bedNo); });
    m_stop = button("SBtn_Stop", head, QStringLiteral("\u25A0"));
    connect(m_stop, &QPushButton::clicked, this, [this] { emit stopClicked(m_bedNo); });
    m_worker = button("SBtn_Tavrosk", head, QStringLiteral("BT"));
    connect(m_worker, &QPushButton::clicked, this, [this] { emit workerStartClicked(m_bedNo); });
    m_workerClose = button("SBtn_BTclose", head, QStringLiteral("BT \u2715"));
    connect(m_workerClose, &QPushButton::clicked, this, [this] { emit workerCloseClicked(m_bedNo); });
    auto *search = button("SBtn_Search", head, QStringLiteral("\u2026"));
    connect(search, &QPushButton::clicked, this, [this] { setDeviceListShown(!deviceListShown()); });
    for (QPushButton *b : {list, alert, m_start, m_stop, m_worker, m_workerClose, search}) {
        // Of these seven buttons five show at a time, as start/stop and worker/close replace each
        // other; at 44 pixels each they need at most 220 plus spacing.
        b->setMaximumWidth(44);
        second->addWidget(b);
    }
    // Matches a default BedState, not started and without a worker, until the first showBedState()
    // call.
    m_stop->hide();
    m_workerClose->hide();

    auto *info = new QGroupBox(head);
    info->setObjectName(QStringLiteral("GBox_pi"));
    info->setFlat(true);
    auto *line = new QHBoxLayout(info);
    line->setContentsMargins(2, 0, 2, 0);
    // The state, the count and the lock open or close the device list; a
    // time-out notice goes away when clicked.
    auto *state = new ClickLabel(info);
    state->setObjectName(QStringLiteral("lblState"));
    // The label keeps no state of its own, so a time-out is recognised by comparing texts. This
    // works in whatever language the captions are set, provided the time-out text differs from the
    // connect and scan texts. The click toggles the device list in every case.
    state->clicked = [this] {
        if (m_state->text() == m_timeOutText->text())
            m_state->hide();
        setDeviceListShown(!deviceListShown());
    };
    m_state = state;
    m_state->setStyleSheet(QStringLiteral("color: blue"));
    auto *count = new ClickLabel(info);
    count->setObjectName(QStringLiteral("lblStartCnt"));
    count->clicked = [this] { setDeviceListShown(!deviceListShown()); };
    m_startCount = count;
    m_addr = label("lblAddr", info);
    m_log = label("lblLog", info);
    m_log->setStyleSheet(QStringLiteral("color: red"));
    line->addWidget(m_state);
    line->addWidget(m_startCount);
    // The address and the message have equal stretch and share what the state and the count leave
    // free.
    line->addWidget(m_addr, 1);
    line->addWidget(m_log, 1);
    // The worker's notice is a sentence: it gets a row of its own with the
    // bed's other notices (below), wrapped to the frame's width.
    m_workerNote = label("lblWorkerNote", this);
    m_workerNote->setStyleSheet(QStringLiteral("color: red"));
    m_workerNote->setWordWrap(true);
    m_workerNote->hide();
    // The captions of the panel's state (texts set by the loader).
    m_connectText = label("lblConnect", info);
    m_scanText = label("lblScan", info);
    m_timeOutText = label("lblTimeOut", info);
    m_workerLostText = label("lblWorkerLost", info);
    m_workerGaveUpText = label("lblWorkerGaveUp", info);
    // These labels are in no layout and only lend their text to m_state and m_workerNote; visible,
    // they would lie over the group box's corner.
    for (QLabel *l : {m_connectText, m_scanText, m_timeOutText, m_workerLostText, m_workerGaveUpText})
        l->hide();
    // The connection line has a row of its own: beside the buttons it had
    // no room left when eight beds share the window.
    second->addStretch();
    rows->addLayout(second);
    rows->addWidget(info);
    return head;
}

QWidget *TFrameBT::buildDevicePanel()
{
    m_devicePanel = new QFrame(this);
    m_devicePanel->setObjectName(QStringLiteral("Panel_devInfo"));
    m_devicePanel->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(m_devicePanel);
    column->setContentsMargins(2, 2, 2, 2);
    // The five columns are filled by showDeviceList(): name, address, end time, a check mark and
    // the COM port. The order here and there must agree.
    m_devices = new QStandardItemModel(0, 5, m_devicePanel);
    m_deviceGrid = new QTableView(m_devicePanel);
    m_deviceGrid->setObjectName(QStringLiteral("DBGrid_LsBT"));
    m_deviceGrid->setModel(m_devices);
    m_deviceGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_deviceGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_deviceGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_deviceGrid->verticalHeader()->hide();
    // Activating a row, by Enter or by the platform's click, has the same effect as SBtn_AddrSel.
    // The signal carries only the bed; the row itself is read through chosenDevice().
    connect(m_deviceGrid, &QTableView::activated, this, [this] { emit deviceChosen(m_bedNo); });
    column->addWidget(m_deviceGrid);
    auto *buttons = new QHBoxLayout;
    // Pairs each button's name with the signal it sends, so another plain button needs only
    // another row.
    const struct {
        const char *name;
        void (TFrameBT::*signal)(int);
    } rows[] = {{"SBtn_DevScan", &TFrameBT::devScanClicked},
                {"SBtn_AddrSel", &TFrameBT::deviceChosen},
                {"SBtn_AddrLock", &TFrameBT::lockClicked},
                {"SBtn_AddrUnlock", &TFrameBT::unlockClicked}};
    for (const auto &row : rows) {
        QPushButton *b = button(row.name, m_devicePanel);
        // The signal pointer is captured by value, because rows is gone once this function
        // returns.
        connect(b, &QPushButton::clicked, this, [this, signal = row.signal] { emit(this->*signal)(m_bedNo); });
        buttons->addWidget(b);
    }
    // Looked up by name, so both names must match the table above, and the loop must have run;
    // findChild() returns null for an unknown name.
    m_devicePanel->findChild<QPushButton *>(QStringLiteral("SBtn_AddrLock"))->setIcon(QIcon(lockPixmap(true)));
    m_devicePanel->findChild<QPushButton *>(QStringLiteral("SBtn_AddrUnlock"))->setIcon(QIcon(lockPixmap(false)));
    // Not in the table: it closes the panel itself and sends no signal.
    QPushButton *close = button("SBtn_InfoClose", m_devicePanel);
    connect(close, &QPushButton::clicked, this, [this] { setDeviceListShown(false); });
    buttons->addWidget(close);
    column->addLayout(buttons);
    m_devicePanel->hide();
    return m_devicePanel;
}

void TFrameBT::LayoutBedFrame(int wavePanelHeight) { m_live->layOut(wavePanelHeight); }

void TFrameBT::ResetWaveBuffers() { m_live->resetSweeps(); }

void TFrameBT::clearDisplay() { m_live->clear(); }

// Sets the head from one complete snapshot, so the caller passes the whole state each time and a
// field left at its default resets its part. The exception is an empty workerHint.
void TFrameBT::showBedState(const BedState &state)
{
    m_start->setVisible(!state.started);
    m_stop->setVisible(state.started);
    m_worker->setVisible(state.worker == WorkerState::None);
    m_workerClose->setVisible(state.worker != WorkerState::None);
    // An empty hint leaves the last tooltip in place.
    if (!state.workerHint.isEmpty())
        m_workerClose->setToolTip(state.workerHint);
    // The caption labels are read at each call, so a text set or translated after construction is
    // used from the next call on.
    const QLabel *note = state.workerNotice == WorkerNotice::Restarted ? m_workerLostText
                         : state.workerNotice == WorkerNotice::GaveUp  ? m_workerGaveUpText
                                                                       : nullptr;
    m_workerNote->setText(note ? note->text() : QString());
    m_workerNote->setToolTip(m_workerNote->text());
    m_workerNote->setVisible(note != nullptr);
    switch (state.label) {
    case BedPanelLabel::None:
        // Hides the label without clearing it; the next case that shows it sets the text first.
        m_state->hide();
        break;
    case BedPanelLabel::Connect:
        m_state->setText(m_connectText->text());
        m_state->show();
        break;
    case BedPanelLabel::Scan:
        m_state->setText(m_scanText->text());
        m_state->show();
        break;
    case BedPanelLabel::TimeOut:
        m_state->setText(m_timeOutText->text());
        m_state->show();
        break;
    }
    m_startCount->setText(state.startCount);
    m_startCount->setVisible(state.started);
    // A non-empty hint is what marks the bed as locked; there is no separate flag.
    m_lock->setPixmap(lockPixmap(!state.lockHint.isEmpty()));
    // Unlocked, the padlock borrows the group box's tooltip, found by the name given in
    // buildHead().
    m_lock->setToolTip(state.lockHint.isEmpty() ? findChild<QGroupBox *>(QStringLiteral("GBox_pi"))->toolTip()
                                                : state.lockHint);
}

void TFrameBT::showPatient(const QString &caseId, const QString &name)
{
    // Either field is enough to count as a patient: a name without a case ID hides the notice too.
    // The next paramReport() decides again, from the session's record.
    m_caseIdV->setText(caseId);
    m_nameV->setText(name);
    showRecordingLine(!caseId.isEmpty() || !name.isEmpty());
}

void TFrameBT::showRecordingLine(bool hasPatient) { m_noRecord->setVisible(!hasPatient); }

void TFrameBT::showDeviceList(const QList<db::ListedDeviceRow> &rows)
{
    // Read before the rows are removed, as that invalidates the current index. Without a current
    // row the first one is taken.
    const int current = m_deviceGrid->currentIndex().isValid() ? m_deviceGrid->currentIndex().row() : 0;
    // Kept in the same order as the model's rows, which lets chosenDevice() use a grid row as an
    // index here.
    m_deviceRows = rows;
    m_devices->setRowCount(0);
    for (const db::ListedDeviceRow &r : rows) {
        QList<QStandardItem *> items;
        // Unknown values stay blank: an unset sppF counts as false and shows no mark, and a port
        // of 0 gives an empty cell where 5 gives COM5.
        items << new QStandardItem(r.devName) << new QStandardItem(r.address)
              << new QStandardItem(toQDateTime(r.endTi).toString(QStringLiteral("hh:mm:ss")))
              << new QStandardItem(r.sppF.value_or(false) ? QStringLiteral("\u2713") : QString())
              << new QStandardItem(r.portN > 0 ? QStringLiteral("COM%1").arg(r.portN) : QString());
        m_devices->appendRow(items);
    }
    // Keeps the position, not the device. With row 4 current and three rows left, min(4, 2)
    // selects the last one; an empty list selects nothing.
    if (!rows.isEmpty())
        m_deviceGrid->setCurrentIndex(m_devices->index(std::min(current, int(rows.size()) - 1), 0));
}

// isVisible() is true only while the frame's own window is shown as well, not just when the panel
// was opened.
bool TFrameBT::deviceListShown() const { return m_devicePanel->isVisible(); }

void TFrameBT::setDeviceListShown(bool shown)
{
    m_devicePanel->setVisible(shown);
    if (shown) {
        // Sent at each call with true, even if the panel was open already, so the list can be
        // filled again through showDeviceList(). Closing sends nothing.
        emit deviceListAsked(m_bedNo);
        m_deviceGrid->setFocus();
    }
}

std::optional<db::ListedDeviceRow> TFrameBT::chosenDevice() const
{
    const QModelIndex index = m_deviceGrid->currentIndex();
    // Guards against a grid row without an entry in m_deviceRows. The result is a copy and stays
    // valid when the list is refilled.
    if (!index.isValid() || index.row() >= m_deviceRows.size())
        return std::nullopt;
    return m_deviceRows[index.row()];
}

void TFrameBT::showMessage(const QString &text)
{
    m_log->setText(text);
    // The tooltip gives the full text where the narrow line cuts it off; an empty text clears
    // both.
    m_log->setToolTip(text);
}

bool TFrameBT::spo2Blinking() const { return m_live->spo2Blinking(); }

bool TFrameBT::spo2BoxNavy() const { return m_live->spo2Shaded(); }

const charts::SampleSeries &TFrameBT::waveSweep() const { return m_live->waveSweep(); }

const charts::SampleSeries &TFrameBT::flowSweep() const { return m_live->flowSweep(); }

bool TFrameBT::sweeping() const { return m_live->sweeping(); }

LiveTrends &TFrameBT::trends() { return m_live->trends(); }

void TFrameBT::alarmsChanged() { m_live->alarmsChanged(); }

// ---- the session's reports ---------------------------------------------------

void TFrameBT::paramReport(const frames::ParamReport &report)
{
    // The patient the bed's record follows, as of this second.
    showRecordingLine(m_session.records().patient().indexNo > 0);
    m_live->paramReport(report);
}

void TFrameBT::waveSamples(const std::vector<frames::WaveSample> &samples) { m_live->waveSamples(samples); }

void TFrameBT::flowSnore(const frames::FlowSnoreSample &sample) { m_live->flowSnore(sample); }

// Serves only as a trigger: the report's content is not passed on, and the view refreshes its
// notices. familyProbe() does the same.
void TFrameBT::statusReport(const frames::StatusReport &) { m_live->noticesChanged(); }

void TFrameBT::familyProbe(bool) { m_live->noticesChanged(); }

void TFrameBT::tempReport(const frames::TempReport &) { m_live->tempReport(); }

void TFrameBT::respRate(int) { m_live->respRate(); }

void TFrameBT::battery(int value) { m_live->battery(value); }

void TFrameBT::noSignal(bool) { m_live->noSignal(); }

void TFrameBT::portOpened(int port, qint32)
{
    // Cuts an earlier port off before adding the new one, so ports don't pile up: "dev   addr
    // COM3" with port 5 becomes "dev   addr  COM5". A line without a port is kept whole. The
    // separator, two blanks and COM, must stay the same as in connected().
    m_addr->setText(m_addr->text().section(QStringLiteral("  COM"), 0, 0) + QStringLiteral("  COM")
                    + QString::number(port));
}

// ---- link --------------------------------------------------------------------

void TFrameBT::linkStateChanged(BedLinkState state)
{
    // The other link states change nothing here; a finished connection is handled in connected().
    if (state == BedLinkState::Idle)
        m_live->linkIdle();
}

void TFrameBT::targetChanged(const QString &name, const QString &address)
{
    // Replaces the whole line, including any port, which portOpened() or connected() adds again.
    m_addr->setText(name + QStringLiteral("   ") + address);
}

void TFrameBT::identityChanged(const BedIdentity &identity) { m_live->identityChanged(identity); }

void TFrameBT::streamingStarted() { m_live->streamingStarted(); }

void TFrameBT::connected(const BedConnection &connection)
{
    // A connection ends the search, so the state caption and the device list both go.
    m_state->hide();
    setDeviceListShown(false);
    m_addr->setText(connection.device + QStringLiteral("   ") + connection.address + QStringLiteral("  COM")
                    + QString::number(connection.port));
}

void TFrameBT::stopped() { m_live->stopped(); }

} // namespace tl::live

#include "moc_frame_bt.cpp"
