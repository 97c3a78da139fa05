#pragma once

// Hands what a data-file reader found to the download engine's record
// slots. Kept apart from the readers so
// the readers stay free of the engine.

#include "device/datafiles/datafiles.h"
#include "device/download/recordslots.h"

namespace tl::datafiles {

// Record i of `contents` into slot i (i = 1..), with RecordByteCounts[i] :=
// B. Returns the record count (DeviceRecordCount). Slots are reused as they
// are, like the download window always did: only the first count are
// listed, and every field a save reads is written here.
int fillRecordSlots(const DataFileContents &contents, download::RecordSlots &recordSlots);

} // namespace tl::datafiles
