/*
 * Runs the update check as a chain of two timers that take turns. checkForUpdate starts the first,
 * whose tick starts the updater and then the second timer, whose tick reads the updater's result.
 * The result either ends the check with a message or leads to the question, and answered() then
 * finishes the exchange. The menu item is disabled from the start of a check until its result or
 * answer is handled, which keeps a second check from starting in between.
 */
#include "core/mainwindow/updatehandshake.h"

#include "core/mainwindow/mainactions.h"
#include "tl/inifile.h"
#include "tl/platform/peers.h"
#include "tl/platform/processes.h"
#include "tl/platform/scheduler.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tl::core {

namespace {
const QString kDownInfo = QStringLiteral("/DownInfo.ini");
const QString kSection = QStringLiteral("parameter");
const QString kUpdaterTitle = QStringLiteral("Tessaloom Update");
const QString kWorkerTitle = QStringLiteral("Wireless Device");
} // namespace

// A "V" anywhere counts, so "6.2 rev 1" stays as it is; an empty newVer gives just "V".
QString updateVersionText(const QString &newVer)
{
    return newVer.toUpper().contains(QLatin1Char('V')) ? newVer : QStringLiteral("V") + newVer;
}

QString readReleaseNote(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(maxBytes);
    // Left in place, the byte order mark would show up as three stray characters in the Latin-1
    // fallback.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // decode() does its work only when the result becomes a QString, so hasError() must be asked
    // after this line.
    QString text = utf8.decode(bytes);
    // One invalid sequence switches the whole note to Latin-1, which has a character for every
    // byte and cannot fail.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

UpdateHandshake::UpdateHandshake(AppPaths paths, platform::IScheduler &scheduler, platform::IPeers &peers,
                                 platform::IProcesses &processes, Texts texts, Hooks hooks)
    : m_paths(std::move(paths)), m_peers(peers), m_processes(processes), m_texts(std::move(texts)),
      m_hooks(std::move(hooks))
{
    Timer_endUpdate = scheduler.createTimer([this] { endUpdateTick(); });
    Timer_endUpdate->setInterval(kEndUpdateMs);
    Timer_update = scheduler.createTimer([this] { updateTick(); });
    Timer_update->setInterval(kUpdateMs);
}

UpdateHandshake::~UpdateHandshake() = default;

bool UpdateHandshake::endUpdateActive() const { return Timer_endUpdate->isActive(); }
bool UpdateHandshake::updateActive() const { return Timer_update->isActive(); }

QString UpdateHandshake::downInfoPath() const { return m_paths.app(kDownInfo); }
QString UpdateHandshake::updaterCopyPath() const
{
    return m_paths.app(QLatin1Char('/') + programFileName(mainfiles::kUpdaterCopy));
}

void UpdateHandshake::checkForUpdate()
{
    if (m_hooks.setMenuEnabled)
        m_hooks.setMenuEnabled(false);
    Timer_update->stop();
    // Without the working copy the item stays disabled for the rest of the run.
    if (QFileInfo(updaterCopyPath()).isFile())
        Timer_endUpdate->start();
}

void UpdateHandshake::endUpdateTick()
{
    // While an updater is still running, each tick asks it to close and leaves the timer on, so
    // the new one starts only on a tick that finds the old one gone.
    if (m_peers.isRunning(kUpdaterTitle)) {
        m_peers.sendClose(kUpdaterTitle);
        return;
    }
    Timer_endUpdate->stop();
    const QString copy = updaterCopyPath();
    if (!QFileInfo(copy).isFile())
        return;
    // Reset before the updater starts: an updateFind of 1 left from an earlier run would otherwise
    // pass for the new result at the first poll. A missing file is not created here.
    if (QFileInfo(downInfoPath()).isFile()) {
        IniFile info(downInfoPath());
        info.writeInteger(kSection, QStringLiteral("updateFind"), 0);
        info.writeString(kSection, QStringLiteral("newVer"), QString());
    }
    m_processes.startDetached(copy, {}, m_paths.appDir);
    Timer_update->start();
}

void UpdateHandshake::updateTick()
{
    if (!QFileInfo(downInfoPath()).isFile())
        return;
    const IniFile info(downInfoPath());
    // A missing entry reads as 0, which matches neither branch below, so polling goes on.
    const int find = info.readInteger(kSection, QStringLiteral("updateFind"), 0);
    const QString newVer = info.readString(kSection, QStringLiteral("newVer"));
    if (find == -1) {
        Timer_update->stop();
        if (m_hooks.showInformation)
            m_hooks.showInformation(m_texts.verNewest, m_texts.caption);
        if (m_hooks.setMenuEnabled)
            m_hooks.setMenuEnabled(true);
    } else if (find == 1) {
        // Stopped before the modal question, whose event loop would let further ticks run and ask
        // again.
        Timer_update->stop();
        const QString notePath = m_paths.app(QStringLiteral("/MerravinNote.txt"));
        const bool found = QFileInfo(notePath).isFile();
        if (m_hooks.ask)
            m_hooks.ask(m_texts.verUpdate + QStringLiteral(" ( ") + updateVersionText(newVer) + QStringLiteral(" )"),
                        found ? readReleaseNote(notePath) : QString(), found);
    }
}

void UpdateHandshake::answered(bool agreed)
{
    // The answer is written first, because agreeing ends the program further down.
    IniFile(downInfoPath()).writeInteger(kSection, QStringLiteral("updatePermit"), agreed ? 1 : -1);
    if (m_hooks.setMenuEnabled)
        m_hooks.setMenuEnabled(true);
    if (!agreed)
        return;
    if (m_hooks.closeDatabase)
        m_hooks.closeDatabase();
    if (m_peers.isRunning(kWorkerTitle)) {
        // Sends up to three close requests in a row and gives up at the first that fails.
        for (int i = 0; i < kWorkerCloses; ++i) {
            if (!m_peers.sendClose(kWorkerTitle))
                break;
        }
    }
    // Comes last, since the database and the worker must be dealt with while the program still
    // runs.
    if (m_hooks.terminate)
        m_hooks.terminate();
}

} // namespace tl::core
