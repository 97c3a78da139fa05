#include "device/download/ui/form_download.h"

#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "core/texts/devicetexts.h"
#include "core/texts/ui/widgettextsink.h"
#include "device/datafiles/datafileslots.h"
#include "device/download/downloadengine.h"
#include "device/download/downloadtexts.h"
#include "device/download/recordlist.h"
#include "device/kv71import/kv71import.h"
#include "device/save/savedownloads.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/handlerguard.h>
#include <tl/platform/messages.h>
#include <tl/platform/scheduler.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace tl::downloadui {

using downloadlists::kTypeCount;

TForm_download::TForm_download(core::AppGlobals &g, core::TDM &dm, platform::IScheduler &scheduler,
                               platform::IMessages &messages, QWidget *parent)
    : QDialog(parent), m_g(g), m_dm(dm), m_messages(messages), m_notes(scheduler, messages),
      m_kv71(dm, g, *this, [this](const std::function<void()> &handler) { guard(handler); }), m_save(dm, g)
{
    setObjectName(QStringLiteral("Form_download"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1272, 701);
    // A database error while the file is read is shown once the timer's
    // callback has returned, and the window stays usable.
    m_timerCopy = scheduler.createTimer([this] { guard(m_notes, [this] { Timer_CopyTimer(); }); });
    m_timerCopy->setInterval(100);
    m_timerCopy->setSingleShot(true);
    setupControls(this, scheduler, m_link, [this](const std::function<void()> &handler) { guard(handler); });
    connectControls();
}

TForm_download::~TForm_download() = default;

void TForm_download::connectControls()
{
    // An error a handler raises (a database turned read-only, a full disk)
    // is shown, and the window stays.
    auto on = [this](auto handler) { return [this, handler] { guard(handler); }; };
    connect(Btn_Arrow, &QPushButton::clicked, this, on([this] { Btn_ArrowClick(); }));
    connect(SBtn_respStop, &QPushButton::clicked, this, on([this] { SBtn_respStopClick(); }));
    connect(SBtn_respStart, &QPushButton::clicked, this, on([this] { SBtn_respStartClick(); }));
    connect(BitBtn_quit, &QPushButton::clicked, this, on([this] { BitBtn_quitClick(); }));
    connect(BitBtn_file, &QPushButton::clicked, this, on([this] { BitBtn_fileClick(); }));
    connect(BitBtn_time, &QPushButton::clicked, this, on([this] { BitBtn_timeClick(); }));
    connect(BitBtn_deldev, &QPushButton::clicked, this, on([this] { BitBtn_deldevClick(); }));
    connect(GBox_setTime->SBtn_TimeOk, &QPushButton::clicked, this, on([this] { SBtn_TimeOkClick(); }));
    connect(GBox_setTime->SBtn_TimeCancel, &QPushButton::clicked, this, on([this] { SBtn_TimeCancelClick(); }));
    connect(DBGrid_Pati, &QTableView::doubleClicked, this, on([this] { BitBtn_fileClick(); }));
    connect(DBGrid_Pati->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { guard([&] { sortPatients(column); }); });
}

void TForm_download::setLink(download::DownloadEngine *engine, platform::IByteStream *bridge)
{
    m_link.setLink(engine, bridge);
}

void TForm_download::prepare(const select::SelectOutcome &outcome)
{
    m_outcome = outcome;
    m_fileMode = outcome.fileMode;
}

void TForm_download::setKv71Import(kv71::Kv71ImportEngine *engine) { m_kv71.setEngine(engine); }

template <typename F> void TForm_download::guard(platform::IMessages &boxes, F &&handler)
{
    if (!platform::runGuarded(boxes, m_g.MainTitle, std::forward<F>(handler))) {
        // Whatever the handler left half done, the window is usable again.
        m_link.dropPendingSave();
        m_kv71.dropSave();
        Panel_TS->hidePass();
        setSaving(false);
        setBusy(false);
        setButtons(true);
    }
}

download::RecordSlots &TForm_download::activeSlots()
{
    return m_fileMode || !m_link.linked() ? m_file.recordSlots() : m_link.recordSlots();
}

void TForm_download::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_download::FormShow()
{
    m_closed = false;
    m_kv71.setOpen(true);
    m_link.dropPendingSave();
    m_datName = m_fileMode ? m_outcome.volume.datName : QString();
    openPatients();
    applyTexts();
    GBox_setTime->hide();
    // A link run lists its records from the device's first answer on, which
    // may come before the window shows; a file run starts from empty lists.
    if (m_fileMode)
        clearLists();
    listsPanel->resetLayout();
    PBar_DQ->setValue(0);
    lblPanel_ts->setText(lblPanel_ts1->text());
    Panel_TS->setVisible(!m_listed);
    Btn_Arrow->show();
    setSaving(false);
    // Nothing to save before the lists are complete.
    Btn_Arrow->setEnabled(m_listed && !m_fileMode);
    if (m_fileMode) {
        m_listed = false;
        m_link.stop();
    }
    Lab_userlist->setVisible(m_listed);
    DBGrid_Pati->setVisible(m_listed);
    // The clock and erase buttons as the device's probes answered.
    BitBtn_time->setVisible(!m_fileMode && m_link.clockOffered());
    BitBtn_deldev->setVisible(!m_fileMode && m_link.eraseOffered());
    BitBtn_time->setEnabled(m_listed && m_link.clockOffered());
    BitBtn_deldev->setEnabled(m_listed && m_link.eraseOffered());
    if (m_fileMode) {
        setBusy(true);
        m_timerCopy->start();
    }
    listsPanel->ListView1->setFocus();
}

// The patient stays the current one.
void TForm_download::sortPatients(int column)
{
    if (m_save.running())
        return;
    DBGrid_Pati->sortBy(column, m_dm.absDB_main.connection(), m_g.para.FormatDate, m_g.para.paraunit);
    applyTexts();
}

void TForm_download::openPatients()
{
    DBGrid_Pati->open(m_dm.absDB_main.connection(), m_g.para.FormatDate, m_g.para.paraunit);
}

void TForm_download::clearLists()
{
    listsPanel->clear();
    m_file.clear();
}

// The arrow only for complete lists; while the clock panel is open only
// its own buttons, the register and Close.
void TForm_download::setButtons(bool enabled)
{
    const bool clockPanel = GBox_setTime->isVisible();
    const bool saving = m_save.running();
    Btn_Arrow->setEnabled(enabled && m_listed && !clockPanel && !saving);
    BitBtn_file->setEnabled(enabled && !saving);
    BitBtn_quit->setEnabled(enabled);
    BitBtn_time->setEnabled(enabled && m_link.clockOffered() && !clockPanel && !saving);
    BitBtn_deldev->setEnabled(enabled && m_link.eraseOffered() && !clockPanel && !saving);
}

void TForm_download::setSaving(bool saving)
{
    if (!saving)
        m_save.end();
    DBGrid_Pati->setEnabled(!saving);
    listsPanel->setLocked(saving);
}

void TForm_download::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ------------------------------------------------------------ file mode

// Reads the data file of the volume into the lists and the record slots.
void TForm_download::Timer_CopyTimer()
{
    setButtons(false);
    if (m_datName == datafiles::kKv71DatName && m_kv71.available()) {
        startKv71Import(m_outcome.volume.root + m_datName);
        return;
    }
    const downloadmodes::FileModeController::ReadResult read =
        m_file.read(m_outcome.volume.root, m_datName, fileTexts(), m_dm.absDB_main, m_g.paths.appDir);
    if (read.loaded)
        showRows(m_file.rows());
    // Whatever the reading ended with (a position past the end of the file
    // included), the buttons come back with what was read.
    m_listed = true;
    setButtons(true);
    setBusy(false);
    Panel_TS->hide();
    Lab_userlist->show();
    DBGrid_Pati->show();
    listsPanel->ListView1->setFocus();
    for (const QString &m : read.messages)
        m_notes.warning(m, m_g.texts.sysWarn);
}

downloadmodes::FileModeTexts TForm_download::fileTexts() const
{
    downloadmodes::FileModeTexts texts;
    texts.download = download::downloadTexts(m_g);
    texts.fileErr = m_g.texts.fileErr;
    for (int t = 0; t < kTypeCount; ++t)
        texts.typeTitles[t] = listsPanel->typeTitle(t);
    texts.stYes = m_g.texts.stYes;
    return texts;
}

// The rows of a file (or of the sleep screener's recordings) into the lists.
void TForm_download::showRows(const downloadmodes::ListingRows &rows)
{
    listsPanel->showRows(rows);
    applyTexts();
}

// The window's texts (the list titles too, which a new patient query or a
// file's lists replace), then the columns widened to what they show.
void TForm_download::applyTexts()
{
    core::WidgetTextSink sink(this);
    core::DownloadTextContext context;
    context.datName = m_datName;
    context.secondsWord = m_g.texts.str_sec;
    context.referenceWidth = BitBtn_file->width() > 0 ? BitBtn_file->width() : core::kDownloadReferenceDesignWidth;
    core::LoadDownloadTexts(m_g, sink, context);
    listsPanel->copyMenuTexts();
    fitLists();
}

void TForm_download::fitLists()
{
    listsPanel->fit();
    fitColumns(DBGrid_Pati);
}

// ------------------------------------------------------------ save

void TForm_download::choosePatient(int row) { DBGrid_Pati->choose(row); }

void TForm_download::Btn_ArrowClick()
{
    if (m_save.running() || !m_listed)
        return;
    downloadmodes::SavePress press;
    press.fileMode = m_fileMode;
    press.datName = m_datName;
    press.linked = m_link.linked();
    press.listedRecords = listsPanel->recordCount();
    press.patientCount = DBGrid_Pati->patientCount();
    press.spotTabsShown = listsPanel->spotTabsShown();
    QString name;
    press.patient.indexNo = DBGrid_Pati->currentPatient(&name);
    press.patient.name = name;
    press.records = listsPanel->tickedRecordNumbers();
    press.idOrder = listsPanel->idOrder();
    press.recordTicks = listsPanel->recordTicks();
    const downloadmodes::SaveStart start = m_save.begin(press, listsPanel->selection(), m_file, m_kv71);
    if (start.refused != downloadlists::SaveGate::Go) {
        // The refusals' texts, in the order of their causes.
        const QString core::LanguageTexts::*refusals[] = {nullptr, &core::LanguageTexts::noData,
                                                          &core::LanguageTexts::selUser, &core::LanguageTexts::lblSelId,
                                                          &core::LanguageTexts::selData};
        m_messages.information(m_g.texts.*refusals[int(start.refused)], m_g.texts.sysInfo);
        return;
    }
    setSaving(true);
    switch (start.route) {
    case downloadmodes::SaveRoute::ReadFirst:
        // The ticked records are read from the device first; the save follows
        // when the last has arrived. Closing the window ends the read.
        setButtons(false);
        BitBtn_quit->setEnabled(true);
        setBusy(true);
        lblPanel_ts->setText(lblPanel_ts3->text());
        PBar_DQ->setValue(0);
        Panel_TS->show();
        m_link.readForSave(m_save.snapshot().records);
        return;
    case downloadmodes::SaveRoute::Kv71: {
        save::SaveTexts texts = save::saveTexts(m_g);
        texts.lblFailWrite = lblFailWrite->text();
        m_kv71.save(m_save.snapshot().patient, m_save.snapshot().kv71Entries, texts);
        return;
    }
    case downloadmodes::SaveRoute::Now:
        saveTicked(m_messages);
        return;
    }
}

// The save of the snapshot the arrow took.
void TForm_download::saveTicked(platform::IMessages &boxes)
{
    setButtons(false);
    setBusy(true);
    save::SaveTexts texts = save::saveTexts(m_g);
    texts.lblFailWrite = lblFailWrite->text();
    finish(m_save.saveNow(activeSlots(), texts, DBGrid_Pati->nameTitle()).messages, boxes);
}

void TForm_download::finish(const QStringList &messages, platform::IMessages &boxes)
{
    setSaving(false);
    setBusy(false);
    setButtons(true);
    for (const QString &m : messages)
        boxes.information(m, m_g.texts.sysInfo);
}

// ------------------------------------------------------------ sleep screener

// Download_tmp emptied, then the engine splits, decompresses and extracts
// off the window's thread; the buttons stay off until its respiration pass
// has ended.
void TForm_download::startKv71Import(const QString &path)
{
    listsPanel->showMultiDevice(true);
    lblPanel_ts->setText(lblPanel_ts1->text());
    Panel_TS->show();
    PBar_DQ->setValue(0);
    if (!m_kv71.start(path)) {
        setButtons(true);
        setBusy(false);
    }
}

void TForm_download::kv71Progress(int done, int total) { Panel_TS->setProgress(done, total); }

void TForm_download::kv71Notice(const QString &text) { m_messages.warning(text, m_g.texts.sysWarn); }

void TForm_download::kv71ImportFailed() { close(); }

void TForm_download::kv71Imported() { ListKv71Records(); }

void TForm_download::kv71PassStarting()
{
    setButtons(false);
    setBusy(true);
    Panel_TS->showPass(lblPanel_ts10->text());
}

void TForm_download::kv71PassProgress(int wanted, int done) { Panel_TS->passProgress(wanted, done); }

void TForm_download::kv71PassEnded(bool complete)
{
    Panel_TS->passEnded(complete);
    setButtons(true);
    setBusy(false);
}

void TForm_download::kv71Staging()
{
    setButtons(false);
    setBusy(true);
}

void TForm_download::kv71SaveDropped() { setSaving(false); }

void TForm_download::kv71Saved(save::SaveOutcome outcome, const save::SavePatient &patient)
{
    save::namePatient(outcome, patient, DBGrid_Pati->nameTitle());
    Panel_TS->hidePass();
    finish(outcome.messages, m_messages);
}

// A pass over the nights still without rates, after a stop.
void TForm_download::SBtn_respStartClick() { m_kv71.startPass(); }

// The pass ends after the recording resp works on; a save that waited for
// it is not made.
void TForm_download::SBtn_respStopClick()
{
    if (!m_kv71.available())
        return;
    SBtn_respStop->setEnabled(false);
    m_kv71.stopPass();
}

// The listed recordings, their device identifiers in Download_tmp and the
// trace "R".
void TForm_download::ListKv71Records()
{
    clearLists();
    m_file.listKv71(m_kv71.engine()->recordings(), kv71::workFolder(m_g.paths.appDir), fileTexts(), m_dm.absDB_main,
                    m_g.paths.appDir);
    showRows(m_file.rows());
    listsPanel->recountAll();
    listsPanel->chkSpo2Cont->setChecked(false);
    m_listed = true;
    Lab_userlist->show();
    DBGrid_Pati->show();
    listsPanel->ListView1->setFocus();
}

// ------------------------------------------------------------ buttons

void TForm_download::BitBtn_quitClick() { close(); }

void TForm_download::BitBtn_fileClick()
{
    m_g.SelPatientIndexNo = DBGrid_Pati->currentPatient();
    if (showPatientRegister)
        showPatientRegister();
    const int wanted = m_g.SelPatientIndexNo;
    openPatients();
    applyTexts();
    DBGrid_Pati->chooseIndexNo(wanted);
}

void TForm_download::BitBtn_timeClick()
{
    if (!m_link.linked())
        return;
    setButtons(false);
    BitBtn_file->setEnabled(true);
    BitBtn_quit->setEnabled(true);
    GBox_setTime->open();
}

void TForm_download::SBtn_TimeOkClick() { GBox_setTime->setClock(); }

void TForm_download::SBtn_TimeCancelClick()
{
    GBox_setTime->cancel();
    setButtons(true);
}

void TForm_download::BitBtn_deldevClick()
{
    if (!m_link.linked())
        return;
    if (m_messages.show(lblDelDev->text(), m_g.texts.sysWarn, platform::IMessages::Icon::Question,
                        platform::IMessages::Buttons::YesNoDefaultNo)
        != platform::IMessages::Answer::Yes)
        return;
    setButtons(false);
    setBusy(true);
    m_link.erase();
}

// ------------------------------------------------------------ engine events

void TForm_download::linkStateChanged(download::LinkState state)
{
    using download::LinkState;
    setBusy(state == LinkState::Searching || state == LinkState::Working);
    if (state == LinkState::Ready && !m_link.savePending())
        setButtons(true);
    if (state == LinkState::Failed) {
        // A read that gave up saves nothing; a listing that gave up leaves
        // the arrow off (its list is not complete).
        m_link.dropPendingSave();
        Panel_TS->hide();
        setSaving(false);
        setButtons(true);
    }
}

void TForm_download::featureProbed(download::DeviceFeature feature, bool offered)
{
    m_link.featureProbed(feature, offered);
    if (feature == download::DeviceFeature::Clock) {
        BitBtn_time->setVisible(offered && !m_fileMode);
        BitBtn_time->setEnabled(offered && !m_busy);
    } else {
        BitBtn_deldev->setVisible(offered && !m_fileMode);
        BitBtn_deldev->setEnabled(offered && !m_busy);
    }
}

void TForm_download::headerProgress(int position, int maximum) { Panel_TS->setProgress(position, maximum); }

// Rows ticked while the listing goes on stay ticked. A record without a
// valid start time is listed, but cannot be ticked: it has no time to be
// stored under.
void TForm_download::recordListed(const download::RecordListRow &row) { listsPanel->appendRecord(row); }

void TForm_download::listingFinished()
{
    m_listed = true;
    fitLists();
    listsPanel->chkSpo2Cont->setEnabled(listsPanel->recordCount() > 0);
    Panel_TS->hide();
    Lab_userlist->show();
    DBGrid_Pati->show();
    setButtons(true);
}

void TForm_download::noDataPanelDue()
{
    m_listed = true;
    Panel_TS->hide();
    listsPanel->Panel_noData->show();
    DBGrid_Pati->show();
    if (!m_busy)
        setButtons(true);
}

void TForm_download::clockAnswered(const download::ClockEvent &answer)
{
    if (GBox_setTime->answered(answer))
        setButtons(true);
    if (answer.kind == download::ClockEvent::Kind::Set)
        m_notes.information(lblTimeSet->text(), m_g.texts.sysInfo);
}

void TForm_download::deviceErased()
{
    clearLists();
    setBusy(false);
    setButtons(true);
    m_notes.information(lblDelOk->text(), m_g.texts.sysInfo);
}

void TForm_download::recordRead(int recordNo, int position, int maximum)
{
    Q_UNUSED(recordNo);
    Panel_TS->setProgress(position, maximum);
}

void TForm_download::readFinished(bool ok)
{
    if (!m_link.savePending())
        return;
    ok = m_link.readEnded(ok);
    PBar_DQ->setValue(0);
    Panel_TS->hide();
    if (!ok) {
        finish({}, m_notes);
        return;
    }
    guard(m_notes, [this] { saveTicked(m_notes); });
}

void TForm_download::closeRequested()
{
    Panel_TS->hide();
    if (m_link.savePending()) {
        m_link.dropPendingSave();
        finish({}, m_notes);
    }
}

void TForm_download::message(const QString &text, const QString &caption) { m_notes.information(text, caption); }

// ------------------------------------------------------------ closing

void TForm_download::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TForm_download::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TForm_download::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_kv71.setOpen(false);
    m_link.closeBridge();
    StopDownload();
}

// Every timer stopped, the port and the bridge closed, the lists emptied;
// the record slots and Download_tmp stay as they are.
void TForm_download::StopDownload()
{
    m_timerCopy->stop();
    Panel_TS->hidePass();
    setSaving(false);
    m_kv71.stop();
    m_listed = false;
    m_g.SelPatientIndexNo = 0;
    m_link.stop();
    clearLists();
    setBusy(false);
    GBox_setTime->hide();
}

} // namespace tl::downloadui
