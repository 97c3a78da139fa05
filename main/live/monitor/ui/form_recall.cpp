/*
 * Runs the window that shows a row of bed frames beside a free-text note. The constructor builds
 * MonitorBeds, which does the work of the beds, then MonitorLife, which leads the window through
 * opening and closing by means of callbacks into the beds and frames, and last the frames
 * themselves. Clicks in a frame arrive with its bed number, go to m_beds, and often end in
 * showBedState(), which draws the bed's state anew. showEvent() starts the opening; closeEvent()
 * only asks and starts the closing, and the dialog ends when MonitorLife reports the stage Closed.
 */
#include "live/monitor/ui/form_recall.h"

#include "core/database/beddevices.h"
#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "live/display/ui/livetrends.h"
#include "core/texts/coreloaders.h"
#include "core/texts/livetexts.h"
#include "core/texts/ui/widgettextsink.h"
#include "live/monitor/monitorlayout.h"
#include "live/monitor/monitornote.h"
#include "live/monitor/ui/frame_bt.h"

#include <tl/platform/messages.h>
#include <tl/platform/serialports.h>
#include <tl/workerfiles.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::live {

namespace wf = workerfiles;

// The services are moved into m_services, so the body and m_frameTicks read that member and not
// the emptied parameter. Members initialise in the order the class declares them, so m_services
// has to stand before m_frameTicks there.
TForm_recAll::TForm_recAll(core::AppGlobals &g, MonitorWindowServices services, QWidget *parent)
    : QDialog(parent), m_g(g), m_services(std::move(services)), m_frameTicks(m_services.scheduler)
{
    setObjectName(QStringLiteral("Form_recAll"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    MonitorBedsEnvironment be;
    be.scheduler = &m_services.scheduler;
    be.messages = &m_services.messages;
    be.peers = &m_services.peers;
    be.processes = &m_services.processes;
    be.tester = m_services.tester;
    be.db = m_services.db;
    be.listPorts = m_services.listPorts;
    if (const auto file = core::openLanguageFile(g))
        be.liveTexts = LiveTexts::load(*file);
    m_beds = std::make_unique<MonitorBeds>(g, std::move(be));
    m_beds->bedChanged = [this](int bed) { showBedState(bed); };
    m_beds->refreshDeviceLists = [this] { RefreshBedDeviceLists(); };
    // A bed's record notice is posted inside its receive path: shown once
    // that path has returned, from this window's own event.
    m_beds->notices().posted = [this] {
        // With this window as the context object, Qt drops the queued call if the window is
        // destroyed before it runs.
        QMetaObject::invokeMethod(
            this, [this] { showNotices(); }, Qt::QueuedConnection);
    };

    MonitorLifeEnvironment le;
    le.paths = g.paths;
    le.peers = &m_services.peers;
    le.scheduler = &m_services.scheduler;
    le.messages = &m_services.messages;
    le.db = m_services.db;
    le.folderWaitMs = m_services.folderWaitMs;
    le.prepareBed = [this](int bed) {
        // SBtn_StartClick without the connection timers, then the frame
        // starts clean.
        m_beds->startBed(bed, false);
        TFrameBT *f = frame(bed);
        f->showPatient(QString(), QString());
        f->clearDisplay();
        f->setDeviceListShown(false);
        f->showMessage(m_beds->prepareError(bed));
        // Only the port, address and device name are reset here. The bed's lock, fr_lockAddr and
        // fr_lockDev, comes from readBedLocks() and is left alone.
        m_beds->registry()[bed].fr_port = 0;
        m_beds->registry()[bed].fr_Addr.clear();
        m_beds->registry()[bed].fr_dev.clear();
    };
    le.stopBed = [this](int bed) { m_beds->StopBed(bed); };
    // Undoes the setEnabled(false) of showEvent() for one bed, so a frame takes no clicks until
    // MonitorLife opens its bed.
    le.openBed = [this](int bed) {
        m_beds->panel(bed).label = BedPanelLabel::None;
        frame(bed)->setEnabled(true);
        showBedState(bed);
    };
    le.stopBedWorker = [this](int bed) { StopBedWorkerByNumber(bed); };
    m_life = std::make_unique<MonitorLife>(std::move(le));
    m_life->stageChanged = [this](MonitorLife::Stage stage) { stageChanged(stage); };
    // The bar is made further down. The lambda reads the member when it is called, so no progress
    // may be reported before the bar exists.
    m_life->progress = [this](int n) { m_stopProgress->setValue(n); };

    m_bedArea = new QWidget(this);
    m_bedArea->setObjectName(QStringLiteral("Panel_beds"));
    // Beds are numbered from 1 but stored from 0: bed 3 sits at index 2 of m_frames and of the
    // views.
    for (int bed = 1; bed <= kBedCount; ++bed) {
        // The values reach the frame after the bed's alarms and record took
        // them; its value boxes blink with the bed's alarms.
        BedSession &session = m_beds->session(bed);
        // m_bedArea owns the frame as its parent widget. m_frames, the views, the session and the
        // alarms' callback are given plain pointers to it.
        auto *f = new TFrameBT(session, m_frameTicks, m_bedArea);
        m_frames[size_t(bed - 1)] = f;
        m_beds->views[size_t(bed - 1)] = f;
        session.setView(f);
        session.alarms().changed = [f] { f->alarmsChanged(); };
        wireFrame(f);
    }

    m_notePanel = new QWidget(m_bedArea);
    m_notePanel->setObjectName(QStringLiteral("Panel_Note"));
    auto *noteColumn = new QVBoxLayout(m_notePanel);
    noteColumn->addWidget(new QLabel(m_notePanel));
    noteColumn->itemAt(0)->widget()->setObjectName(QStringLiteral("lblSummary"));
    m_note = new QPlainTextEdit(m_notePanel);
    m_note->setObjectName(QStringLiteral("Memo_note"));
    m_note->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the note, so the keyboard reaches the beds and buttons.
    m_note->setTabChangesFocus(true);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] { noteChanged(); });
    noteColumn->addWidget(m_note, 1);
    m_printNote = new QPushButton(m_notePanel);
    m_printNote->setObjectName(QStringLiteral("SBtn_PrtNote"));
    // Push buttons in a QDialog are auto-default, so without this Enter in another widget of the
    // window could print the note.
    m_printNote->setAutoDefault(false);
    connect(m_printNote, &QPushButton::clicked, this, [this] {
        if (printNote)
            printNote(m_note->toPlainText());
    });
    noteColumn->addWidget(m_printNote);
    // Texts of the printed note, never shown.
    for (const char *name : {"lblDoctor", "lblSummaryPrt"}) {
        auto *l = new QLabel(m_notePanel);
        l->setObjectName(QLatin1String(name));
        l->hide();
    }

    // The cursor read-outs of the trend and temperature charts.
    m_readout =
        buildReadout("Panel_Spo2", {"lblIndex", "lblDateSpo2Val", "lblSpo22", "lblSpo2Val", "lblPr2", "lblPrVal"});
    m_tempReadout = buildReadout("Panel_tempInfo", {"lblIndexTemp", "lblDateTempV", "lblTemp2", "lblTemp2V"});

    // This panel stays outside the layout: closeEvent() sets its place by hand when it takes over
    // from the bed area.
    m_statusPanel = new QWidget(this);
    m_statusPanel->setObjectName(QStringLiteral("Panel_status"));
    auto *statusColumn = new QVBoxLayout(m_statusPanel);
    m_status = new QLabel(m_statusPanel);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_stopProgress = new QProgressBar(m_statusPanel);
    m_stopProgress->setObjectName(QStringLiteral("PBar_Stop"));
    // One step for each bed. QProgressBar ignores a value outside its range.
    m_stopProgress->setRange(0, kBedCount);
    statusColumn->addWidget(m_status);
    statusColumn->addWidget(m_stopProgress);
    m_statusPanel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the bed area is in the layout. The frames and the note inside it get their places from
    // FormResize().
    layout->addWidget(m_bedArea, 1);
    // Comes after the widgets are built, because the callbacks given to m_life reach into the
    // frames and the progress bar.
    m_life->created();
    readBedLocks();
    for (int bed = 1; bed <= kBedCount; ++bed)
        showBedState(bed);
    resize(1280, 800);
}

