#pragma once

// This process's memory as the kernel counts it, for the benchmarks' peak
// figures.

namespace tl::bench {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when unreadable.
long statusKb(const char *field);
// The peak resident size since the start or the last resetPeak(), in kB.
inline long peakKb() { return statusKb("VmHWM"); }
inline long residentKb() { return statusKb("VmRSS"); }

// Starts a new peak: memory freed by an earlier benchmark or repetition goes
// back to the system first (else the next one reuses it unseen and its growth
// reads 0), then the kernel resets VmHWM to the current resident size.
void resetPeak();

} // namespace tl::bench
