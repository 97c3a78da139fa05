/*
 * Holds what a worker needs from its start to its end: a title claimed so that it runs once, a
 * log, the list of devices it paired itself, and a poll for the request to quit. PairedByUs keeps
 * its list in memory and writes it to a file at each change, so that a later run can load it and
 * unpair what is left. QuitPoll looks for the quit file on a timer and calls back when its flag is
 * set.
 */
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

// Without an AM/PM mark in the format, "hh" counts from 00 to 23. "MM" is the month and "mm" the
// minute.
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
    // Reached for Failed and for a value the switch does not name, so an unclear answer does not
    // let the worker run.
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
    // When open() failed, lines are dropped quietly, so callers need not test for a log.
    if (!m_file.isOpen())
        return;
    m_file.write(text.toUtf8() + "\r\n");
    // Flushed after each line, so that what was logged is not lost in the buffer if the worker
    // ends abruptly.
    m_file.flush();
}

PairedByUs::PairedByUs(const QString &workerFolder)
    : m_path(workerFolder + QLatin1Char('/') + workerfiles::kWorkerTemp + QLatin1Char('/') + workerfiles::kPairedByUs)
{ }

bool PairedByUs::load()
{
    // Cleared first, so a false return leaves an empty list and not the former one. A missing file
    // counts as an empty list, because store() removes the file when nothing is left.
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
    // The return value tells only that the address was listed; whether the write worked is kept in
    // m_stored.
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
    QStringList left;
    for (qsizetype i = 0; i < m_addresses.size(); ++i) {
        const platform::BtError error = bluetooth.unpair(m_addresses[i]);
        // Unpaired, or a device the stack does not know (nothing paired is
        // left of it): done. Any other answer leaves the pairing in place.
        if (error == platform::BtError::None || error == platform::BtError::NotFound)
            continue;
        left.append(m_addresses[i]);
        // After a timeout the rest is kept untried: with A unpaired and B timing out, the list A,
        // B, C, D becomes B, C, D. Another error keeps just its own address and the loop goes on.
        if (error == platform::BtError::Timeout) {
            left.append(m_addresses.mid(i + 1));
            break;
        }
    }
    // The remaining addresses keep their order, so equal lists mean that nothing was removed and
    // the file need not be written.
    if (left == m_addresses)
        return;
    m_addresses = left;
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
    : m_folder(workerFolder), m_onQuit(std::move(onQuit))
{
    // The callback captures this, so the object must stay where it is for as long as the timer can
    // fire.
    m_timer = scheduler.createTimer([this] { poll(); });
    m_timer->setInterval(kIntervalMs);
}

QuitPoll::~QuitPoll() = default;
void QuitPoll::start() { m_timer->start(); }
void QuitPoll::stop() { m_timer->stop(); }
bool QuitPoll::isActive() const { return m_timer->isActive(); }

void QuitPoll::poll()
{
    // Looked up at each poll: a close request may come under another
    // spelling of the name, written after this worker started.
    const QString path = workerfiles::BtMessageFiles(m_folder).path(workerfiles::kBtdQuit);
    if (!QFileInfo::exists(path) || !workerfiles::readQuitFlag(path))
        return;
    // Stopped before the callback runs, so a callback that lets timers fire again does not get the
    // same request twice.
    m_timer->stop();
    if (m_onQuit)
        m_onQuit();
}

} // namespace tl::workers
