/*
 * Wraps the analysis in a C interface and checks the record's byte layout at compile time.
 */
#include "hrv.h"
#include "hrvanalysis.h"
#include "numeric_internal.h"

#include <cstddef>

static_assert(sizeof(THrvParameter) == 44);
static_assert(offsetof(THrvParameter, LF_HF) == 36);
static_assert(offsetof(THrvParameter, Version) == 40);

extern "C" {

int32_t HRV(const char *path, THrvParameter *out)
{
    THrvParameter r = {};
    r.Version = 1000;
    const int32_t code = tl::hrv::analyse(path, r);
    // Copied out whatever the code, so a caller also gets a defined record after an early failure.
    HRV_Parameter_Output(&r, out);
    return code;
}

void HRV_Parameter_Output(const THrvParameter *src, THrvParameter *dst) { *dst = *src; }

int calculate_avg_rr(const int *v, int n, int fs)
{
    return tl::numeric::calculateAvgRr(v, n, fs, tl::numeric::AvgRrVariant::Hrv);
}

} // extern "C"
