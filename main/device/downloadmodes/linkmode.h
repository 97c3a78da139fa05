#pragma once

// The download window's link mode without widgets: the engine that lists
// and reads the device's records (over a serial port or the HID bridge),
// the read that comes before a save, the device clock and the erasing. The
// window shows what the engine reports and asks this controller what the
// device offers and whether a save is due.

#include "device/download/downloadobserver.h"

#include <tl/datetime.h>

#include <QList>
#include <QStringList>

class QDate;
class QTime;

namespace tl::platform {
class IByteStream;
}

namespace tl::download {
class DownloadEngine;
class RecordSlots;
} // namespace tl::download

namespace tl::downloadmodes {

class LinkModeController
{
public:
    void setLink(download::DownloadEngine *engine, platform::IByteStream *bridge);
    bool linked() const { return m_engine != nullptr; }
    // The records the engine read (valid while linked).
    download::RecordSlots &recordSlots();

    // The list row of a listed record: its number, start, end, mode and
    // interval, and two columns that stay empty for a linked device.
    static QStringList listRow(const download::RecordListRow &row);

    void featureProbed(download::DeviceFeature feature, bool offered);
    bool clockOffered() const { return m_clockOffered; }
    bool eraseOffered() const { return m_eraseOffered; }

    // The ticked records are read from the device first; the save follows
    // when the last has arrived.
    void readForSave(const QList<int> &records);
    bool savePending() const { return m_savePending; }
    // The read has ended: true when its save is to run now.
    bool readEnded(bool ok);
    // A save that waited for a read that failed or was closed is not made.
    void dropPendingSave() { m_savePending = false; }

    void readClock();
    void setClock(const QDate &date, const QTime &time);
    void cancelClock();
    void erase();

    // The engine stopped (it no longer listens to the port it shares) and
    // the bridge closed; a pending save and what the device offered are
    // forgotten.
    void stop();
    void closeBridge();

private:
    download::DownloadEngine *m_engine = nullptr;
    platform::IByteStream *m_bridge = nullptr;
    bool m_savePending = false;
    bool m_clockOffered = false;
    bool m_eraseOffered = false;
};

} // namespace tl::downloadmodes
