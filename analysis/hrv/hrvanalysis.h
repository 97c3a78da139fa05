// The HRV analysis behind the library's exports.
#pragma once

#include "hrv.h"

namespace tl::hrv {

// Fills r (zeroed, Version set) as far as it gets; returns the result code.
int32_t analyse(const char *path, THrvParameter &r);

// TP, VLF, LF, HF and LF/HF from a 4096-bin power spectrum at 4 values per
// second (bin k counted at (k+1)/1024 Hz).
void bandPowers(const double *power, THrvParameter &r);

} // namespace tl::hrv
