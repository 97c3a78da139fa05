/*
 * Builds the identity line and unit label and picks the number colour in plain functions that keep
 * no state between calls.
 */
#include "live/display/livecaptions.h"

#include <QStringList>

namespace tl::live {

QString identityText(std::initializer_list<CaptionedValue> parts)
{
    QStringList shown;
    for (const CaptionedValue &p : parts) {
        const QString value = p.value.trimmed();
        if (value.isEmpty())
            continue;
        const QString caption = p.caption.trimmed();
        shown << (caption.isEmpty() ? value : caption + QLatin1Char(' ') + value);
    }
    return shown.join(QStringLiteral(", "));
}

QString temperatureUnitText(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("(\u00B0F)") : QStringLiteral("(\u00B0C)");
}

std::optional<int32_t> valueTextColour(int32_t setting)
{
    constexpr int32_t kAlarmRed = 0x0000FF;
    // The mask ignores the top byte, so 0x010000FF also counts as red, while another setting
    // returns with that byte intact.
    if ((setting & 0xFFFFFF) == kAlarmRed)
        return std::nullopt;
    return setting;
}

} // namespace tl::live
