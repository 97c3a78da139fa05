#pragma once

#include <QLoggingCategory>

namespace tl::live {

// "tessaloom.beds": each bed's connection steps, tests, opens, scan
// reports, identification and link losses at info level; bytes at debug
// level. Off unless enabled through QT_LOGGING_RULES.
Q_DECLARE_LOGGING_CATEGORY(lcBeds)

} // namespace tl::live
