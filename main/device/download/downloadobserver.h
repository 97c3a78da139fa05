#pragma once

#include <tl/datetime.h>

#include <QString>

namespace tl::download {

// One row of the record list (ListView1): the caption is empty, then these.
struct RecordListRow {
    int recordNo = 0;
    QString startText;
    QString endText;
    QString modeText;
    QString speedText;
    bool dateValid = true;
};

// Where the link to the device stands, as the windows show it.
enum class LinkState {
    Searching, // looking for the device; what it offers is not known yet
    Working,   // a request the user started runs (busy cursor, record
               // buttons off)
    Ready,     // the device waits for the user (normal cursor, record
               // buttons on)
    Failed,    // the last request gave up or was refused; a message follows
};

// What a device offers beyond reading records.
enum class DeviceFeature {
    Clock, // reading and setting its clock
    Erase, // erasing its memory
};

// An answer about the device clock.
struct ClockEvent {
    enum class Kind {
        Read,    // the clock was read: `time` and `text`
        Set,     // date and time were set
        Refused, // a setting was refused
    };
    Kind kind = Kind::Read;
    TDateTime time = 0;
    QString text;
};

// What a download engine reports to the windows that host it: events of
// the device and its records, which the windows map to buttons, cursors and
// panels. Every call comes on the engine's thread and never from inside a
// parse: a window may show a modal box from any of them.
class DownloadObserver
{
public:
    virtual ~DownloadObserver() = default;

    virtual void linkStateChanged(LinkState state) { Q_UNUSED(state); }
    // A device answered the first connect of the run.
    virtual void deviceAnswered() { }
    // The port search selected entry `index` of the sorted port list.
    virtual void searchPortSelected(int index) { Q_UNUSED(index); }
    // A serial port answered (its ConnInfo_tmp row gets StartTi, Connected,
    // nBaud) / reported its record count (EndTi, Connected, RecCount).
    virtual void portAnswered(int port, qint32 baud, TDateTime at)
    {
        Q_UNUSED(port);
        Q_UNUSED(baud);
        Q_UNUSED(at);
    }
    virtual void portCounted(int port, int count, TDateTime at)
    {
        Q_UNUSED(port);
        Q_UNUSED(count);
        Q_UNUSED(at);
    }
    // Whether the device offers a feature, known once it answered the probe
    // (or did not).
    virtual void featureProbed(DeviceFeature feature, bool offered)
    {
        Q_UNUSED(feature);
        Q_UNUSED(offered);
    }

    // Header listing: progress, one row per accepted header, and its end.
    virtual void headerProgress(int position, int maximum)
    {
        Q_UNUSED(position);
        Q_UNUSED(maximum);
    }
    virtual void recordListed(const RecordListRow &row) { Q_UNUSED(row); }
    virtual void listingFinished() { }
    // The device holds no records; a second later the no-data panel is due.
    virtual void noRecords() { }
    virtual void noDataPanelDue() { }

    virtual void clockAnswered(const ClockEvent &answer) { Q_UNUSED(answer); }
    // The device memory was erased (the record list empties).
    virtual void deviceErased() { }

    // Record `recordNo` was read into its slot (position of maximum
    // records to read); the read ends with readFinished, or with
    // closeRequested when it gave up.
    virtual void recordRead(int recordNo, int position, int maximum)
    {
        Q_UNUSED(recordNo);
        Q_UNUSED(position);
        Q_UNUSED(maximum);
    }
    virtual void readFinished(bool ok) { Q_UNUSED(ok); }
    virtual void closeRequested() { }

    // An information box, caption and text.
    virtual void message(const QString &text, const QString &caption)
    {
        Q_UNUSED(text);
        Q_UNUSED(caption);
    }
};

// The texts the engine shows, from the language file.
struct DownloadTexts {
    QString sysInfo;
    QString comErr;
    QString noData;
    QString failConn;
    QString strSec = QStringLiteral("sec");
    QString lblDelOk;   // [Form_Download] lblDelOk
    QString lblTimeSet; // [Form_Download] lblTimeSet
    // Shown once when the device reports more records than the slots hold;
    // "%1" is the reported count.
    QString recordLimit = QStringLiteral("The device reports %1 records; only the first 3000 can be read.");
    QString ModeNames[3];
    QString FormatDate = QStringLiteral("yyyy/MM/dd");
};

} // namespace tl::download
