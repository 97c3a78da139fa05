#pragma once

// The dialogs and messages around the record export and import of the
// review window's record page: which file, whether to replace it, and what
// the user is told. The window only refreshes itself afterwards.

#include "review/recordio/recordio.h"

#include <optional>

namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IFileDialogs;
class IMessages;
} // namespace tl::platform

namespace tl::recordio {

// The import texts of the program's language ([Var_def]); a patient folder
// that cannot be created is told with tempCreateFail.
ImportTexts importTexts(const core::AppGlobals &g);

enum class ExportOutcome { NoRecordFile, Cancelled, NotReplaced, Written, Refused };

// Asks for the CSV name (filter "*.csv|*.CSV", proposing proposedName.csv
// when a name is given), strips any
// ".csv" endings and adds one, asks before replacing an existing file
// (name + ".csv " + fExistRep, caption sysWarn) and writes the record's CSV.
// A missing record file or a refused replacement ends without a message; a
// record that cannot be read or written gives fileErr (caption sysWarn).
ExportOutcome ExportRecordCsv(const QString &recordPath, const CsvHeader &header, const core::AppGlobals &g,
                              platform::IFileDialogs &files, platform::IMessages &messages,
                              const QString &proposedName = {});

// Asks for a CSV or ASC file and stores it as the patient's next record
// through the program's record buffer, telling the outcome (dataAdded,
// the duplicate text or fileErr). The new record's CureNo when one was
// stored.
std::optional<int> ImportRecordFile(db::Database &db, const RecordPatient &patient, core::AppGlobals &g,
                                    platform::IFileDialogs &files, platform::IMessages &messages);

} // namespace tl::recordio
