#pragma once

#include "live/btconn/btdevicelist.h"
#include "live/btconn/connhunt.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace tl::core {
struct AppGlobals;
}
namespace tl::db {
class Database;
}
namespace tl::platform {
class IMessages;
class IPeers;
class IProcesses;
} // namespace tl::platform

namespace tl::live {

class WirelessListModel;

// The Bluetooth connection window: the wireless worker's devices and those
// its own port hunt finds, the names the user accepts, and Receive (the
// patient choice, then the live window) or Upload (the device selection)
// for the chosen device.
class TfrmBT_n : public QDialog
{
public:
    struct Services {
        platform::IMessages &messages;
        platform::IPeers &peers;
        platform::IProcesses &processes;
        ConnHuntEnv hunt;
    };
    TfrmBT_n(core::AppGlobals &g, Services services, QWidget *parent = nullptr);
    ~TfrmBT_n() override;

    // The data module comes after this window: the list gets its database here.
    void setDatabase(db::Database &db);

    // Set by the program.
    std::function<void()> showPatientChoice;
    std::function<void()> showDownloadSelect; // with its wireless box ticked

    // The live window's hook while this window is shown.
    BtDeviceList *deviceList() { return m_list.get(); }

    QGroupBox *gbox_Dev = nullptr;
    QTableWidget *ListV_dev = nullptr;
    QCheckBox *chkSelectAll = nullptr;
    QTableView *DBGrid_LsBT = nullptr;
    QPushButton *Sbtn_Scan = nullptr;
    QPushButton *Sbtn_StopScan = nullptr;
    QPushButton *SBtn_refresh = nullptr;
    QPushButton *SBtn_receive = nullptr;
    QPushButton *SBtn_upload = nullptr;
    QPushButton *Sbtn_CloseBtAll = nullptr;
    QPushButton *SBtn_exit = nullptr;
    QLabel *lblScan = nullptr; // hidden: the progress text's head
    QLabel *lblStartCnt = nullptr;
    QLabel *lblNothingFound = nullptr; // a search found nothing: what to check
    QLabel *lblID = nullptr;           // hidden diagnostics
    QLabel *lblVer = nullptr;          // hidden diagnostics
    QComboBox *cboCom = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    // Esc and Exit: only after the user confirms.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Sbtn_ScanClick();
    void Sbtn_StopScanClick();
    void SBtn_refreshClick();
    void SBtn_receiveClick();
    void SBtn_uploadClick();
    void Sbtn_CloseBtAllClick();
    void refreshTimer();
    void reloadGrid();
    void updateUploadState();
    void fillNameList();
    void log(const QString &line);
    bool askToClose();
    void shutDown();
    std::optional<db::WirelessListRow> currentRow() const;

    core::AppGlobals &m_g;
    Services m_services;
    std::unique_ptr<BtDeviceList> m_list;
    std::unique_ptr<ConnHunt> m_hunt;
    WirelessListModel *m_model = nullptr;
    std::unique_ptr<platform::ITimer> m_refresh;
    std::unique_ptr<platform::StepQueue> m_steps;
    bool m_shutDownDone = false;
    bool m_rowUpdateBusy = false;
    bool m_closing = false;
};

} // namespace tl::live
