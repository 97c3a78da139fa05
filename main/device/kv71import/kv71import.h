#pragma once

// The sleep-screener import: KV-71.DAT split into its recordings, the two
// decompression steps, the recordings listed, each turned into its sleep
// file, and the respiration pass that adds the rates of the pulse-wave
// recordings. GUI-free; the download window drives Kv71ImportEngine and
// shows what it reports.

#include "kv71container.h"

#include "device/save/savedownloads.h"

#include <tl/platform/processes.h>

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

namespace tl::core {
struct AppGlobals;
}

namespace tl::kv71 {

// The working copies of these programs are made from the program folder.
inline const QString kQuillart = QStringLiteral("Quillart");
inline const QString kDravenwy = QStringLiteral("Dravenwy");
inline const QString kResp = QStringLiteral("resp");

struct ImportOptions {
    QString appDir;
    bool dlTxt = false;
    // Generous: an 8-hour night takes well under a second per step here.
    int stepTimeLimitMs = 300'000;
    int respTimeLimitMs = 1'800'000;
};

// One listed recording (list position `index`, from 0).
struct Kv71Recording {
    int index = 0;
    TDateTime startTime = 0;
    int seconds = 0;      // Seconds: SegCnt
    int snoreSeconds = 0; // SnoreSeconds: SegCnt of a respiration-and-snore recording, else 0
    QString deviceId;
    bool compressed = false;
    double firmware = 0;
    int stagedMinutes = 0;
    bool needResp = false;   // NeedResp: its rates are still to be computed
    bool respDone = false;   // RespDone: the pass has dealt with it
    bool respFailed = false; // resp gave no rates; saved without them

    bool pulse() const { return snoreSeconds < 1; }
    save::Kv71Entry saveEntry(bool ticked) const;
};

enum class ImportStage { Split, Steps, Extract };

struct ImportResult {
    bool ok = false;      // false: the data file was refused, the window closes
    QStringList messages; // fileErr lines (caption sysWarn), in order
    QList<Kv71Recording> recordings;
};

using ImportProgress = std::function<void(ImportStage, int done, int total)>;

// The texts of the loaded language.
Kv71Texts kv71Texts(const core::AppGlobals &g);

// The working folder <AppDir>/temp/KV-71.
QString workFolder(const QString &appDir);
// Removes what an earlier import left there (recordings, sleep files, texts).
void clearWorkFolder(const QString &folder);

// The whole import up to the respiration pass, on the calling thread.
// `cancel` is looked at between recordings.
ImportResult runKv71Import(platform::IProcesses &processes, const ImportOptions &options, const QString &datPath,
                           const Kv71Texts &texts, const ImportProgress &progress = {},
                           const std::atomic<bool> *cancel = nullptr);

// resp for recording i and its rates into tar<i>.dat; false when resp is
// missing, fails or leaves no output.
// A raised `stop` kills the running program.
bool runKv71Resp(platform::IProcesses &processes, const QString &folder, int i, int seconds, int timeLimitMs,
                 const std::atomic<bool> *stop = nullptr);

class Kv71ImportEngine : public QObject
{
    Q_OBJECT
public:
    Kv71ImportEngine(platform::IProcesses &processes, ImportOptions options, Kv71Texts texts,
                     QObject *parent = nullptr);
    // Stops the pass after its current recording and waits for both threads.
    ~Kv71ImportEngine() override;

    // Starts an import of the data file; a running pass is stopped first and
    // the import starts when it has ended. False while an import runs.
    bool start(const QString &datPath);
    // SBtn_respStart: a pass over the recordings that still need rates (at
    // once, or when the running pass has ended).
    void startRespPass();
    // SBtn_respStop: the pass ends after the recording resp is working on.
    void stopRespPass();
    // Before the working folder is emptied: a running import is cancelled
    // and a running pass stopped, and both threads are waited for. What
    // they would still report is dropped; the listed recordings go.
    void stopAndWait();
    // Kv71SavePending: saveReady is emitted once every recording marked
    // NeedResp has been dealt with (at once when none waits).
    void requestSave();
    // The texts of the language now loaded and the text-file setting, for
    // the next import; ignored while a thread runs (call after stopAndWait).
    void setTexts(Kv71Texts texts, bool dlTxt);
    // NeedResp per listed recording (PrepareKv71Save); ignored while a pass runs.
    void setNeedResp(const QList<bool> &needResp);

    // The copies of a sleep-screener save (save::stageKv71Files) on a
    // worker: saveStaged brings the plan back to this thread for its commit.
    // stopAndWait drops a staging and removes what it copied.
    void stageSave(save::Kv71SavePlan plan, save::SaveTexts texts);
    bool staging() const { return m_saveThread != nullptr; }

    bool importRunning() const { return m_importThread != nullptr; }
    bool respRunning() const { return m_respThread != nullptr; }
    bool respComplete() const { return m_respComplete; }
    const QList<Kv71Recording> &recordings() const { return m_recordings; }
    QList<save::Kv71Entry> saveEntries(const QList<bool> &ticked) const;

signals:
    void importProgress(tl::kv71::ImportStage stage, int done, int total);
    // ok false: the data file was refused; messages go out with caption sysWarn.
    void importFinished(bool ok, const QStringList &messages);
    // Over the recordings marked NeedResp: how many, and how many done.
    void respProgress(int wanted, int done);
    void respRecordingFailed(const QString &message);
    void respPassEnded(bool complete);
    void saveReady();
    void saveStaged(const tl::save::Kv71SavePlan &plan);

private:
    void launchImport(const QString &datPath);
    void importDone(const ImportResult &result);
    void launchPass();
    void recordingPassed(int index, bool ok);
    void passEnded();
    void checkCompletion();

    platform::IProcesses &m_processes;
    ImportOptions m_options;
    Kv71Texts m_texts;
    QList<Kv71Recording> m_recordings; // owner thread only
    // Owner thread only; the worker threads see copies of what they need.
    QThread *m_importThread = nullptr;
    QThread *m_respThread = nullptr;
    QThread *m_saveThread = nullptr;
    QString m_pendingDat;
    bool m_passWanted = false;
    bool m_savePending = false;
    bool m_respComplete = false;
    // Written by the owner thread, read by the workers.
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_saveCancel{false};
    // Owner thread only: reports queued by threads of an earlier generation
    // (before stopAndWait) are dropped.
    quint64 m_generation = 0;
};

} // namespace tl::kv71
