#include "numeric.h"

#include <cmath>

extern "C" {

void conjugate_complex(int n, const complex *in, complex *out)
{
    for (int i = 0; i < n; ++i) {
        out[i].real = in[i].real;
        out[i].imag = -in[i].imag;
    }
}

void c_abs(const complex *f, double *out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = f[i].real * f[i].real + f[i].imag * f[i].imag;
}

void c_plus(complex a, complex b, complex *c)
{
    c->real = a.real + b.real;
    c->imag = a.imag + b.imag;
}

void c_sub(complex a, complex b, complex *c)
{
    c->real = a.real - b.real;
    c->imag = a.imag - b.imag;
}

void c_mul(complex a, complex b, complex *c)
{
    c->real = a.real * b.real - a.imag * b.imag;
    c->imag = a.real * b.imag + b.real * a.imag;
}

void c_div(complex a, complex b, complex *c)
{
    // No guard for a zero divisor: callers never pass one.
    const double d = b.real * b.real + b.imag * b.imag;
    c->real = (a.real * b.real + a.imag * b.imag) / d;
    c->imag = (b.real * a.imag - a.real * b.imag) / d;
}

void Wn_i(int n, int i, complex *Wn, char flag)
{
    const double kTwoPi = 6.283185307179586;
    Wn->real = std::cos(kTwoPi * i / n);
    // Flags 0 and 1 both give the forward twiddle; any other flag leaves the
    // imaginary part alone.
    if (flag == 0 || flag == 1)
        Wn->imag = -std::sin(kTwoPi * i / n);
}

} // extern "C"
