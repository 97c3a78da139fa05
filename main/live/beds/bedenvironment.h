#pragma once

#include "live/beds/bedobserver.h"
#include "live/beds/bedregistry.h"
#include "live/porthunt/porthunt.h"

#include <core/database/database.h>

#include <tl/platform/bytestream.h>
#include <tl/platform/porttester.h>
#include <tl/platform/scheduler.h>
#include <tl/platform/serialports.h>

#include <QDateTime>
#include <QList>

#include <functional>

namespace tl::live {

// What one bed's link needs from its surroundings. Seven beds share the
// scheduler, the tester, the registry and the database; each has its own
// port and observer.
// The port is ApdComPort1.
struct BedEnvironment : PortHuntEnvironment {
    int bedNo = 1;
    QString appDir; // the program folder; the bed folder is temp/BT<bedNo>
    BedRegistry *registry = nullptr;
    db::Database *database = nullptr;
    // The computer's clock (SetDeviceClock, EndTi).
    std::function<QDateTime()> now;
    // ConnectDesc of a connected BT_tmp row ([Var_def] stYes).
    QString connectedText = QStringLiteral("Y");
    // The bed's record (kept by the display side): its sample count, and
    // storing and emptying it.
    std::function<int()> recordSamples;
    std::function<void()> saveRecord;
    std::function<void()> resetRecord;
    // MergeBedWorkerReports, run after a connection is recorded.
    std::function<void()> mergeWorkerReports;
    BedObserver *observer = nullptr;
};

} // namespace tl::live
