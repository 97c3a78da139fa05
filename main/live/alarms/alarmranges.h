#pragma once

// The alarm-limit ranges of one live view's own device, and the check of
// the limits a user enters against them. Each view (and later each bed)
// keeps its own: a limit is never checked against the model that another
// view identified last.

#include <QString>

#include <array>
#include <optional>

namespace tl::live {

struct LimitRange {
    int min = 0;
    int max = 0;
    bool operator==(const LimitRange &) const = default;
};

struct AlarmRanges {
    LimitRange spo2Low{50, 99};
    LimitRange prLow{30, 99};
    LimitRange prHigh{100, 240};

    // The ranges of a model by the beginning of its product text (any
    // other text, the empty one included, gives the general ranges).
    static AlarmRanges forModel(const QString &productId);
    bool operator==(const AlarmRanges &) const = default;
};

// The three limits the device reported last (or the settings' until then).
struct AlarmLimits {
    int spo2Low = 85;
    int prLow = 50;
    int prHigh = 120;
    bool operator==(const AlarmLimits &) const = default;
};

// "( 85 ~ 99 ) %" and "( 25 ~ 99 ) bpm": the range captions of the limit panel.
QString rangeCaption(const LimitRange &range, const QString &unit);

// The three edits of the limit panel, checked in order SpO2 low, PR low,
// PR high. The first one that is empty, not a number or outside its range
// is corrected to the nearer end (empty: the minimum) and named in
// `field` (0, 1, 2); it gets the focus and nothing is sent. With all three
// in range `field` is -1 and `limits` holds them. The two pulse-rate limits
// are not checked against each other.
struct LimitEntry {
    QString spo2Low;
    QString prLow;
    QString prHigh;
};
struct LimitCheck {
    int field = -1;
    int corrected = 0;
    AlarmLimits limits;
    bool ok() const { return field < 0; }
};
LimitCheck checkLimitEntries(const LimitEntry &entry, const AlarmRanges &ranges);

// Limits the device answered (all three, or one of them alone), checked
// against its model's ranges before they drive the alarms: one outside
// keeps the value in effect, and `refused` names it (0 SpO2 low, 1 PR low,
// 2 PR high) with the device's value for the alarm panel to say so.
struct DeviceLimits {
    AlarmLimits limits;
    std::array<std::optional<int>, 3> refused;
    bool anyRefused() const { return refused[0] || refused[1] || refused[2]; }
};
// `field` -1: all three of `device`; 0..2: only that one.
DeviceLimits acceptDeviceLimits(const AlarmLimits &inEffect, const AlarmLimits &device, const AlarmRanges &ranges,
                                const std::array<std::optional<int>, 3> &refusedBefore = {}, int field = -1);

} // namespace tl::live
