/*
 * Finds the installers in the launcher's folder and runs them one after the other without blocking
 * the window. A press on Install sets m_busy, runs the application installer through the
 * off-thread runner and continues in afterInstaller, which looks for the desktop entry and decides
 * whether the device-access step follows. Each path ends in becomeIdle, which frees the buttons
 * and starts Timer_end; its tick closes the window if the application was found. Completions hold
 * a weak pointer to m_alive, so one that arrives after the launcher is gone does nothing.
 */
#include "setuplauncher.h"

#include "tl/platform/deviceaccess.h"
#include "tl/platform/processes.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/systemlanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tl::setup {

// The texts are matched to the fields of SetupTexts by position alone. A new field needs an entry
// at the same place in all three lists; one missing at the end would compile and leave an empty
// text.
SetupTexts setupTexts(const platform::ISystemLanguage &language)
{
    const QString abbreviation = language.abbreviation();
    if (abbreviation == QLatin1String("CHS"))
        return {QStringLiteral("安装"),
                QStringLiteral("退出"),
                QStringLiteral("安装前请移除所有 USB 数据线 !"),
                QStringLiteral("正在进行中, 请等待......"),
                QStringLiteral("是否重新安装 USB-to-Serial 驱动 ?"),
                QStringLiteral("安装介质上的 USB 访问规则文件不是随本程序提供的文件，可能已被其他程序修改。"
                               "未安装任何内容。请使用原始安装介质。")};
    if (abbreviation == QLatin1String("CHT"))
        return {QStringLiteral("安裝"),
                QStringLiteral("退出"),
                QStringLiteral("安裝前請移除所有 USB 數據線 !"),
                QStringLiteral("正在進行中, 請等待......"),
                QStringLiteral("是否重新安裝 USB-to-Serial 驅動 ?"),
                QStringLiteral("安裝媒體上的 USB 存取規則檔不是隨本程式提供的檔案，可能已被其他程式修改。"
                               "未安裝任何內容。請使用原始安裝媒體。")};
    return {QStringLiteral("Install"),
            QStringLiteral("Exit"),
            QStringLiteral("Please remove all USB cables before installation !"),
            QStringLiteral("In process, wait a minute..."),
            QStringLiteral("Are you sure to Reinstall PL-2303 USB-to-Serial Driver ?"),
            QStringLiteral("The USB access rules on the install medium are not the ones it ships: they may have "
                           "been changed by another program. Nothing was installed. Please use the original "
                           "install medium.")};
}

Medium findMedium(const QString &mediumFolder)
{
    Medium m;
    // The order is the preference: the first name that is a regular file wins, and a folder of
    // that name does not count. The driver is looked for separately, so a medium may hold either
    // one without the other.
    for (const QString &name : {QStringLiteral("/English/setup"), QStringLiteral("/Ostrabel")}) {
        if (QFileInfo(mediumFolder + name).isFile()) {
            m.installer = mediumFolder + name;
            break;
        }
    }
    if (QFileInfo(mediumFolder + QStringLiteral("/Fenwerry")).isFile())
        m.driver = mediumFolder + QStringLiteral("/Fenwerry");
    return m;
}

QString mediumFolderOf(const QString &launcherPath)
{
    const QFileInfo launcher(launcherPath);
    const QString real = launcher.canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist, and the absolute path then stands
    // in. For a link /home/a/setup to /media/disc/setup the result is /media/disc.
    return QFileInfo(real.isEmpty() ? launcher.absoluteFilePath() : real).absolutePath();
}

bool applicationInstalled(const QString &applicationsFolder, const QString &productName)
{
    const QStringList entries = QDir(applicationsFolder).entryList({QStringLiteral("*.desktop")}, QDir::Files);
    for (const QString &entry : entries) {
        QFile file(applicationsFolder + QLatin1Char('/') + entry);
        // Files that cannot be opened or are larger than 65536 bytes are passed over, so one odd
        // entry does not end the search. A missing folder lists no files and counts as not
        // installed.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 64 * 1024)
            continue;
        bool inEntry = false;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // Each group header switches the flag, so a Name line under another group, such as a
            // desktop action, is not taken for the application's. Translated keys like "Name[de]="
            // do not match either.
            if (line.startsWith(QLatin1Char('[')))
                inEntry = line == QLatin1String("[Desktop Entry]");
            else if (inEntry && line.startsWith(QLatin1String("Name="))
                     && line.mid(5).trimmed() == productName) // exact, case included
                return true;
        }
    }
    return false;
}

QString userApplicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

