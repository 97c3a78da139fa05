#pragma once

// Form_Select: finds the device, then hands over to the download window.
// Automatic search looks every two seconds for a device volume (and lets
// the serial and HID search run beside it); the manual pick takes any
// folder and data file.

#include "device/select/linksearch.h"
#include "device/select/porttest.h"
#include "device/select/selectfiles.h"
#include "device/select/volumematch.h"

#include <QDialog>
#include <QFile>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSqlQueryModel;
class QTableView;
class QToolButton;
class QProgressBar;
class QPushButton;
class QTreeView;
class QFileSystemModel;
class QWidget;

namespace tl::platform {
class IMessages;
class IPeers;
class IProcesses;
class IRemovableVolumes;
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::core {
struct AppGlobals;
}

namespace tl::select {

class TForm_Select : public QDialog
{
public:
    TForm_Select(core::AppGlobals &g, platform::IRemovableVolumes &volumes, platform::IScheduler &scheduler,
                 platform::IMessages &messages, platform::IProcesses &processes, ILinkSearch &search,
                 QWidget *parent = nullptr);
    ~TForm_Select() override;

    // Opens the download window (modal) with what was found.
    std::function<void(const SelectOutcome &)> showDownload;
    // The other programs' windows (the Bluetooth server's "Wireless Device").
    void setPeers(platform::IPeers *peers) { m_peers = peers; }
    // Ends a respiration pass of an earlier import that still works in
    // temp/KV-71 and waits for it; called before that folder is emptied.
    std::function<void()> stopRespirationPass;
    // The port test panel: the program's serial port and the database of
    // ConnInfo_tmp (the window fills in what it shows). Without it the
    // panel's test button stays disabled.
    void setPortTest(PortTestEnvironment env);
    // SBtnSelect: the link starts on a port that answered the test, then
    // the download window opens.
    std::function<void(int port, qint32 baud)> startOnKnownPort;

    void FormShow();
    void ChkAutoClick();
    void SBtnOkClick();
    void SBtnCancelClick();
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void SBtnComTestClick();
    void SBtnTestClick();
    void SBtnSelectClick();
    void DS_comDataChange();

    QCheckBox *ChkAuto = nullptr;
    QCheckBox *chkWireless = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblTime = nullptr;
    QLabel *lblInfo = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *SBtnOk = nullptr;
    QPushButton *SBtnCancel = nullptr;
    QWidget *Panel_file = nullptr;
    QTreeView *rstDir = nullptr;
    QListWidget *SListFile = nullptr;
    QToolButton *Image1 = nullptr;
    QWidget *Panel_bottom = nullptr;
    QTableView *DBGrid_com = nullptr;
    QPushButton *SBtnTest = nullptr;
    QPushButton *SBtnSelect = nullptr;
    QLineEdit *edtCnt = nullptr;
    QLabel *lblState = nullptr;
    QLabel *lblConnCnt = nullptr;
    QLabel *lblConnCntV = nullptr;

    platform::ITimer &timer1() { return *m_timer1; }
    platform::ITimer &timer2() { return *m_timer2; }
    platform::ITimer &timer3() { return *m_timer3; }
    const SelectOutcome &outcome() const { return m_outcome; }
    PortTestRun *portTest() const { return m_portTest.get(); }
    // Picks a folder for the manual pick (as a click in the folder tree).
    void pickFolder(const QString &folder);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void FormClose();
    void refreshPorts();
    void log(const QString &line);
    void stopAll();
    void fileFound(const DeviceVolume &volume);
    void handOver(bool fileMode);
    QString stamp() const;
    QString text(const char *section, const char *key) const;

    core::AppGlobals &m_g;
    platform::IRemovableVolumes &m_volumes;
    platform::IMessages &m_messages;
    platform::IProcesses &m_processes;
    ILinkSearch &m_search;
    platform::IPeers *m_peers = nullptr;
    std::unique_ptr<platform::ITimer> m_timer1;
    std::unique_ptr<platform::ITimer> m_timer2;
    std::unique_ptr<platform::ITimer> m_timer3;
    QFileSystemModel *m_folders = nullptr;
    QString m_pickedFolder;
    bool m_filePicked = false;
    bool m_volumeFound = false;
    int m_countdown = 0; // seconds
    SearchTimeout m_timeout;
    SelectOutcome m_outcome;
    QFile m_log;
    bool m_closing = false;
    std::unique_ptr<PortTestRun> m_portTest;
    PortTestEnvironment m_portEnv;
    QSqlQueryModel *m_com = nullptr;
};

} // namespace tl::select
