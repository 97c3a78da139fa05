#pragma once

// The benchmark program itself: its Qt application and its CPU time.

class QCoreApplication;

namespace tl::bench {

// The one QCoreApplication of a benchmark without windows, made on first use
// with `name` as the program's name.
QCoreApplication &coreApplication(const char *name);

// CPU time of this process so far, all threads, in seconds.
double cpuSeconds();

// What this process (all threads) and its waited-for children have used so
// far, as getrusage counts it: CPU time (user + system) in ms, and fresh
// pages (minor faults: pages the kernel had to find and clear or map).
struct Usage {
    double selfCpuMs = 0;
    double childCpuMs = 0;
    long selfFreshPages = 0;
    long childFreshPages = 0;

    Usage operator-(const Usage &earlier) const
    {
        return {selfCpuMs - earlier.selfCpuMs, childCpuMs - earlier.childCpuMs, selfFreshPages - earlier.selfFreshPages,
                childFreshPages - earlier.childFreshPages};
    }
    Usage &operator+=(const Usage &more)
    {
        selfCpuMs += more.selfCpuMs;
        childCpuMs += more.childCpuMs;
        selfFreshPages += more.selfFreshPages;
        childFreshPages += more.childFreshPages;
        return *this;
    }
};
Usage usage();
// CPU time (user + system) of the waited-for children so far, in ms.
inline double childCpuMs() { return usage().childCpuMs; }

} // namespace tl::bench
