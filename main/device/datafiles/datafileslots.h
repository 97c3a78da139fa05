#pragma once

// Hands what a data-file reader found to the download engine's record
// slots. Kept apart from the readers so
// the readers stay free of the engine.

#include "device/datafiles/datafiles.h"
#include "device/download/recordslots.h"
#include "device/downloadlists/downloadselection.h"
#include "device/save/savedownloads.h"

namespace tl::db {
class Database;
}

namespace tl::datafiles {

// Record i of `contents` into slot i (i = 1..), with RecordByteCounts[i] :=
// B. Returns the record count (DeviceRecordCount). Slots are reused as they
// are, like the download window always did: only the first count are
// listed, and every field a save reads is written here.
int fillRecordSlots(const DataFileContents &contents, download::RecordSlots &recordSlots);

// Download_tmp := the file's device identifiers with their counts, none
// selected (one transaction; the old rows go).
void storeDeviceIds(db::Database &db, const DataFileContents &contents);
// SyncIdSelection's sel_flag of each Download_tmp row, by identifier.
void storeSelFlags(db::Database &db, const QStringList &ids, const QList<bool> &selFlags);

// The ticked entries of an RM-44.DAT for SaveRm44Records: continuous records
// as their slot numbers (the list row + 1) with their device; spot checks
// and temperatures as read.
save::Rm44Selection rm44Selection(const DataFileContents &contents, const downloadlists::DownloadSelection &ticks);

} // namespace tl::datafiles
