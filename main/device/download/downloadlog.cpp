/*
 * Defines the download log category, which passes warnings and above by default.
 */
#include "device/download/downloadlog.h"

namespace tl::download {

Q_LOGGING_CATEGORY(lcDownload, "tessaloom.download", QtWarningMsg)

} // namespace tl::download
