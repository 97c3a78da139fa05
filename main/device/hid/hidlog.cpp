/*
 * Defines the logging category, with warnings and above enabled by default.
 */
#include "device/hid/hidlog.h"

namespace tl::hid {

Q_LOGGING_CATEGORY(lcHid, "tessaloom.hid", QtWarningMsg)

} // namespace tl::hid
