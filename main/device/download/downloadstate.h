#pragma once

#include <tl/datetime.h>

#include <QtGlobal>

#include <cstdint>

namespace tl::download {

// What the parser waits for.
enum DownloadStateCode : int {
    StateIdle = 0,
    StateConnect = 1,
    StateRecordCount = 2,
    StateRecordHeader = 3,
    StateRecordData = 4,
    StateAskDelete = 5,
    StateDeleteAll = 6,
    StateSetDate = 7,
    StateSetTime = 8,
    StateReadClock = 9,
};

// State of one download run, shared with the device-type window and reset
// by it at the start of a run.
struct DownloadRunState {
    int DownloadState = StateIdle;
    bool AwaitingReply = false;
    int ReplyTicks = 0;
    // Records listed from the device: its count, at most RecordSlots::kCount.
    int DeviceRecordCount = 0;
    // What the device reported, which may exceed the slots.
    int ReportedRecordCount = 0;
    uint16_t CurrentRecordNo = 0;
    bool HeadersComplete = false;
    bool ClockChecked = false;
    bool DeleteChecked = false;
    bool DeviceHasClock = false;
    bool DeviceAllowsDelete = false;
    bool NoDataShown = false;
    bool RecordLimitShown = false;
    TDateTime DeviceClockTime = 0;
    int SampleWidth = 2;
    bool LinkError = false;
    // Position in the list of records to read; kept apart from the byte
    // counts.
    int ReadCursor = 0;
};

// State of the device search over the serial ports and the bridge.
struct PortSearchState {
    static constexpr int TriesPerSetting = 1;

    int SearchPort = 0;      // n of COMn being tried
    int SearchPortIndex = 0; // index in the sorted port list, counting down
    int SearchBaudStep = 1;  // 1 = 38400, 2 = 115200, 3 = 19200, 4 = skip
    int SearchTries = 0;
    int SearchTicks = 0;
    int SearchRounds = 0;
    int DevIniPort = 0;
    int ConnectedPort = -1;
    qint32 ConnectedBaud = 0; // 0 = keep the port's baud
    bool DeviceAnswered = false;
    bool HidLinkActive = false;
    bool SearchBusy = false;
    bool DeleteAllRequested = false;
    bool downFileMode = false;
};

// The timers of a download run, by their window names.
struct DownloadTimers {
    enum TimerId {
        Timer_Search,
        Timer_chkTime,
        Timer_chkDel,
        Timer_RcdCount,
        Timer_RT,
        Timer_ReadData,
        Timer_readPrc,
        Timer_del,
        Timer_Delfd,
        Timer_setDate,
        Timer_setTime,
        Timer_time,
        Timer_viTime,
        Timer_viDel,
        Timer_noDataVi,
        TimerCount
    };
};

// Baud of a search step; 0 for the skip step.
qint32 searchBaud(int step);

} // namespace tl::download
