#pragma once

#include "tl/platform/bluetooth.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl::platform {
class IPeers;
class IPresence;
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::workers {

// Time stamps of every worker text: "YYYY-MM-DD hh:mm:ss".
QString workerTime(const QDateTime &time);

// How a start goes on after claiming the worker's title.
enum class StartVerdict {
    Run,         // the title is ours
    EndSilently, // another worker holds it: end at once, touching nothing
    MutexError,  // the claim failed: say "Mutex error!" and end
};
// The worker's window title from BTD.ini in its folder ("Wireless
// Device_<n>"), or the plain worker title without one.
QString workerTitleIn(const QString &folder);

StartVerdict claimWorkerTitle(platform::IPeers &peers, const QString &title,
                              std::unique_ptr<platform::IPresence> *presence);

// The server's log: <folder>/temp/tmp<k>.txt, k = 0..5, the first free one;
// with all six present each moves down one (k = 0 is lost) and k = 5 is new.
// Every line is written at once (CR LF ended), so a crash loses nothing.
class WorkerLog
{
public:
    static constexpr int kFiles = 6;

    bool open(const QString &workerFolder);
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }
    void line(const QString &text);
    void close() { m_file.close(); }

private:
    QFile m_file;
};

// The devices a worker paired, kept in <folder>/temp/paired_by_us.txt (one
// address a line, through the durable write path) at every change: a worker
// killed before its exit leaves them to the next run in its folder, which
// loads them at start and unpairs them at its exit with its own. Only
// well-formed Bluetooth addresses are read back.
class PairedByUs
{
public:
    explicit PairedByUs(const QString &workerFolder);
    // What an earlier run left; false when the file was there but unreadable.
    bool load();
    void insert(const QString &address);
    // True when the address was in the set.
    bool remove(const QString &address);
    bool contains(const QString &address) const { return m_addresses.contains(address); }
    const QStringList &addresses() const { return m_addresses; }
    void clear();
    // The exit steps' unpairing: every address of the set is unpaired. An
    // address whose unpairing failed stays in the file for the next run;
    // one the stack does not know goes. A service that leaves an unpairing
    // unanswered ends the step: that address and the ones after it stay
    // too, so a close request is not held up by a hung service.
    void unpairAll(platform::IBluetooth &bluetooth);
    // False when the last change could not be stored (it stays in memory).
    bool stored() const { return m_stored; }

private:
    void store();

    QString m_path;
    QStringList m_addresses;
    bool m_stored = true;
};

// Polls <folder>/BTD_quit.ini every 1.5 s; once its close_flag is set, the
// poll stops and onQuit runs.
class QuitPoll
{
public:
    static constexpr int kIntervalMs = 1500;

    QuitPoll(platform::IScheduler &scheduler, const QString &workerFolder, std::function<void()> onQuit);
    ~QuitPoll();
    void start();
    void stop();
    bool isActive() const;

private:
    void poll();

    QString m_folder;
    std::function<void()> m_onQuit;
    std::unique_ptr<platform::ITimer> m_timer;
};

} // namespace tl::workers
