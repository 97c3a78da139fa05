#pragma once

// Texts both live windows build from captions and values.

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace tl::live {

struct CaptionedValue {
    QString caption;
    QString value;
};

// "caption value" for each part that has a value, joined by ", " (a part
// without a caption is the value alone): "ID TZ-93E, Serial number 1234".
QString identityText(std::initializer_list<CaptionedValue> parts);

// The temperature unit beside the value: "(°C)" or "(°F)".
QString temperatureUnitText(bool fahrenheit);

// The colour a value's number is drawn in, from the user's trend colour
// (red in the low byte): none (the window's own text colour) when that is
// the alarm red, so that a normal value never looks like an alarm.
std::optional<int32_t> valueTextColour(int32_t setting);

} // namespace tl::live