TForm_recAll::~TForm_recAll()
{
    // The beds' links report to the frames: they go first.
    m_life.reset();
    // Second, because the callbacks held by m_life call into m_beds.
    m_beds.reset();
}

// The handlers take the bed number from the signal, so the same connections serve every frame.
// Where a handler changes the bed's panel it calls showBedState() afterwards, since the frame
// shows a snapshot taken at that moment.
void TForm_recAll::wireFrame(TFrameBT *f)
{
    connect(f, &TFrameBT::startClicked, this, [this](int bed) {
        // The second argument keeps its default here, while prepareBed passes false when the
        // window opens.
        m_beds->startBed(bed);
        frame(bed)->showMessage(m_beds->prepareError(bed));
    });
    connect(f, &TFrameBT::trendReadout, this,
            [this](int bed, const TrendReadout &r, bool temperature) { showReadout(bed, r, temperature); });
    // The bed number is not needed: the beds share one read-out panel for the trends and one for
    // the temperature.
    connect(f, &TFrameBT::readoutEnded, this,
            [this](int, bool temperature) { (temperature ? m_tempReadout : m_readout)->hide(); });
    connect(f, &TFrameBT::stopClicked, this, [this](int bed) { m_beds->StopBed(bed); });
    connect(f, &TFrameBT::workerStartClicked, this, [this](int bed) { m_beds->startWorker(bed); });
    connect(f, &TFrameBT::workerCloseClicked, this, [this](int bed) { m_beds->closeWorker(bed); });
    connect(f, &TFrameBT::devScanClicked, this, [this](int bed) {
        m_beds->panel(bed).devScanClick();
        showBedState(bed);
    });
    connect(f, &TFrameBT::deviceChosen, this, [this](int bed) {
        m_beds->panel(bed).chooseRow(frame(bed)->chosenDevice());
        showBedState(bed);
    });
    connect(f, &TFrameBT::lockClicked, this, [this](int bed) {
        m_beds->panel(bed).lockClick();
        showBedState(bed);
    });
    connect(f, &TFrameBT::unlockClicked, this, [this](int bed) {
        m_beds->panel(bed).unlockClick();
        showBedState(bed);
    });
    connect(f, &TFrameBT::deviceListAsked, this, [this](int bed) {
        // GBox_piClick: devices some bed holds are not offered.
        if (m_services.db) {
            // The held devices are removed from the stored list before RefreshBedDeviceLists()
            // below reads it again; the other way round they would still be offered.
            try {
                db::ListedDeviceRepository listed(*m_services.db);
                for (const db::BedDeviceRow &row : db::BedDeviceRepository(*m_services.db).rows()) {
                    if (row.connectF)
                        listed.removeDevice(row.address, row.devName);
                }
            } catch (const std::exception &) {
                // the list shows what it has
            }
        }
        const BedLinkVars &v = m_beds->link(bed).vars();
        frame(bed)->targetChanged(v.btName, v.addr);
        // Not only the asking frame is refreshed, but every frame whose list is open.
        RefreshBedDeviceLists();
    });
    connect(f, &TFrameBT::bedListAsked, this, [this](int bed) {
        // Set before the callback, and also when there is none: SendAlarmLimitsToBed() later sends
        // to this bed.
        SelectedBedNo = bed;
        if (bedListAsked)
            bedListAsked(bed);
    });
    connect(f, &TFrameBT::alarmSettingsAsked, this, [this](int bed) {
        SelectedBedNo = bed;
        if (alarmSettingsAsked)
            alarmSettingsAsked(bed);
    });
    connect(f, &TFrameBT::waveChartClicked, this, [this](int bed) { m_beds->link(bed).ResendStreamRequests(); });
}

