/*
 * Gets a model's three limit ranges and applies them in two ways. Typed entries are checked until
 * the first bad one, which comes back with a correction, while limits from the device are accepted
 * or refused one by one. Both checks use the order SpO2 low, PR low, PR high, so an index means
 * the same limit in either result.
 */
#include "live/alarms/alarmranges.h"

#include "core/routines/textnumbers.h"

#include <array>

namespace tl::live {

AlarmRanges AlarmRanges::forModel(const QString &productId)
{
    std::array<int32_t, 6> r{};
    core::GetModelAlarmRanges(productId, r);
    // The array holds minimum and maximum pairs in the member order of AlarmRanges; reordering
    // those members would silently swap ranges.
    return AlarmRanges{{r[0], r[1]}, {r[2], r[3]}, {r[4], r[5]}};
}

QString rangeCaption(const LimitRange &range, const QString &unit)
{
    return QStringLiteral("( %1 ~ %2 ) %3").arg(range.min).arg(range.max).arg(unit);
}

LimitCheck checkLimitEntries(const LimitEntry &entry, const AlarmRanges &ranges)
{
    const struct {
        const QString &text;
        const LimitRange &range;
        int AlarmLimits::*slot;
    } fields[] = {{entry.spo2Low, ranges.spo2Low, &AlarmLimits::spo2Low},
                  {entry.prLow, ranges.prLow, &AlarmLimits::prLow},
                  {entry.prHigh, ranges.prHigh, &AlarmLimits::prHigh}};
    LimitCheck check;
    for (int i = 0; i < 3; ++i) {
        // Empty text, text that is not a number and a number too large for int all leave this
        // false and get the minimum. With a range of 50 to 99, "40" becomes 50 and "120" becomes
        // 99.
        bool number = false;
        const int v = fields[i].text.trimmed().toInt(&number);
        int corrected = v;
        if (!number || v < fields[i].range.min)
            corrected = fields[i].range.min;
        else if (v > fields[i].range.max)
            corrected = fields[i].range.max;
        // A failed conversion yields 0, which would equal the correction if the minimum were 0, so
        // the flag is tested as well.
        if (!number || corrected != v) {
            check.field = i;
            check.corrected = corrected;
            return check;
        }
        check.limits.*(fields[i].slot) = v;
    }
    return check;
}

DeviceLimits acceptDeviceLimits(const AlarmLimits &inEffect, const AlarmLimits &device, const AlarmRanges &ranges,
                                const std::array<std::optional<int>, 3> &refusedBefore, int field)
{
    const std::pair<const LimitRange &, int AlarmLimits::*> fields[] = {{ranges.spo2Low, &AlarmLimits::spo2Low},
                                                                        {ranges.prLow, &AlarmLimits::prLow},
                                                                        {ranges.prHigh, &AlarmLimits::prHigh}};
    // Starting from the previous state lets an answer about one limit leave the other two, and
    // their refusals, as they were. With a PR low range of 30 to 99 and 50 in effect, a reported
    // 120 keeps 50 and sets refused[1] to 120; a later 60 takes effect and clears it.
    DeviceLimits out{inEffect, refusedBefore};
    for (int i = 0; i < 3; ++i) {
        if (field >= 0 && i != field)
            continue;
        const auto &[range, slot] = fields[i];
        const int v = device.*slot;
        if (v < range.min || v > range.max) {
            out.refused[size_t(i)] = v;
        } else {
            out.limits.*slot = v;
            out.refused[size_t(i)].reset();
        }
    }
    return out;
}

} // namespace tl::live
