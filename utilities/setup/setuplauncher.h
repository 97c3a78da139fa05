#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace tl::platform {
class IProcesses;
class IScheduler;
class ISystemLanguage;
class ITimer;
} // namespace tl::platform

namespace tl::setup {

// The launcher's texts in its three languages.
struct SetupTexts {
    QString install, exit, note, busy, driverQuestion;
    // The medium's rules are not the ones it ships: nothing was installed.
    QString rulesRefused;
};
inline const QString kSetupTitle = QStringLiteral("Tessaloom Setup");
inline const QString kDriverCaption = QStringLiteral("PL-2303 USB-to-Serial Driver");
inline const QString kProductName = QStringLiteral("Tessaloom");
// CHS simplified Chinese, CHT traditional Chinese, anything else English.
SetupTexts setupTexts(const platform::ISystemLanguage &language);

// What the medium (the launcher's folder) holds.
struct Medium {
    QString installer; // English/setup, else Ostrabel; empty when neither
    QString driver;    // Fenwerry (the device-access step); empty when absent
};
Medium findMedium(const QString &mediumFolder);
// The medium is the launcher's own folder (links followed), never the
// current folder: a folder holding look-alikes of the installers must not
// get them run, one of them with the administrator's rights.
QString mediumFolderOf(const QString &launcherPath);

// Whether the application is installed: a desktop entry in the folder
// whose Name (in [Desktop Entry]) is exactly the product name.
bool applicationInstalled(const QString &applicationsFolder, const QString &productName = kProductName);
// The user's applications folder ($XDG_DATA_HOME/applications).
QString userApplicationsFolder();

// "hh:mm:ss" of a count of seconds.
QString countdownText(int seconds);

// The launcher without its window. Install runs the application installer
// and then, when the medium has it, the device-access step, each waited for
// away from the window's thread with the buttons disabled; Timer_end closes
// the window once the application is installed and the buttons are back.
class SetupLauncher
{
public:
    static constexpr int kCountdownSeconds = 48;

    using OffThreadRunner = std::function<void(std::function<void()> work, std::function<void()> then)>;
    struct Hooks {
        std::function<void(bool)> setButtonsEnabled;
        // The note bar and the countdown label of the device-access step.
        std::function<void(bool)> setDriverNoteShown;
        std::function<void(const QString &)> setCountdown;
        std::function<bool()> askDriverQuestion; // Yes: true
        std::function<void()> closeWindow;
        // The rules beside the device-access step are not the shipped ones
        // (found before the step, or the step refused them): the window
        // says so. Called once the launcher is idle again.
        std::function<void()> rulesRefused;
    };
    struct Paths {
        QString medium;
        QString applications;
        QString rulesFile;
    };

    SetupLauncher(Paths paths, platform::IProcesses &processes, platform::IScheduler &scheduler,
                  OffThreadRunner runOffThread, Hooks hooks);
    ~SetupLauncher();

    void installClicked();
    // The exit button and the window's close.
    void closing();

    bool installed() const { return m_installed; }
    bool busy() const { return m_busy; }
    int countdown() const { return m_countdown; }

private:
    void afterInstaller();
    void startDriverStep();
    // Idle again: the buttons back and Timer_end running.
    void becomeIdle();
    void procTick();
    void endTick();

    Paths m_paths;
    platform::IProcesses &m_processes;
    OffThreadRunner m_runOffThread;
    Hooks m_hooks;
    Medium m_medium;
    bool m_installed = false;
    bool m_busy = false;
    int m_countdown = kCountdownSeconds;
    std::unique_ptr<platform::ITimer> Timer_proc;
    std::unique_ptr<platform::ITimer> Timer_end;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tl::setup
