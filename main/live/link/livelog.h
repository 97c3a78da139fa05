#pragma once

#include <QLoggingCategory>

namespace tl::live {

// "tessaloom.live": the hunt, tests, opens, identification and link losses
// at info level; every byte sent and received (hex) at debug level. Off
// unless enabled through QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcLive)

} // namespace tl::live
