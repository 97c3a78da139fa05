#pragma once

#include "live/beds/bedobserver.h"
#include "live/porthunt/porthunt.h"

#include <QString>
#include <QStringList>

namespace tl::live {

// The target modes (nBT4_sel).
enum class BedTargetMode {
    AnyAccepted = 0,   // any device of the accepted names
    ChosenClassic = 1, // a classic device chosen from the device list
    ChosenAdapter = 2, // an adapter device chosen from the device list
    LockedClassic = 3, // the classic device the bed is locked to
    LockedAdapter = 4, // the adapter device the bed is locked to
};

// One bed's link variables, shared by its connection step, receive side
// and timers (all on the user-interface thread).
struct BedLinkVars {
    BedLinkState linkState = BedLinkState::Idle;
    bool bedConnected = false;  // BedConnected
    bool stopRequested = false; // StopRequested
    bool linkBusy = false;      // LinkBusy: a connection step is under way
    bool scanTextBusy = false;  // ScanTextBusy
    bool adapterAnswered = false;
    bool scanListMode = false; // ScanListMode
    bool listedGuard = false;  // ListedGuard
    bool streamingEnabled = false;
    BedTargetMode mode = BedTargetMode::AnyAccepted; // nBT4_sel
    bool bt40 = false;                               // BT_40
    int btComm = 0;                                  // BTComm
    QString btName;                                  // BTName
    QString addr;                                    // addr_str
    QString targetAddress;                           // TargetAddress
    QString connectedAddress;                        // ConnectedAddress
    int bedPort = 0;                                 // BedPort
    PortCursor cursor;
    int searchCnt = -1;
    int iniTestCnt = 0; // iniTest_cnt
    int iniTestMax = 3; // iniTest_max
    int tmrThrCnt = 0;  // tmrThr_cnt
    int thrMax = 4;
    int fcnt = 0; // Fcnt
    int noFrameCount = 0;
    int getStaCount = 0;
    int statusReportCount = 0;
    // The port-test slot: 0 idle, 1 testing, -1 opened, -2 failed.
    int thCnt = 0;
    int testPort = 0;
    qint32 testBaud = 0;
    QStringList acceptedNames; // AcceptedNames
    qint32 baud = 115200;      // the port's current baud
    int portNumber = 0;        // the port's current number
    BedIdentity identity;
};

} // namespace tl::live
