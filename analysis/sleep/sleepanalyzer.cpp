#include "sleepanalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tl::sleep {

namespace {

constexpr uint32_t kActiveEpoch = 1000; // epoch value counted as activity
constexpr uint32_t kBoutEdge = 999;     // epoch value that bounds an awake bout
constexpr uint32_t kRestless = 100;

uint32_t isqrt(uint32_t v)
{
    uint32_t r = static_cast<uint32_t>(std::sqrt(static_cast<double>(v)));
    while (static_cast<uint64_t>(r) * r > v)
        --r;
    while (static_cast<uint64_t>(r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

uint32_t median5(const uint32_t *p)
{
    uint32_t s[5] = {p[0], p[1], p[2], p[3], p[4]};
    std::sort(s, s + 5);
    return s[2];
}

} // namespace

void stageEpochs(const uint32_t *v, int len, TSleepStateResult &res)
{
    res.Len = static_cast<uint16_t>(len);
    if (len < 10)
        return;

    // Median of five, the edges copied.
    uint32_t a[kMaxEpochs];
    for (int i = 0; i + 4 < len; ++i)
        a[i + 2] = median5(v + i);
    a[0] = v[0];
    a[1] = v[1];
    a[len - 2] = v[len - 1];
    a[len - 1] = v[len - 1];

    // Activity count: how many of the next ten filtered epochs are active.
    const int count = len - 9;
    for (int i = 0; i < count; ++i) {
        uint32_t n = 0;
        for (int j = i; j < i + 10; ++j)
            n += a[j] > kActiveEpoch ? 1 : 0;
        a[i] = n;
    }

    int boutStart[kMaxBouts];
    int boutEnd[kMaxBouts];
    int bouts = 0;
    bool inBout = false;
    for (int i = 0; i < count; ++i) {
        if (!inBout && a[i] > 2) {
            boutStart[bouts] = i;
            inBout = true;
        } else if (inBout && a[i] < 3) {
            boutEnd[bouts++] = i;
            inBout = false;
        }
    }
    if (inBout)
        boutEnd[bouts++] = count - 1;

    uint8_t *stage = res.Ressult;
    for (int b = 0; b < bouts; ++b) {
        const int s = boutStart[b];
        const int e = boutEnd[b];
        int from = s;
        if (s < 5) {
            from = 0;
        } else {
            for (int j = s; j <= s + 9; ++j) {
                if (v[j] > kBoutEdge) {
                    from = j;
                    break;
                }
            }
        }
        int to = e + 9;
        if (e > count - 5) {
            to = len - 1;
        } else {
            for (int j = e + 9; j >= s; --j) {
                if (v[j] > kBoutEdge) {
                    to = j;
                    break;
                }
            }
        }
        if (from < to)
            std::memset(stage + from, 2, static_cast<size_t>(to - from + 1));
    }

    uint16_t awake = 0, restless = 0, restful = 0;
    for (int i = 0; i < len; ++i) {
        if (stage[i] == 0 && v[i] > kRestless)
            stage[i] = 1;
        if (stage[i] == 2)
            ++awake;
        else if (stage[i] == 1)
            ++restless;
        else
            ++restful;
    }
    res.Awake_Time = awake;
    res.Restless_Time = restless;
    res.Restful_Time = restful;
    res.Error_Code = 0;
}

void SleepAnalyzer::reset()
{
    m_downCount = 0;
    std::memset(m_base, 0, sizeof m_base);
    m_baseIdx = 0;
    m_baseFilled = false;
    std::memset(m_integ, 0, sizeof m_integ);
    m_integIdx = 0;
    m_integSum = 0;
    m_decCount = 0;
    std::memset(m_epochs, 0, sizeof m_epochs);
    m_epochCount = 0;
    std::memset(&m_res, 0, sizeof m_res);
}

void SleepAnalyzer::sample(int32_t x, int32_t y, int32_t z)
{
    if (++m_downCount >= 10) {
        m_downCount = 0;
        perSecond(x, y, z);
    }
}

void SleepAnalyzer::perSecond(int32_t x, int32_t y, int32_t z)
{
    // Baseline: the middle of the last 11 values minus their mean.
    const int newest = m_baseIdx;
    m_base[newest][0] = x;
    m_base[newest][1] = y;
    m_base[newest][2] = z;
    if (++m_baseIdx >= 11) {
        m_baseIdx = 0;
        m_baseFilled = true;
    }
    int32_t d[3] = {0, 0, 0};
    if (m_baseFilled) {
        const int mid = (newest + 11 - 5) % 11;
        for (int axis = 0; axis < 3; ++axis) {
            int64_t sum = 0;
            for (const auto &t : m_base)
                sum += t[axis];
            // Worked out in 64 bits and wrapped to 32 as the arithmetic has
            // always wrapped: full 32-bit samples from the C entry must not
            // overflow a signed subtraction.
            const int64_t diff = int64_t(m_base[mid][axis]) - sum / 11;
            d[axis] = static_cast<int32_t>(static_cast<uint32_t>(diff));
        }
    }

    // Magnitude; the squares add up as a 32-bit unsigned number.
    uint32_t sq = 0;
    for (int32_t c : d)
        sq += static_cast<uint32_t>(c) * static_cast<uint32_t>(c);
    const int32_t magnitude = static_cast<int32_t>(isqrt(sq));

    // Moving sum over the last minute.
    m_integSum += magnitude - m_integ[m_integIdx];
    m_integ[m_integIdx] = magnitude;
    if (++m_integIdx >= 60)
        m_integIdx = 0;

    // One epoch per minute; storage stops at 48 hours rather than wrapping
    // over the start of the night.
    if (++m_decCount >= 60) {
        m_decCount = 0;
        if (m_epochCount < kMaxEpochs)
            m_epochs[m_epochCount++] = static_cast<uint32_t>(m_integSum);
    }
}

void SleepAnalyzer::finish() { stageEpochs(m_epochs, m_epochCount, m_res); }

} // namespace tl::sleep
