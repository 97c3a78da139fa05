#pragma once

#include <QLoggingCategory>

namespace tl::hid {

// "tessaloom.hid": bridge search, link and reader failures at info and
// warning level; every report's bytes (hex) at debug level. Off unless
// enabled through QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcHid)

} // namespace tl::hid
