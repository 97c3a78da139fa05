#pragma once

// Files the device-selection window writes in the program folder: the
// download and port-test logs and the Bluetooth server's settings.

#include <QString>

namespace tl::select {

// The log to write anew: <appDir>/temp/<name><n>.txt with n the first of
// 0..3 that does not exist, or, with all four there, 3 after 1 was copied
// over 0, 2 over 1 and 3 over 2. name: "DL" (download) or "DLtest" (port
// test).
QString nextLogFile(const QString &appDir, const QString &name);

// Before starting the Bluetooth server for the wireless oximeter:
// BTD_Oxi.ini copied over BTD.ini when present, then [BDT] SPP = 0 and
// DevName = TZ-87E written. Returns the program to start (the server copied
// to Tavrosk_tmp), or empty when the server is not in the program folder.
QString prepareBluetoothServer(const QString &appDir);

// The search gives up after 8 ticks of two seconds, but only once the port
// search has made at least one full pass.
class SearchTimeout
{
public:
    // Counts a tick; true when the search has timed out.
    bool tick(int searchRounds)
    {
        ++m_ticks;
        return m_ticks >= kTicks && searchRounds > 0;
    }
    int ticks() const { return m_ticks; }
    void reset() { m_ticks = 0; }

    static constexpr int kTicks = 8;

private:
    int m_ticks = 0;
};

} // namespace tl::select
