#include "numeric.h"
#include "numeric_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The twiddles of each stage in the order its butterflies take them: stage
// l's b = 2^(l-1) values, twiddle j * n / 2^l of the table above, from index
// b - 1. The same values, read one after another.
const complex *stageTwiddles(int n)
{
    thread_local std::vector<complex> table;
    thread_local int tableSize = 0;
    if (tableSize != n) {
        const complex *w = twiddles(n);
        table.assign(static_cast<size_t>(std::max(n - 1, 1)), complex{0.0, 0.0});
        for (int b = 1; b < n; b *= 2)
            for (int j = 0; j < b; ++j)
                table[static_cast<size_t>(b - 1 + j)] = w[static_cast<size_t>(j) * static_cast<size_t>(n / (2 * b))];
        tableSize = n;
    }
    return table.data();
}

using Butterflies = void (*)(complex *top, complex *bottom, const complex *w, int from, int to);

void butterfliesOneByOne(complex *top, complex *bottom, const complex *w, int from, int to)
{
    for (int j = from; j < to; ++j)
        butterfly(top[j], bottom[j], w[j]);
}

#if defined(__x86_64__)
// Two butterflies at once in the processor's 256-bit registers, each lane
// the butterfly's own operations on its own values: the same products, the
// imaginary sum with its terms swapped (which changes no bit), no fused
// multiply-add. So the results are those of butterfly().
__attribute__((target("avx"))) void butterfliesInPairs(complex *top, complex *bottom, const complex *w, int from,
                                                       int to)
{
    int j = from;
    for (; j + 2 <= to; j += 2) {
        const __m256d b = _mm256_loadu_pd(&bottom[j].real);
        const __m256d t2 = _mm256_loadu_pd(&w[j].real);
        const __m256d wr = _mm256_movedup_pd(t2);          // wr0 wr0 wr1 wr1
        const __m256d wi = _mm256_permute_pd(t2, 0xF);     // wi0 wi0 wi1 wi1
        const __m256d swapped = _mm256_permute_pd(b, 0x5); // bi0 br0 bi1 br1
        // br*wr - bi*wi, bi*wr + br*wi
        const __m256d t = _mm256_addsub_pd(_mm256_mul_pd(b, wr), _mm256_mul_pd(swapped, wi));
        const __m256d x = _mm256_loadu_pd(&top[j].real);
        _mm256_storeu_pd(&bottom[j].real, _mm256_sub_pd(x, t));
        _mm256_storeu_pd(&top[j].real, _mm256_add_pd(x, t));
    }
    butterfliesOneByOne(top, bottom, w, j, to);
}

Butterflies chosenButterflies()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? butterfliesInPairs : butterfliesOneByOne;
}
#else
Butterflies chosenButterflies() { return butterfliesOneByOne; }
#endif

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
    const complex *stages = stageTwiddles(n);
    static const Butterflies butterflies = chosenButterflies();
    for (int l = m - k + 1; l <= m; ++l) {
        const int le = 1 << l;
        const int b = le / 2;
        const bool pruned = l >= m - 1 && lastBin < n / 4;
        const int from = pruned ? firstBin : 0;
        const int to = pruned ? lastBin + 1 : b;
        const complex *w = stages + (b - 1);
        for (int base = 0; base < n; base += le)
            butterflies(out + base, out + base + b, w, from, to);
    }
}

} // namespace tl::numeric
