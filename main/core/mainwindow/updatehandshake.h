#pragma once

#include "tl/apppaths.h"

#include <QString>

#include <functional>
#include <memory>

namespace tl::platform {
class IPeers;
class IProcesses;
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::core {

// The version shown in the update question: newVer, with "V" in front when
// its upper-case form has no "V" ("6.2" gives "V6.2", "v6.2" stays).
QString updateVersionText(const QString &newVer);

// The release note the updater leaves in the program folder, as plain text,
// at most maxBytes of it; empty when there is none.
QString readReleaseNote(const QString &path, qint64 maxBytes = 256 * 1024);

// The main program's side of the update: it ends an updater still running,
// resets the hand-shake file, starts the updater's working copy and polls
// DownInfo.ini until the updater says whether a newer version exists; then
// it reports the newest version or asks the user, writes the answer and, on
// agreeing, ends the program so the updater can replace its files.
//   Timer_endUpdate (1200 ms): ends the old updater, starts the new one;
//   Timer_update    (1500 ms): polls the hand-shake file.
class UpdateHandshake
{
public:
    struct Texts {
        QString verNewest;
        QString verUpdate;
        QString caption; // of the box that reports the newest version
    };
    struct Hooks {
        std::function<void(bool)> setMenuEnabled;
        std::function<void(const QString &text, const QString &caption)> showInformation;
        // Shows the question (modal) with its label and note; the answer
        // comes back through answered().
        std::function<void(const QString &ask, const QString &note, bool noteFound)> ask;
        std::function<void()> closeDatabase;
        // Ends the program without the exit question.
        std::function<void()> terminate;
    };

    static constexpr int kEndUpdateMs = 1200;
    static constexpr int kUpdateMs = 1500;
    static constexpr int kWorkerCloses = 3;

    UpdateHandshake(AppPaths paths, platform::IScheduler &scheduler, platform::IPeers &peers,
                    platform::IProcesses &processes, Texts texts, Hooks hooks);
    ~UpdateHandshake();

    void setTexts(Texts texts) { m_texts = std::move(texts); }

    // mnu_updateClick.
    void checkForUpdate();
    // The question closed: agreed by its Ok button, declined otherwise.
    void answered(bool agreed);

    bool endUpdateActive() const;
    bool updateActive() const;

private:
    void endUpdateTick();
    void updateTick();
    QString downInfoPath() const;
    QString updaterCopyPath() const;

    AppPaths m_paths;
    platform::IPeers &m_peers;
    platform::IProcesses &m_processes;
    Texts m_texts;
    Hooks m_hooks;
    std::unique_ptr<platform::ITimer> Timer_endUpdate;
    std::unique_ptr<platform::ITimer> Timer_update;
};

} // namespace tl::core
