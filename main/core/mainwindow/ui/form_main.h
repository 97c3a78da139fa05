#pragma once

#include "core/mainwindow/mainactions.h"

#include <QMainWindow>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class QLabel;

namespace tl::platform {
class IDocumentOpener;
class IMessages;
class IPeers;
class IProcesses;
} // namespace tl::platform

namespace tl::core {

struct AppGlobals;
class ClickLabel;

struct MainWindowServices {
    platform::IMessages &messages;
    platform::IPeers &peers;
    platform::IDocumentOpener &documents;
    platform::IProcesses &processes;
};

// What the buttons and menu items open. The program's entry fills these as
// it creates the other windows; an empty entry makes its button do nothing.
struct MainWindowLinks {
    std::function<void()> showPatient, showDownload, showWireless, showMultiBed, showReview, showHidSetup, showEventSet,
        showSysSet, showAbout, checkUpdate;
    // The patient register's grid hint: on while it serves as a picker.
    std::function<void(bool)> setPatientPickerHint;
    // Closes the database during the shutdown.
    std::function<void()> closeDatabase;
    // Whether the USB-serial driver is installed (asks a second question).
    std::function<bool()> usbDriverInstalled;
};

// The home screen: ten picture buttons in two rows, the help menu, and the
// start-up file work when it is first shown. Closing it ends the program.
class TForm_Main : public QMainWindow
{
    Q_OBJECT
public:
    TForm_Main(AppGlobals &g, MainWindowServices services, QWidget *parent = nullptr);
    ~TForm_Main() override;

    void setLinks(MainWindowLinks links) { m_links = std::move(links); }
    // Applies LoadMainFormTexts' result (also after a language change).
    void applyMainFormTexts(const MainFormTexts &texts);

    // Handlers, named after their control and event.
    void FormShow();
    void FormResize();
    bool FormCloseQuery();
    void SBtn_PatientClick();
    void SBtn_DownloadClick();
    void SBtn_WirelessClick();
    void SBtn_mWirelessClick();
    void SBtn_ReviewClick();
    void SBtn_HidSetupClick();
    void SBtn_EventSetClick();
    void SBtn_SysSetClick();
    void SBtn_HelpClick();
    void SBtn_ExitClick();
    void mnu_manualClick();
    void mnu_USBdrvClick();
    // Ends the program at once, without the exit question and the worker
    // stop of the normal close (an agreed update).
    void endWithoutExitQuestion();

    QWidget *Panel_m = nullptr;
    std::array<QToolButton *, 10> buttons{};
    std::array<ClickLabel *, 10> labels{};
    QMenu *PMnu_about = nullptr;
    QAction *mnu_update = nullptr;
    QAction *mnu_manual = nullptr;
    QAction *mnu_USBdrv = nullptr;
    QAction *mnu_about = nullptr;
    QLabel *lblVersion = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildButtons();
    void guard(const std::function<void()> &handler);
    // Runs the link; a window this build does not have yet says so.
    void call(const std::function<void()> &f);

    AppGlobals &m_g;
    MainWindowServices m_services;
    MainWindowLinks m_links;
    bool m_shown = false;
    bool m_closing = false;
};

} // namespace tl::core
