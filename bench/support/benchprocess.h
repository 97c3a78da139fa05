#pragma once

// The benchmark program itself: its Qt application and its CPU time.

class QCoreApplication;

namespace tl::bench {

// The one QCoreApplication of a benchmark without windows, made on first use
// with `name` as the program's name.
QCoreApplication &coreApplication(const char *name);

// CPU time of this process so far, all threads, in seconds.
double cpuSeconds();

} // namespace tl::bench
