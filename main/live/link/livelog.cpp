/*
 * Defines the live link's logging category; messages below warning level are off by default.
 */
#include "live/link/livelog.h"

namespace tl::live {

Q_LOGGING_CATEGORY(lcLive, "tessaloom.live", QtWarningMsg)

} // namespace tl::live
