#pragma once

// The controls of the download window and their layout, as the window's
// designer lays them out: the lists on the left; the patients, the save
// button and the progress on the right; the device clock panel; the
// explanation and the buttons at the bottom; hidden labels that only carry
// texts. The window connects them to its handlers.

#include "device/download/ui/deviceclockpanel.h"
#include "device/download/ui/downloadlistspanel.h"
#include "device/download/ui/downloadpatientgrid.h"
#include "device/download/ui/progresspanel.h"

class QDialog;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tl::platform {
class IScheduler;
}

namespace tl::downloadmodes {
class LinkModeController;
}

namespace tl::downloadui {

class DownloadWindowControls
{
public:
    // Builds the controls on `window`; the lists run their handlers through
    // `guard`, the clock panel asks the device through `link`.
    void setupControls(QDialog *window, platform::IScheduler &scheduler, downloadmodes::LinkModeController &link,
                       DownloadListsPanel::Guard guard);

    QPushButton *BitBtn_time = nullptr;
    QPushButton *BitBtn_deldev = nullptr;
    QPushButton *BitBtn_file = nullptr;
    QPushButton *BitBtn_quit = nullptr;
    QPushButton *Btn_Arrow = nullptr;
    QGroupBox *GBox_explain = nullptr;
    QLabel *Lab_explain = nullptr;
    QLabel *lblHint = nullptr;
    QLabel *Lab_userlist = nullptr;
    DownloadPatientGrid *DBGrid_Pati = nullptr;
    ProgressPanel *Panel_TS = nullptr;
    QLabel *lblPanel_ts = nullptr;
    QProgressBar *PBar_DQ = nullptr;
    QPushButton *SBtn_respStop = nullptr;
    QPushButton *SBtn_respStart = nullptr;
    QLabel *lblState = nullptr;               // the pass: nights asked for - done
    QLabel *lblDuration = nullptr;            // the pass: started - now
    DeviceClockPanel *GBox_setTime = nullptr; // its date, time, Ok and Cancel
    // Hidden labels that only carry texts.
    QLabel *lblPanel_ts1 = nullptr;
    QLabel *lblPanel_ts2 = nullptr;
    QLabel *lblPanel_ts3 = nullptr;
    QLabel *lblPanel_ts10 = nullptr;
    QLabel *lblDelDev = nullptr;
    QLabel *lblDelOk = nullptr;
    QLabel *lblFailWrite = nullptr;
    QLabel *lblTimeSet = nullptr;
    QLabel *lblDataExist = nullptr;

    // The device, type and entry lists with their ticks.
    DownloadListsPanel *listsPanel = nullptr;
};

} // namespace tl::downloadui
