#include "numeric_internal.h"

namespace tl::numeric {

void LpfRing::push(float x)
{
    m_buf[m_idx] = x;
    m_buf[m_idx + 429] = x;
    if (++m_idx > 428) {
        m_idx = 0;
        m_init = true;
    }
}

float LpfRing::output(float lastInput) const
{
    if (!m_init)
        return lastInput;
    // Oldest sample first, accumulated in single precision; the divisor is a
    // double, as in the original arithmetic.
    const float *window = m_buf + m_idx;
    float acc = 0.0f;
    for (int i = 0; i < 429; ++i)
        acc += window[i] * static_cast<float>(LPF_Coef[i]);
    return static_cast<float>(acc / 65489.0);
}

LpfRing &globalLpfRing()
{
    static LpfRing ring;
    return ring;
}

} // namespace tl::numeric

extern "C" float LPFilter(float x) { return tl::numeric::globalLpfRing().filter(x); }
