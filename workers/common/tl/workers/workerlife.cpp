#include "tl/workers/workerlife.h"

#include "tl/fileops.h"
#include "tl/platform/bluetooth.h"
#include "tl/platform/peers.h"
#include "tl/platform/scheduler.h"
#include "tl/storedfile.h"
#include "tl/workerfiles.h"

#include <QDir>
#include <QFileInfo>

namespace tl::workers {

QString workerTime(const QDateTime &time) { return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

QString workerTitleIn(const QString &folder)
{
    const workerfiles::BtMessageFiles files(folder);
    return files.exists(workerfiles::kBtd)
               ? workerfiles::workerTitle(workerfiles::readBtd(files.path(workerfiles::kBtd)))
               : QString(workerfiles::kWorkerTitle);
}

StartVerdict claimWorkerTitle(platform::IPeers &peers, const QString &title,
                              std::unique_ptr<platform::IPresence> *presence)
{
    switch (peers.claim(title, presence)) {
    case platform::IPeers::Claim::Acquired:
        return StartVerdict::Run;
    case platform::IPeers::Claim::AlreadyRunning:
        return StartVerdict::EndSilently;
    case platform::IPeers::Claim::Failed:
        break;
    }
    return StartVerdict::MutexError;
}

bool WorkerLog::open(const QString &workerFolder)
{
    const QString temp = workerFolder + QStringLiteral("/temp");
    const QString name = nextRotatingFile(kFiles, [&](int k) { return temp + QStringLiteral("/tmp%1.txt").arg(k); });
    m_file.setFileName(name);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void WorkerLog::line(const QString &text)
{
    if (!m_file.isOpen())
        return;
    m_file.write(text.toUtf8() + "\r\n");
    m_file.flush();
}

PairedByUs::PairedByUs(const QString &workerFolder)
    : m_path(workerFolder + QStringLiteral("/temp/paired_by_us.txt")) { }

bool PairedByUs::load()
{
    m_addresses.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Our own file, but read as outside bytes: an address goes to the
    // Bluetooth stack only in its checked form.
    for (const QByteArray &line : file.read(64 * 1024).split('\n')) {
        const QString address = QString::fromLatin1(line).trimmed();
        if (!platform::btBareAddress(address).isEmpty() && !m_addresses.contains(address))
            m_addresses.append(address);
    }
    return true;
}

void PairedByUs::insert(const QString &address)
{
    if (address.isEmpty() || m_addresses.contains(address))
        return;
    m_addresses.append(address);
    store();
}

bool PairedByUs::remove(const QString &address)
{
    if (!m_addresses.removeOne(address))
        return false;
    store();
    return true;
}

void PairedByUs::clear()
{
    m_addresses.clear();
    store();
}

void PairedByUs::unpairAll(platform::IBluetooth &bluetooth)
{
    qsizetype done = 0;
    for (; done < m_addresses.size(); ++done) {
        if (bluetooth.unpair(m_addresses[done]) == platform::BtError::Timeout)
            break;
    }
    m_addresses.remove(0, done);
    store();
}

void PairedByUs::store()
{
    if (m_addresses.isEmpty()) {
        m_stored = !QFile::exists(m_path) || QFile::remove(m_path);
        return;
    }
    QDir().mkpath(QFileInfo(m_path).path());
    m_stored = storeFile(m_path, m_addresses.join(QLatin1Char('\n')).toLatin1() + '\n');
}

QuitPoll::QuitPoll(platform::IScheduler &scheduler, const QString &workerFolder, std::function<void()> onQuit)
    : m_path(workerfiles::BtMessageFiles(workerFolder).path(workerfiles::kBtdQuit)), m_onQuit(std::move(onQuit))
{
    m_timer = scheduler.createTimer([this] { poll(); });
    m_timer->setInterval(kIntervalMs);
}

QuitPoll::~QuitPoll() = default;
void QuitPoll::start() { m_timer->start(); }
void QuitPoll::stop() { m_timer->stop(); }
bool QuitPoll::isActive() const { return m_timer->isActive(); }

void QuitPoll::poll()
{
    if (!QFileInfo::exists(m_path) || !workerfiles::readQuitFlag(m_path))
        return;
    m_timer->stop();
    if (m_onQuit)
        m_onQuit();
}

} // namespace tl::workers