QString countdownText(int seconds)
{
    // For 3725 seconds: 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5, shown as 01:02:05.
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Both timers are only prepared here, with a tick each second. Timer_proc runs during the
// device-access step, Timer_end while the launcher is idle after a run.
SetupLauncher::SetupLauncher(Paths paths, platform::IProcesses &processes, platform::IScheduler &scheduler,
                             OffThreadRunner runOffThread, Hooks hooks)
    : m_paths(std::move(paths)), m_processes(processes), m_runOffThread(std::move(runOffThread)),
      m_hooks(std::move(hooks))
{
    Timer_proc = scheduler.createTimer([this] { procTick(); });
    Timer_proc->setInterval(1000);
    Timer_end = scheduler.createTimer([this] { endTick(); });
    Timer_end->setInterval(1000);
}

// Defined here because the header only declares ITimer, and destroying the unique_ptr members
// needs the complete type.
SetupLauncher::~SetupLauncher() = default;

void SetupLauncher::installClicked()
{
    if (m_busy)
        return;
    // After an earlier run m_installed may still be true, so a running Timer_end must not close
    // the window under the new one.
    Timer_end->stop();
    // Looked up anew at each press, so a medium put in after the window opened is found.
    m_medium = findMedium(m_paths.medium);
    m_busy = true;
    m_hooks.setButtonsEnabled(false);
    if (m_medium.installer.isEmpty()) {
        // With no installer on the medium the rest still runs: an application installed earlier is
        // recognised and the device-access step can follow.
        afterInstaller();
        return;
    }
    const QString installer = m_medium.installer;
    auto *processes = &m_processes;
    // The work captures no launcher members, so it may outlast the launcher, though not
    // m_processes. The completion does use this, without any lock, so the runner has to call it on
    // the launcher's own thread.
    std::weak_ptr<bool> alive = m_alive;
    m_runOffThread(
        [processes, installer] { processes->runAndWait(installer, {}, QFileInfo(installer).absolutePath(), false); },
        [this, alive] {
            if (!alive.expired())
                afterInstaller();
        });
}

void SetupLauncher::afterInstaller()
{
    // The installer's result is not looked at; what counts is whether the desktop entry is there
    // afterwards.
    m_installed = applicationInstalled(m_paths.applications);
    if (!m_medium.driver.isEmpty()) {
        const bool present = QFileInfo::exists(m_paths.rulesFile);
        // The question is about installing again, so it is put only when the rules file already
        // exists. Without that file the step goes ahead unasked; a No leads to the idle state
        // below.
        if (!present || m_hooks.askDriverQuestion()) {
            // The medium may be a copy the user can write: rules that are not
            // the shipped ones never reach the administrator's password
            // dialog (the step checks them again itself).
            const QString medium = QFileInfo(m_medium.driver).absolutePath();
            if (platform::isShippedDeviceAccessRules(medium + QLatin1Char('/') + platform::kDeviceAccessRulesName)) {
                startDriverStep();
                return;
            }
            becomeIdle();
            if (m_hooks.rulesRefused)
                m_hooks.rulesRefused();
            return;
        }
    }
    becomeIdle();
}

void SetupLauncher::becomeIdle()
{
    m_busy = false;
    m_hooks.setButtonsEnabled(true);
    // Started even when nothing was installed. The ticks then have no effect and go on until the
    // next press on Install or the window's closing.
    Timer_end->start();
}

void SetupLauncher::startDriverStep()
{
    m_hooks.setDriverNoteShown(true);
    m_countdown = kCountdownSeconds;
    // The label stays blank for the first second; the first tick takes 48 down to 47 and shows
    // 00:00:47.
    m_hooks.setCountdown(QString());
    Timer_proc->start();
    const QString driver = m_medium.driver;
    auto *processes = &m_processes;
    std::weak_ptr<bool> alive = m_alive;
    // Shared by both functions, because the work ends before the completion reads the code. The
    // value is -1 unless the program started and ended without a crash.
    auto exitCode = std::make_shared<int>(-1);
    m_runOffThread(
        [processes, driver, exitCode] {
            const platform::IProcesses::RunResult r =
                processes->runAndWait(driver, {QStringLiteral("/s")}, QFileInfo(driver).absolutePath(), true);
            *exitCode = r.started && !r.crashed ? r.exitCode : -1;
        },
        [this, alive, exitCode] {
            if (alive.expired())
                return;
            m_hooks.setDriverNoteShown(false);
            Timer_proc->stop();
            becomeIdle();
            // Rules changed after the check above, refused by the step.
            if (*exitCode == platform::kDeviceAccessRulesRefused && m_hooks.rulesRefused)
                m_hooks.rulesRefused();
        });
}

// Stops at zero: after 48 ticks the label stays at 00:00:00 while a slower step is still running.
void SetupLauncher::procTick()
{
    // An estimate only: the step ends when the program ends.
    m_countdown = qMax(0, m_countdown - 1);
    m_hooks.setCountdown(countdownText(m_countdown));
}

// Closes the window a second or more after the launcher became idle, and depends only on the
// application being installed, not on how the device-access step ended.
void SetupLauncher::endTick()
{
    if (!m_busy && m_installed) {
        Timer_end->stop();
        m_hooks.closeWindow();
    }
}

// Keeps a later tick from asking to close a window that is already closing. Work still running is
// not stopped.
void SetupLauncher::closing() { Timer_end->stop(); }

} // namespace tl::setup
