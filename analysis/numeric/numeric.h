/* Shared numeric routines of the respiration program and the HRV library.
 * Plain C interface; the HRV library exports every routine declared here. */
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define TL_NUMERIC_API __attribute__((visibility("default")))
#else
#define TL_NUMERIC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct complex {
    double real;
    double imag;
} complex;

enum { kSplineKnots = 1801, kSplineIntervals = 1800 };

/* Byte offsets (shared with callers of the HRV library):
 *      0 x[1801]         float
 *   7204 y[1801]         float
 *  14408 n               uint32
 *  14412 dy0             float
 *  14416 dyn             float
 *  14420 reserved1[1801] float
 *  21624 reserved2[1801] float
 *  28828 s1[1800]        float
 *  36028 s2[1800]        float
 *  43228 s3[1800]        float
 *  50428 s4[1800]        float
 *  57628 size */
typedef struct Spline3Data {
    float x[kSplineKnots];
    float y[kSplineKnots];
    uint32_t n;
    float dy0;
    float dyn;
    float reserved1[kSplineKnots];
    float reserved2[kSplineKnots];
    float s1[kSplineIntervals];
    float s2[kSplineIntervals];
    float s3[kSplineIntervals];
    float s4[kSplineIntervals];
} Spline3Data;

/* 429 taps, symmetric, summing to 65489 (the filter's divisor). */
TL_NUMERIC_API extern const int32_t LPF_Coef[429];

TL_NUMERIC_API void conjugate_complex(int n, const complex *in, complex *out);
/* Squared magnitude: no square root is taken. */
TL_NUMERIC_API void c_abs(const complex *f, double *out, int n);
TL_NUMERIC_API void c_plus(complex a, complex b, complex *c);
TL_NUMERIC_API void c_sub(complex a, complex b, complex *c);
TL_NUMERIC_API void c_mul(complex a, complex b, complex *c);
TL_NUMERIC_API void c_div(complex a, complex b, complex *c);
TL_NUMERIC_API void Wn_i(int n, int i, complex *Wn, char flag);

/* In-place radix-2 transforms; n is a power of two, at least 2. */
TL_NUMERIC_API void fft(int n, complex *f);
TL_NUMERIC_API void ifft(int n, complex *f);

/* Returns 1 when the coefficients were written, 0 for n < 3 or n > 1801. */
TL_NUMERIC_API int Spline3(Spline3Data *d);

/* One sample through the process-wide 429-tap ring. */
TL_NUMERIC_API float LPFilter(float x);

TL_NUMERIC_API void burg(const double *x, int n, int p, double *a, double *e);

#ifdef __cplusplus
}
#endif