// Makes a hidden, framed row of labels in the order of the names. showReadout() finds the labels
// by these names, so a name changed in one place must change in the other.
QWidget *TForm_recAll::buildReadout(const char *panel, std::initializer_list<const char *> labels)
{
    auto *w = new QFrame(m_bedArea);
    w->setObjectName(QLatin1String(panel));
    w->setFrameShape(QFrame::Box);
    w->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(6, 2, 6, 2);
    for (const char *name : labels) {
        auto *l = new QLabel(w);
        l->setObjectName(QLatin1String(name));
        row->addWidget(l);
    }
    w->hide();
    return w;
}

// Fills the shared panel of the given kind and moves it over the bed's frame. A temperature
// read-out uses only the first value, a trend read-out both.
void TForm_recAll::showReadout(int bed, const TrendReadout &readout, bool temperature)
{
    QWidget *panel = temperature ? m_tempReadout : m_readout;
    auto set = [panel](const char *name, const QString &text) {
        panel->findChild<QLabel *>(QLatin1String(name))->setText(text);
    };
    const QString when = toQDateTime(readout.time).toString(m_g.para.FormatDate + QStringLiteral(" HH:mm:ss"));
    if (temperature) {
        set("lblIndexTemp", QString::number(bed));
        set("lblDateTempV", when);
        set("lblTemp2V", readout.first);
    } else {
        set("lblIndex", QString::number(bed));
        set("lblDateSpo2Val", when);
        set("lblSpo2Val", readout.first);
        set("lblPrVal", readout.second);
    }
    // The new texts change the panel's width, which the centring below depends on.
    panel->adjustSize();
    // Inside the bed's own frame, over its connection line: never over
    // another bed, the patient's name, a value box or the chart the cursor
    // reads.
    const QWidget *bedFrame = frame(bed);
    const QRect own(bedFrame->mapTo(m_bedArea, QPoint(0, 0)), bedFrame->size());
    // Centres the panel in the frame, but never starts left of it. With a frame at 400 that is 300
    // wide, a panel of 200 goes to 450. A panel of 360 would go to 370 and is held at 400; the
    // inner max keeps the upper bound at 400 instead of 340, as std::clamp needs a lower bound no
    // greater than the upper.
    const int left = std::clamp(own.left() + (own.width() - panel->width()) / 2, own.left(),
                                std::max(own.left(), own.left() + own.width() - panel->width()));
    const QWidget *line = bedFrame->findChild<QWidget *>(QStringLiteral("GBox_pi"));
    // Without a connection line in the frame the panel goes to the frame's top edge.
    panel->move(left, line ? line->mapTo(m_bedArea, QPoint(0, 0)).y() : own.top());
    panel->show();
    panel->raise();
}

