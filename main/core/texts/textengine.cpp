/*
 * Carries texts from a language file to a window in two steps: tables of bindings become a plan, a
 * list of plain operations, and the plan is then played into a sink. Keeping the steps apart lets
 * callers append composed texts in between and lets tests inspect a plan without a window.
 */
#include "core/texts/textengine.h"

#include "tl/numbers.h"

#include <cmath>

namespace tl::core {

// Appends to the plan in table order. A missing key still yields an operation with an empty text,
// which clears the control.
void planBindings(const LanguageFile &file, std::span<const TextBinding> bindings, TextPlan &plan)
{
    for (const TextBinding &b : bindings) {
        const QString text = file.text(QLatin1String(b.section), QLatin1String(b.key));
        const QString object = QLatin1String(b.object);
        switch (b.target) {
        case TextTarget::Caption:
            plan.push_back(TextOp::caption(object, text));
            break;
        case TextTarget::Hint:
            plan.push_back(TextOp::hint(object, text));
            break;
        case TextTarget::CaptionAndHint:
            plan.push_back(TextOp::caption(object, text));
            plan.push_back(TextOp::hint(object, text));
            break;
        case TextTarget::ColumnTitle:
            plan.push_back(TextOp::columnTitle(object, b.column, text));
            break;
        }
    }
}

TextPlan planBindings(const LanguageFile &file, std::span<const TextBinding> bindings)
{
    TextPlan plan;
    planBindings(file, bindings, plan);
    return plan;
}

// Plays the operations in order, so the last one for the same property wins.
void applyTexts(const TextPlan &plan, ITextSink &sink)
{
    for (const TextOp &op : plan) {
        switch (op.kind) {
        case TextOp::Kind::Caption:
            sink.setCaption(op.object, op.text);
            break;
        case TextOp::Kind::Hint:
            sink.setHint(op.object, op.text);
            break;
        case TextOp::Kind::ColumnTitle:
            sink.setColumnTitle(op.object, op.column, op.text);
            break;
        case TextOp::Kind::ColumnWidth:
            sink.setColumnWidth(op.object, op.column, op.value);
            break;
        case TextOp::Kind::Items:
            sink.setItems(op.object, op.items, op.value);
            break;
        }
    }
}

// Gives the last planned title, or an empty string when there is none, which looks the same as a
// title planned empty.
QString plannedColumnTitle(const TextPlan &plan, const QString &grid, int column)
{
    QString title;
    for (const TextOp &op : plan) {
        if (op.kind == TextOp::Kind::ColumnTitle && op.object == grid && op.column == column)
            title = op.text;
    }
    return title;
}

int scaleColumn(int base, int width, int designWidth, ColumnRounding rounding)
{
    // Guards the division; the base then stays unscaled.
    if (designWidth <= 0)
        return base;
    // Computed in double to keep the fraction for rounding: 110 at 120 over 90 is 146.67, so 146
    // truncated but 147 rounded.
    const double scaled = double(base) * double(width) / double(designWidth);
    return rounding == ColumnRounding::Truncate ? int(std::trunc(scaled)) : int(roundHalfEven(scaled));
}

void addBindingKeys(std::span<const TextBinding> bindings, std::vector<TextKey> &keys)
{
    for (const TextBinding &b : bindings) {
        TextKey k{QLatin1String(b.section), QLatin1String(b.key)};
        // Also compares with keys from earlier calls, so one list can collect several tables
        // without duplicates.
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    }
}

} // namespace tl::core
