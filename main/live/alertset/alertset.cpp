/*
 * Turns what is known about one bed into the contents of its alarm-limit dialog, and turns the
 * dialog's entries back into a settings block when Ok is pressed. Both functions keep no state:
 * alertSetForm derives ranges from the bed's product id, and the caller hands those same ranges to
 * checkAlertSet. The checks stop at the first bad field, so the block is complete only when the
 * result kind is Send.
 */
#include "live/alertset/alertset.h"

#include "core/routines/textnumbers.h"

#include <tl/platform/messages.h>

namespace tl::live {

AlertSetForm alertSetForm(const AlertSetBed &bed)
{
    AlertSetForm form;
    form.values = bed.settings;
    form.options = modelOptions(bed.identity.productId, bed.identity.softwareVersion);
    form.ranges = AlarmRanges::forModel(bed.identity.productId);
    form.rangeCaptions = {rangeCaption(form.ranges.spo2Low, QStringLiteral("%")),
                          rangeCaption(form.ranges.prLow, QStringLiteral("bpm")),
                          rangeCaption(form.ranges.prHigh, QStringLiteral("bpm"))};
    return form;
}

namespace {

// 1-based position of the first character that is not a digit.
int firstNonDigit(const QString &text)
{
    // isDigit also accepts digits of other scripts, so the comparison with '9' narrows it to 0-9.
    // "12.5" gives 3; 0 means digits only.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isDigit() || text.at(i).unicode() > '9')
            return int(i + 1);
    return 0;
}

} // namespace

AlertSetResult checkAlertSet(const AlertSetEntry &entry, const AlarmRanges &ranges, platform::IMessages &messages,
                             const QString &notWholeText, const QString &caption)
{
    const struct {
        const QString &text;
        const LimitRange &range;
        uint8_t frames::AlarmBlock::*slot;
    } fields[] = {{entry.spo2Low, ranges.spo2Low, &frames::AlarmBlock::spo2Low},
                  {entry.prLow, ranges.prLow, &frames::AlarmBlock::prLow},
                  {entry.prHigh, ranges.prHigh, &frames::AlarmBlock::prHigh}};
    AlertSetResult result;
    result.block.soundAlarm = entry.soundAlarm;
    result.block.pulseSound = entry.pulseSound;
    result.block.probeOffAlarm = entry.probeOffAlarm;
    for (int i = 0; i < 3; ++i) {
        const QString text = fields[i].text.trimmed();
        // Set before the checks so that each early return names its field.
        result.field = i;
        if (text.isEmpty()) {
            result.kind = AlertSetResult::Kind::Corrected;
            result.corrected = fields[i].range.min;
            return result;
        }
        if (const int bad = firstNonDigit(text); bad != 0) {
            result.kind = AlertSetResult::Kind::NotANumber;
            result.caret = core::CheckNumericEdit(text, messages);
            // 0 means the numeric check accepted the text, as with "12.5", so this warning is the
            // only one shown.
            if (result.caret == 0) {
                messages.warning(notWholeText, caption);
                result.caret = bad;
            }
            return result;
        }
        // Digits only: a long run is simply above every maximum.
        bool ok = false;
        const int v = text.toInt(&ok);
        // With 85..99, 80 becomes 85; 99999999999 overflows toInt and takes the maximum.
        const int clamped = !ok ? fields[i].range.max : std::clamp(v, fields[i].range.min, fields[i].range.max);
        if (!ok || clamped != v) {
            result.kind = AlertSetResult::Kind::Corrected;
            result.corrected = clamped;
            return result;
        }
        // The cast loses nothing as long as each range ends at 255 or below.
        result.block.*(fields[i].slot) = uint8_t(v);
    }
    result.kind = AlertSetResult::Kind::Send;
    result.field = -1;
    return result;
}

} // namespace tl::live
