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

enum class DownloadButton {
    Save,   // Btn_Arrow
    Clock,  // BitBtn_time
    Delete, // BitBtn_deldev
};

// What a download engine reports to the windows that host it. Every call
// comes on the engine's thread and never from inside a parse: a window may
// show a modal box from any of them.
class DownloadObserver
{
public:
    virtual ~DownloadObserver() = default;

    // A device answered the first connect of the run: the device-type
    // window stops its search display.
    virtual void deviceAnswered() {}
    // The port search selected entry `index` of the sorted port list.
    virtual void searchPortSelected(int index) { Q_UNUSED(index); }
    // A serial port answered (its ConnInfo_tmp row gets StartTi, Connected,
    // nBaud) / reported its record count (EndTi, Connected, RecCount).
    virtual void portAnswered(int port, qint32 baud, TDateTime at) { Q_UNUSED(port); Q_UNUSED(baud); Q_UNUSED(at); }
    virtual void portCounted(int port, int count, TDateTime at) { Q_UNUSED(port); Q_UNUSED(count); Q_UNUSED(at); }

    // Header listing: progress bar PBar_DQ, one row per accepted header, and
    // the end of the listing (list, patient grid and save button shown).
    virtual void headerProgress(int position, int maximum) { Q_UNUSED(position); Q_UNUSED(maximum); }
    virtual void recordListed(const RecordListRow &row) { Q_UNUSED(row); }
    virtual void listingFinished() {}
    // The device holds no records: hide the progress panel; later the
    // no-data panel.
    virtual void noRecords() {}
    virtual void noDataPanelShown() {}

    virtual void buttonEnabled(DownloadButton button, bool enabled) { Q_UNUSED(button); Q_UNUSED(enabled); }
    virtual void buttonVisible(DownloadButton button, bool visible) { Q_UNUSED(button); Q_UNUSED(visible); }
    // The device clock read from the device, with its text.
    virtual void deviceClockShown(TDateTime time, const QString &text) { Q_UNUSED(time); Q_UNUSED(text); }
    // The device clock was set (the time panel hides).
    virtual void clockSet() {}
    // The device memory was erased (the record list empties).
    virtual void deviceErased() {}

    // Reading the ticked records (the hint window's progress); finished
    // when the last record arrived or the read failed.
    virtual void readProgress(int position, int maximum) { Q_UNUSED(position); Q_UNUSED(maximum); }
    virtual void readFinished(bool ok) { Q_UNUSED(ok); }
    // The download window closes (the data read gave up).
    virtual void closeRequested() {}

    virtual void busyCursor(bool busy) { Q_UNUSED(busy); }
    // An information box, caption and text.
    virtual void message(const QString &text, const QString &caption) { Q_UNUSED(text); Q_UNUSED(caption); }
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
