#include "numeric_internal.h"

namespace tl::numeric {

int calculateAvgRr(const int32_t *v, int n, int fs, AvgRrVariant variant)
{
    if (n <= 3)
        return 0;

    // Reference: a median-like pick over each triple. Only the two ascending
    // orders give the middle value; any other order takes the third value.
    int64_t refSum = 0;
    for (int i = 0; i + 2 < n; ++i) {
        const int32_t a = v[i], b = v[i + 1], c = v[i + 2];
        int32_t m;
        if (a <= b && b <= c)
            m = b;
        else if (b <= a && a <= c)
            m = a;
        else
            m = c;
        refSum += m;
    }
    const int64_t ref = refSum / (n - 2);

    // The last interval is never looked at.
    int64_t sum = 0;
    int64_t accepted = 0;
    for (int i = 0; i + 1 < n; ++i) {
        if (v[i] > (5 * ref) / 3 || v[i] < ref / 2)
            continue;
        sum += v[i];
        ++accepted;
    }
    if (accepted <= 3 || sum <= 0)
        return 0;

    // Sums are 64-bit; the rate is compared as an unsigned number, so a
    // negative one counts as too fast.
    const int64_t rate64 = (static_cast<int64_t>(fs) * 60 * accepted) / sum;
    const uint64_t rate = static_cast<uint64_t>(rate64);
    if (variant == AvgRrVariant::Hrv) {
        if (rate > 270)
            return 270;
    } else if (rate > 280) {
        return 0;
    }
    if (rate <= 24)
        return 0;
    return static_cast<int>(sum / accepted);
}

} // namespace tl::numeric
