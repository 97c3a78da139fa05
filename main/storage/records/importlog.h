#pragma once

#include <QLoggingCategory>

namespace tl::records {

// Reading record files from devices, volumes and backups. Debug messages
// (file errors, the first bytes of a file read) are off by default; turn
// them on with QT_LOGGING_RULES="tessaloom.import.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcImport)

} // namespace tl::records
