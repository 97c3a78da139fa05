#pragma once

#include <QString>

namespace tl::workers {

// How the test-open of a new serial link's port went. A port another
// program holds open (busy) is there, so it counts as usable.
enum class PortTest { Opened, Busy, Failed };

inline bool portUsable(PortTest test) { return test != PortTest::Failed; }

// Opens the port at 115,200 baud and closes it again; an empty path fails.
PortTest testOpenPort(const QString &devicePath);

} // namespace tl::workers
