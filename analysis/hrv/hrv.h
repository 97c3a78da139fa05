/* Heart-rate-variability library (libHRV.so), linked by the main program at
 * load time from its lan/ folder. Besides HRV and HRV_Parameter_Output it
 * exports the numeric routines of numeric.h and the table LPF_Coef.
 * Not reentrant: calls must not overlap. */
#pragma once

#include "numeric.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Eleven 32-bit fields, offsets 0, 4, .. 40 (44 bytes). */
typedef struct THrvParameter {
    float MeanRR; /* ms */
    float SDNN;   /* ms */
    float RMSSD;  /* ms, successive differences over the count of intervals */
    float SDSD;   /* ms, RMS of each interval minus the mean interval */
    float pNN50;  /* share (0..1) of successive increases over 50 ms */
    float TP;     /* power 0.003..0.4 Hz */
    float VLF;    /* 0.003..0.04 Hz */
    float LF;     /* 0.04..0.15 Hz */
    float HF;     /* 0.15..0.4 Hz */
    float LF_HF;
    int32_t Version; /* always 1000 */
} THrvParameter;

/* The highest sampling rate accepted (samples per second); the work grows
 * with it, and recorders send 1000 at most. */
enum { kHrvMaxRate = 10000 };

enum {
    kHrvOk = 0,
    kHrvUnreadable = 1,      /* file missing, or fs, N or an interval unreadable or out of range
                                (fs 1..kHrvMaxRate) */
    kHrvTooShort = 2,        /* intervals cover less than 290 s */
    kHrvIrregular = 3,       /* no mean interval, or too many intervals outside 0.8..1.2 of it */
    kHrvNoSpline = 4,        /* the interval spline cannot be built */
    kHrvRateNotMultiple4 = 5 /* fs not a multiple of 4: time domain only */
};

/* Reads "fs N interval..." (intervals in samples) from path and fills *out
 * as far as it gets; returns one of the codes above. With code 0 every field
 * is finite: a rhythm without variability gives zero powers and ratio. */
TL_NUMERIC_API int32_t HRV(const char *path, THrvParameter *out);
TL_NUMERIC_API void HRV_Parameter_Output(const THrvParameter *src, THrvParameter *dst);
/* Mean accepted interval in samples, 0 when rejected, 270 for rates above
 * 270 per minute. */
TL_NUMERIC_API int calculate_avg_rr(const int *v, int n, int fs);

#ifdef __cplusplus
}
#endif