void TForm_recAll::showBedState(int bed)
{
    // reset() empties m_beds before it destroys the object, so a change reported while the beds
    // are being torn down ends here.
    if (!m_beds)
        return;
    const BedWorkers &workers = m_beds->workers();
    BedPanel &panel = m_beds->panel(bed);
    frame(bed)->showBedState({m_beds->started(bed), workers.state(bed), workers.closeHint(bed), workers.notice(bed),
                              panel.label, panel.lockHint(), panel.startCountText()});
}

// Runs at construction and again at each show, so locks changed in the file in the meantime reach
// the registry.
void TForm_recAll::readBedLocks()
{
    const wf::BedLocks locks = wf::readBedLocks(m_g.paths.app(QLatin1Char('/') + QString(wf::kAddrLock)));
    for (int bed = 1; bed <= kBedCount; ++bed) {
        m_beds->registry()[bed].fr_lockAddr = locks[size_t(bed - 1)].address;
        m_beds->registry()[bed].fr_lockDev = locks[size_t(bed - 1)].devName;
    }
}

void TForm_recAll::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LoadRecAllTexts();
    readBedLocks();
    m_statusPanel->hide();
    m_bedArea->show();
    // Each show goes back to eight beds, whatever setBedsShown() chose before.
    m_bedsShown = 8;
    // closeEvent() sets this flag, and the same window object can be shown again.
    m_beds->workers().monitorClosing = false;
    m_g.RxPatientName.clear();
    m_g.RxPatientCaseID.clear();
    // The trends take the user's colours and pen width.
    const TrendStyle style{m_g.para.spo2color, m_g.para.prcolor, int(m_g.para.trendline)};
    for (TFrameBT *f : m_frames) {
        f->setEnabled(false);
        f->trends().setStyle(style);
    }
    // Must be pushed before m_life->show(): stageChanged() takes one override cursor off at the
    // stage Shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_life->show();
    FormResize();
}

void TForm_recAll::stageChanged(MonitorLife::Stage stage)
{
    switch (stage) {
    case MonitorLife::Stage::Shown:
        QApplication::restoreOverrideCursor();
        FormResize();
        break;
    // Takes off the cursor closeEvent() pushed. As closeEvent() ignores the close event each time,
    // done() is what ends the dialog.
    case MonitorLife::Stage::Closed:
        QApplication::restoreOverrideCursor();
        QDialog::done(QDialog::Accepted);
        break;
    default:
        break;
    }
}

void TForm_recAll::showNotices()
{
    m_beds->notices().showWaiting([this](const LiveNotices::Notice &n) {
        // Both arguments go in with one arg() call, so a percent sign followed by a digit in the
        // notice's own text is not taken for a placeholder.
        const QString text = m_beds->session(n.source).texts().bedNotice.arg(QString::number(n.source), n.text);
        m_services.messages.warning(text, m_g.texts.sysWarn);
    });
}

