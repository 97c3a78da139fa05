#pragma once

#include "stagedinstall.h"
#include "transfer.h"
#include "updatefiles.h"
#include "versionfile.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tl::platform {
class IPeers;
class IProcesses;
class IScheduler;
class ISystemLanguage;
class ITimer;
class IVolumes;
} // namespace tl::platform

namespace tl::updater {

struct ExtractResult;

// What the updater's window does for the engine.
class IUpdaterView
{
public:
    virtual ~IUpdaterView() = default;
    virtual void setCaption(const QString &caption) = 0;
    // A transfer's progress; maximum 0 when unknown.
    virtual void setProgress(qint64 progress, qint64 maximum) = 0;
    virtual void setShown(bool shown) = 0;
    // A message box (information icon, top-most), waited for.
    virtual void message(const QString &caption, const QString &text) = 0;
    // The window closes and the program ends.
    virtual void finish() = 0;
};

// Runs work away from the window's thread, then `then` back on it.
using OffThreadRunner = std::function<void(std::function<void()> work, std::function<void()> then)>;

struct UpdaterServices {
    platform::IScheduler &scheduler;
    platform::IPeers &peers;
    platform::IProcesses &processes;
    const platform::ISystemLanguage &language;
    const platform::IVolumes &volumes; // free space in the program folder
    ITransfers &transfers;
    OffThreadRunner runOffThread;
};

// The updater's work from its start to its end, driven by its timers:
//   version check:  Timer_note (version file and its signature, then the
//                   release note), Timer_act (the version step);
//   the answer:     Timer_DLFile polls DownInfo.ini;
//   the update:     Timer_copy (transfer, checks, extraction off the
//                   window's thread);
//   the install:    Timer_end waits for the main program and the Bluetooth
//                   worker, installs off the window's thread (its progress
//                   shown by Timer_progress); Timer_close reports and
//                   restarts.
// Before it clears its download folder, the start finishes or undoes an
// install a crash cut short (the install journal) and says which.
// TryCount counts ticks since the last progress: past 12 (version file,
// note) or 25 (update, 2-second ticks) the update fails.
class UpdaterEngine
{
public:
    enum class Phase {
        Idle,
        Checking,
        Note,
        WaitAnswer,
        Downloading,
        Extracting,
        WaitMain,
        Installing,
        Closing,
        Ended
    };

    static constexpr int kCheckTicks = 12;
    static constexpr int kUpdateTicks = 25;
    static constexpr qint64 kVersionFileMax = 64 * 1024;
    static constexpr qint64 kSignatureMax = 4 * 1024;
    // Room kept free beyond what the update needs.
    static constexpr qint64 kSpaceMargin = 16 * 1024 * 1024;

    UpdaterEngine(QString appDir, UpdaterServices services, IUpdaterView &view);
    ~UpdaterEngine();

    // The start steps; the first transfer is on its way afterwards.
    void start();

    Phase phase() const { return m_phase; }
    int tryCount() const { return m_tryCount; }
    int transferIndex() const { return m_transferIndex; }
    int language() const { return m_language; }
    const UpdaterTexts &texts() const { return m_texts; }
    // Why the update stopped (for tests and the log); empty when it did not.
    const QString &failure() const { return m_failure; }
    // What the user was told about it.
    std::optional<Refusal> refusal() const { return m_refusal; }
    // What the start did about an interrupted install.
    const RecoveryResult &recovery() const { return m_recovery; }
    const std::optional<VersionFile> &versionFile() const { return m_version; }
    QString logPath() const { return m_log.path(); }

private:
    struct Paths {
        QString app, lan, temp, download, tempdl2, backup, downInfo;
    };

    void fetch(const QString &name, const QString &target, qint64 expected, qint64 maxSize,
               std::function<void(const TransferResult &)> done);
    void onProgress(qint64 progress, qint64 maximum);
    bool countTick(int limit);
    void noteTick();
    void actTick();
    void versionStep();
    void dlFileTick();
    void copyTick();
    void extracted(const ExtractResult &result);
    void endTick();
    void installUpdate();
    void installed(const InstallResult &result);
    void progressTick();
    void closeTick();
    // Enough free space for `needed` more bytes in the download folder;
    // otherwise the update fails saying so.
    bool roomFor(qint64 needed);
    void failNoSpace(qint64 wanted, qint64 free);
    // Removes the package and what was extracted from it.
    void tidyDownloads();
    void fail(Refusal why, const QString &reason, const QString &text = {});
    void end();
    QString now(bool twelveHour = false) const;

    QString m_appDir;
    UpdaterServices m_s;
    IUpdaterView &m_view;
    Paths m_paths;
    Phase m_phase = Phase::Idle;
    UpdateLog m_log;
    ParaSettings m_para;
    int m_language = 2;
    UpdaterTexts m_texts;
    QString m_appName;
    QUrl m_base;
    QList<QByteArray> m_keys;
    int m_tryCount = 0;
    int m_transferIndex = 0;
    bool m_versionArrived = false;
    bool m_signatureArrived = false;
    QByteArray m_noteBytes;
    std::optional<VersionFile> m_version;
    QString m_failure;
    std::optional<Refusal> m_refusal;
    RecoveryResult m_recovery;
    // Written by the thread that extracts or installs, shown by Timer_progress.
    std::shared_ptr<std::atomic<qint64>> m_workDone = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<qint64>> m_workTotal = std::make_shared<std::atomic<qint64>>(0);
    std::unique_ptr<ITransfer> m_transfer;
    std::unique_ptr<ITransfer> m_transfer2;
    std::unique_ptr<platform::ITimer> Timer_note, Timer_act, Timer_DLFile, Timer_copy, Timer_end, Timer_close,
        Timer_progress;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tl::updater
