#pragma once

#include <QLoggingCategory>

namespace tl::db {

// The patient database: schema bring-up and failed statements. Debug
// messages (each bring-up step) are off by default; turn them on with
// QT_LOGGING_RULES="tessaloom.database.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

} // namespace tl::db
