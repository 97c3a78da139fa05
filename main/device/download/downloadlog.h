#pragma once

#include <QLoggingCategory>

namespace tl::download {

// "tessaloom.download": requests, resends, give-ups and dropped answers at
// info level; every byte sent and received (hex) at debug level. Off unless
// enabled through QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcDownload)

} // namespace tl::download
