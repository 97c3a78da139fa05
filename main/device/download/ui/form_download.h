#pragma once

// Form_download: what a device holds, a patient to store it for, and the
// save. A thin window over the download engine's events (link mode) or the
// data-file readers (file mode), the sleep screener's import run, the tick
// rules of DownloadSelection and the save run. Boxes the engine's events
// raise are posted and shown once the engine's callback has returned.

#include "device/datafiles/datafiles.h"
#include "device/download/ui/downloadwindowcontrols.h"
#include "device/download/downloadobserver.h"
#include "device/download/recordslots.h"
#include "device/downloadmodes/filemode.h"
#include "device/downloadmodes/kv71importrun.h"
#include "device/downloadmodes/linkmode.h"
#include "device/downloadmodes/saverun.h"
#include "device/save/savedownloads.h"
#include "device/select/volumematch.h"

#include <tl/platform/postedmessages.h>

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <memory>

class QWidget;

namespace tl::platform {
class IByteStream;
class IMessages;
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core

namespace tl::download {
class DownloadEngine;
}

namespace tl::kv71 {
class Kv71ImportEngine;
}

namespace tl::downloadui {

class TForm_download : public QDialog,
                       public DownloadWindowControls,
                       public download::DownloadObserver,
                       private downloadmodes::Kv71RunObserver
{
public:
    TForm_download(core::AppGlobals &g, core::TDM &dm, platform::IScheduler &scheduler, platform::IMessages &messages,
                   QWidget *parent = nullptr);
    ~TForm_download() override;

    // The link: the engine that lists and reads the device's records, and
    // the HID bridge it may run over (closed with the window).
    void setLink(download::DownloadEngine *engine, platform::IByteStream *bridge);
    // The run to show next: file mode with the volume's data file, or link
    // mode (the engine has found the device and lists its records).
    void prepare(const select::SelectOutcome &outcome);
    // The sleep-screener import that a KV-71.DAT run drives.
    void setKv71Import(kv71::Kv71ImportEngine *engine);

    // BitBtn_file: the patient register, shown modally.
    std::function<void()> showPatientRegister;

    // Handlers.
    void FormShow();
    void FormClose();
    void StopDownload();
    void Btn_ArrowClick();
    void BitBtn_quitClick();
    void BitBtn_fileClick();
    void BitBtn_timeClick();
    void BitBtn_deldevClick();
    void SBtn_TimeOkClick();
    void SBtn_TimeCancelClick();
    void Timer_CopyTimer();
    void SBtn_respStopClick();
    void SBtn_respStartClick();

    // For tests and the program.
    platform::ITimer &timerCopy() { return *m_timerCopy; }
    bool fileMode() const { return m_fileMode; }
    const download::RecordSlots &fileSlots() const { return m_file.recordSlots(); }
    // The device, type and entry lists with their ticks.
    DownloadListsPanel &lists() const { return *listsPanel; }
    // Makes row `row` of the patient grid current.
    void choosePatient(int row);
    // Whether the window still reads or saves (buttons off).
    bool busy() const { return m_busy; }
    // A save runs on the snapshot taken at the arrow: the patient grid and
    // the lists are off until it ends.
    bool saving() const { return m_save.running(); }
    bool kv71SavePending() const { return m_kv71.savePending(); }

    // DownloadObserver.
    void linkStateChanged(download::LinkState state) override;
    void featureProbed(download::DeviceFeature feature, bool offered) override;
    void headerProgress(int position, int maximum) override;
    void recordListed(const download::RecordListRow &row) override;
    void listingFinished() override;
    void noDataPanelDue() override;
    void clockAnswered(const download::ClockEvent &answer) override;
    void deviceErased() override;
    void recordRead(int recordNo, int position, int maximum) override;
    void readFinished(bool ok) override;
    void closeRequested() override;
    void message(const QString &text, const QString &caption) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void connectControls();
    void openPatients();
    void sortPatients(int column);
    void clearLists();
    downloadmodes::FileModeTexts fileTexts() const;
    void showRows(const downloadmodes::ListingRows &rows);
    void fitLists();
    void applyTexts();
    void setButtons(bool enabled);
    void setBusy(bool busy);
    void saveTicked(platform::IMessages &boxes);
    void setSaving(bool saving);
    template <typename F> void guard(F &&handler) { guard(m_messages, std::forward<F>(handler)); }
    template <typename F> void guard(platform::IMessages &boxes, F &&handler);
    void startKv71Import(const QString &path);
    void ListKv71Records();
    void finish(const QStringList &messages, platform::IMessages &boxes);
    download::RecordSlots &activeSlots();

    // Kv71RunObserver.
    void kv71Progress(int done, int total) override;
    void kv71Notice(const QString &text) override;
    void kv71ImportFailed() override;
    void kv71Imported() override;
    void kv71PassStarting() override;
    void kv71PassProgress(int wanted, int done) override;
    void kv71PassEnded(bool complete) override;
    void kv71Staging() override;
    void kv71SaveDropped() override;
    void kv71Saved(save::SaveOutcome outcome, const save::SavePatient &patient) override;

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    // Boxes of the engine's events and of the window's timers.
    platform::PostedMessages m_notes;
    std::unique_ptr<platform::ITimer> m_timerCopy;
    downloadmodes::FileModeController m_file;
    downloadmodes::LinkModeController m_link;
    downloadmodes::Kv71ImportRun m_kv71;
    downloadmodes::SaveRun m_save;
    select::SelectOutcome m_outcome;
    bool m_fileMode = false;
    bool m_busy = false;
    bool m_closed = true;
    bool m_listed = false; // the lists are complete: the patients show
    QString m_datName;
};

} // namespace tl::downloadui
