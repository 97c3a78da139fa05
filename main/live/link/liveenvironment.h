#pragma once

#include "live/link/liveobserver.h"
#include "live/porthunt/porthunt.h"

#include <tl/platform/bytestream.h>
#include <tl/platform/porttester.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>

namespace tl::live {

// What the link needs from its surroundings.
// The port is ComPort_real.
struct LiveEnvironment : PortHuntEnvironment {
    // The program folder: dev.ini and BTD.ini.
    QString appDir;
    // The computer's clock, for SetDeviceClock.
    std::function<QDateTime()> now;
    LiveObserver *observer = nullptr;
    // Run at the start of every hunt step while the link is active: the
    // connection window, while it is open, merges the worker's reports first.
    std::function<void()> beforeHuntStep;
};

// The link variables of the single-device live view, as the hunt, the
// open-wait and the watchdog share them.
struct LiveLinkVars {
    QString btName;
    int btComm = 0;
    QString addr; // addr_str
    bool bt40 = false;
    int portOpen = 0;
    qint32 baudOpen = 0;
    QString addrOpen;
    QString nameOpen;
    PortCursor cursor;
    bool tryFlag = false;
    int thCnt = 0; // 0 idle, 1 testing, -1 opened, -2 failed
    int fcnt = 0;
    bool scanReplySeen = false;
    bool comOpen = false;
    bool windowActive = false;
    bool streamingEnabled = false;
    int noFrameCount = 0;
    int statusReportCount = 0;
    QStringList acceptedNames;
    qint32 baud = 115200; // the port's current baud
    int portNumber = 0;   // the port's current number
};

} // namespace tl::live