// Refuses the close event in every case, because stopping the beds takes time. After the user's
// yes, MonitorLife does the stopping and stageChanged() ends the dialog.
void TForm_recAll::closeEvent(QCloseEvent *event)
{
    event->ignore();
    const MonitorLife::Stage stage = m_life->stage();
    if (stage == MonitorLife::Stage::StoppingWorkers || stage == MonitorLife::Stage::EndWait)
        return; // closing already
    if (!m_life->confirmClose(m_g.texts.closeConfirm, windowTitle()))
        return;
    m_beds->workers().monitorClosing = true;
    // Before the stage Shown, the wait cursor of showEvent() is still in force. It comes off
    // before the next one goes on, so the stack goes from 1 to 0 to 1, and the single restore at
    // Closed leaves none behind.
    if (stage != MonitorLife::Stage::Shown)
        QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_bedArea->hide();
    m_statusPanel->show();
    // The middle half of the width and about a third of the height: in a window of 1280 by 800 the
    // margins are 320 and 266, which leaves 640 by 268.
    m_statusPanel->setGeometry(
        QRect(QPoint(0, 0), size()).adjusted(width() / 4, height() / 3, -width() / 4, -height() / 3));
    for (TFrameBT *f : m_frames)
        f->setDeviceListShown(false);
    m_life->close();
}

void TForm_recAll::reject()
{
    // Esc asks as the close button does.
    close();
}

void TForm_recAll::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TForm_recAll::setBedsShown(int count)
{
    m_bedsShown = count;
    FormResize();
}

// Places the frames and the note for the current number of beds and size of the bed area. When
// layoutMonitor() gives no layout, the earlier places stay.
void TForm_recAll::FormResize()
{
    const auto l = layoutMonitor(m_bedsShown, m_bedArea->size());
    if (!l)
        return;
    for (int bed = 1; bed <= kBedCount; ++bed) {
        const PanelPlace &p = l->beds[size_t(bed - 1)];
        TFrameBT *f = frame(bed);
        f->setVisible(p.visible);
        if (p.visible)
            f->setGeometry(p.rect);
        // Hidden frames get the wave height too; only their geometry is left as it was.
        f->LayoutBedFrame(l->wavePanelHeight);
    }
    m_notePanel->setVisible(l->note.visible);
    if (l->note.visible)
        m_notePanel->setGeometry(l->note.rect);
}

// Runs after each edit and does nothing while the note is within its limits. A paste of 12,000
// characters is first cut to 11,000; if more than 200 lines remain, it is then cut at the 200th
// line break, and that break goes as well.
void TForm_recAll::noteChanged()
{
    const auto cut = limitNote(m_note->toPlainText());
    if (!cut)
        return;
    // Pasted past the limits: only the first lines and characters stay.
    const QSignalBlocker block(m_note);
    // Replacing the text would emit textChanged and call this method again, hence the blocker. It
    // also puts the cursor at the start, so the next line moves it back to the end.
    m_note->setPlainText(*cut);
    m_note->moveCursor(QTextCursor::End);
    m_note->setFocus();
}

// Reads the language file anew at each show, so a changed language takes effect then. Without a
// file the present texts stay.
void TForm_recAll::LoadRecAllTexts()
{
    const auto file = core::openLanguageFile(m_g);
    if (!file)
        return;
    const core::TextPlan plan = core::recAllTextPlan(*file, m_printNote->width());
    core::WidgetTextSink window(this);
    core::applyTexts(plan, window);
    for (TFrameBT *f : m_frames) {
        core::WidgetTextSink sink(f);
        core::applyTexts(plan, sink);
    }
}

// Reads the rows once and gives the same rows to each frame with an open list. A closed list is
// skipped, as deviceListAsked refreshes again when the user asks for it.
void TForm_recAll::RefreshBedDeviceLists()
{
    if (!m_services.db)
        return;
    QList<db::ListedDeviceRow> rows;
    try {
        rows = db::ListedDeviceRepository(*m_services.db).rows();
    } catch (const std::exception &) {
        return; // the lists keep what they show
    }
    for (TFrameBT *f : m_frames) {
        if (f->deviceListShown())
            f->showDeviceList(rows);
    }
}

void TForm_recAll::StopBedByNumber(int bed) { m_beds->StopBed(bed); }

void TForm_recAll::StopBedWorkerByNumber(int bed) { m_beds->StopBedWorker(bed); }

void TForm_recAll::ShowBedPatients(const QList<BedPatient> &patients)
{
    for (const BedPatient &p : patients) {
        // Numbers outside 1 to kBedCount have no frame and are skipped. A bed missing from the
        // list keeps the patient it shows.
        if (p.bed >= 1 && p.bed <= kBedCount)
            frame(p.bed)->showPatient(p.caseId, p.name);
    }
}

void TForm_recAll::SendAlarmLimitsToBed(const frames::AlarmBlock &block)
{
    // wireFrame() sets SelectedBedNo when a bed's list or alarm settings are asked for, so asking
    // on another bed in between changes where the limits go.
    m_beds->link(SelectedBedNo).sendSetAlarmBlock(block);
}

} // namespace tl::live

#include "moc_form_recall.cpp"
