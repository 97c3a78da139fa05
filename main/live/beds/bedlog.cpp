/*
 * Defines the beds' log category, which passes warnings and worse by default.
 */
#include "live/beds/bedlog.h"

namespace tl::live {

Q_LOGGING_CATEGORY(lcBeds, "tessaloom.beds", QtWarningMsg)

} // namespace tl::live
