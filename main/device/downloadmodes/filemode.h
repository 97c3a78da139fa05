#pragma once

// The download window's file mode without widgets: the data file of a
// device volume (OXIMETER.DAT, RM-44.DAT) or the sleep screener's listed
// recordings turned into record slots, Download_tmp rows, the reader's trace
// and the rows of the window's lists. The window only shows the rows.

#include "device/datafiles/datafiles.h"
#include "device/download/downloadobserver.h"
#include "device/download/recordslots.h"
#include "device/downloadlists/downloadselection.h"
#include "device/save/savedownloads.h"

#include <QList>
#include <QStringList>

#include <array>

namespace tl::db {
class Database;
}

namespace tl::kv71 {
struct Kv71Recording;
}

namespace tl::downloadmodes {

// What the lists show. Every row's first text is the entry's number (the
// tick box beside it is the window's); the entries keep their device
// identifier for the tick rules.
struct ListingRows {
    std::array<QList<QStringList>, downloadlists::kTypeCount> entries;
    std::array<QStringList, downloadlists::kTypeCount> entryIds;
    QList<QStringList> devices; // the device list, in idOrder
    QList<QStringList> types;   // the record-type list
    QStringList idOrder;        // device identifiers, sorted
    bool multiDevice = false;   // devices and types are shown
    bool sleepScreener = false; // the columns of sleep recordings

    bool empty() const;
};

// The list columns of a continuous entry, after its number.
enum ContinuousColumn { kStart = 1, kEnd, kMode, kInterval, kData, kDevice, kContinuousColumns };

struct FileModeTexts {
    download::DownloadTexts download;
    QString fileErr;
    QString typeTitles[downloadlists::kTypeCount]; // the record-type tabs
    QString stYes;                                 // a sleep recording with its snore channel
};

class FileModeController
{
public:
    struct ReadResult {
        bool loaded = false;  // false: the file could not be read at all
        QStringList messages; // to be shown (caption sysWarn), in order
    };

    // Reads `root` + `datName`: the record slots and the rows; for RM-44.DAT
    // also the Download_tmp rows and the trace "R" (<appDir>/temp/<n>R.txt),
    // which is written even when the reading stops early.
    ReadResult read(const QString &root, const QString &datName, const FileModeTexts &texts, db::Database &db,
                    const QString &appDir);
    // The rows of the sleep screener's recordings, their Download_tmp rows
    // and the trace "R" (each recording's file name and size).
    void listKv71(const QList<kv71::Kv71Recording> &recordings, const QString &workFolder, const FileModeTexts &texts,
                  db::Database &db, const QString &appDir);
    void clear();

    const ListingRows &rows() const { return m_rows; }
    const datafiles::DataFileContents &contents() const { return m_contents; }
    download::RecordSlots &recordSlots() { return m_slots; }
    const download::RecordSlots &recordSlots() const { return m_slots; }
    // The ticked entries of an RM-44.DAT file, for its save.
    save::Rm44Selection rm44Selection(const downloadlists::DownloadSelection &ticks) const;

private:
    void listContents(const QString &datName, const FileModeTexts &texts, db::Database &db);

    datafiles::DataFileContents m_contents;
    download::RecordSlots m_slots;
    ListingRows m_rows;
};

} // namespace tl::downloadmodes
