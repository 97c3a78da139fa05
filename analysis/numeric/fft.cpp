#include "numeric.h"
#include "numeric_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Twiddles of the last size used, each made by Wn_i exactly as the butterfly
// loop would make it, so the table changes no bit of the result.
const complex *twiddles(int n)
{
    thread_local std::vector<complex> table;
    thread_local int tableSize = 0;
    if (tableSize != n) {
        table.assign(static_cast<size_t>(n / 2), complex{0.0, 0.0});
        for (int p = 0; p < n / 2; ++p)
            Wn_i(n, p, &table[static_cast<size_t>(p)], 1);
        tableSize = n;
    }
    return table.data();
}

// The butterfly's arithmetic, written as in c_mul, c_sub and c_plus but
// visible to the compiler here so it can be inlined; the operations and their
// order are the same, so are the results.
inline void butterfly(complex &top, complex &bottom, const complex &w)
{
    const complex t = {bottom.real * w.real - bottom.imag * w.imag, bottom.real * w.imag + w.real * bottom.imag};
    bottom.real = top.real - t.real;
    bottom.imag = top.imag - t.imag;
    top.real = top.real + t.real;
    top.imag = top.imag + t.imag;
}

} // namespace

extern "C" {

void fft(int n, complex *f)
{
    int m = 1;
    for (int q = n; q / 2 != 1; q /= 2)
        ++m;

    int j = n / 2;
    for (int i = 1; i <= n - 2; ++i) {
        if (i < j) {
            const complex t = f[j];
            f[j] = f[i];
            f[i] = t;
        }
        int k = n / 2;
        while (j >= k) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    // Butterflies of one stage touch disjoint pairs, so walking each block
    // contiguously gives the same results as the group-by-group order.
    const complex *w = twiddles(n);
    for (int l = 1; l <= m; ++l) {
        const int le = static_cast<int>(std::pow(2.0, l));
        const int b = le / 2;
        const int stride = static_cast<int>(std::pow(2.0, m - l));
        for (int base = 0; base < n; base += le) {
            complex *top = f + base;
            complex *bottom = top + b;
            for (int jj = 0; jj < b; ++jj)
                butterfly(top[jj], bottom[jj], w[jj * stride]);
        }
    }
}

void ifft(int n, complex *f)
{
    conjugate_complex(n, f, f);
    fft(n, f);
    conjugate_complex(n, f, f);
    for (int i = 0; i < n; ++i) {
        f[i].real /= n;
        f[i].imag /= n;
    }
}

} // extern "C"

namespace tl::numeric {

// Only the first 2^k inputs can be non-zero, so after the bit reversal every
// run of n / 2^k places holds one of them at its start and zeros behind it.
// The first log2(n / 2^k) stages add a product of zeros to each value and
// copy it into the zeros, which fills each run with its value: done here as a
// fill, the later stages run as in fft().
void fftOfLeadingReal(int n, const double *real, int used, int firstBin, int lastBin, complex *out)
{
    int m = 1;
    for (int q = n; q / 2 != 1; q /= 2)
        ++m;
    int k = 0;
    while (k < m && (1 << k) < used)
        ++k;
    const int run = n >> k;
    for (int i = 0; i < (1 << k); ++i) {
        int r = 0;
        for (int bit = 0; bit < k; ++bit)
            r |= ((i >> bit) & 1) << (k - 1 - bit);
        const complex v = {i < used ? real[i] : 0.0, 0.0};
        std::fill(out + r * run, out + (r + 1) * run, v);
    }
    // The last stage makes bin j (j < n / 2) from the places j and j + n / 2;
    // the stage before makes those, in each half, from its butterfly j. Only
    // those butterflies run in the last two stages.
    const complex *w = twiddles(n);
    for (int l = m - k + 1; l <= m; ++l) {
        const int le = 1 << l;
        const int b = le / 2;
        const int stride = 1 << (m - l);
        const bool pruned = l >= m - 1 && lastBin < n / 4;
        const int from = pruned ? firstBin : 0;
        const int to = pruned ? lastBin + 1 : b;
        for (int base = 0; base < n; base += le) {
            complex *top = out + base;
            complex *bottom = top + b;
            for (int jj = from; jj < to; ++jj)
                butterfly(top[jj], bottom[jj], w[jj * stride]);
        }
    }
}

} // namespace tl::numeric
