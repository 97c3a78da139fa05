#pragma once

#include "core/texts/languagefile.h"

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace tl::core {

// What a text of a window's section is written into.
enum class TextTarget {
    Caption,        // the control's caption (the window's title for the window itself)
    Hint,           // the control's hint (tool tip)
    CaptionAndHint, // caption, then the hint set to the caption just set
    ColumnTitle,    // the title of one column of a grid
};

// One row of a loader: read `key` of `section` and write it into `object`.
struct TextBinding {
    const char *section;
    const char *key;
    const char *object;
    TextTarget target = TextTarget::Caption;
    int column = -1; // ColumnTitle only
};

// One change a loader makes to its window, in the order it makes them.
struct TextOp {
    enum class Kind { Caption, Hint, ColumnTitle, ColumnWidth, Items };
    Kind kind = Kind::Caption;
    QString object;
    int column = -1;
    QString text;      // Caption, Hint, ColumnTitle
    int value = 0;     // ColumnWidth: the width; Items: the selected item (-1 none)
    QStringList items; // Items

    static TextOp caption(const QString &object, const QString &text) { return make(Kind::Caption, object, -1, text); }
    static TextOp hint(const QString &object, const QString &text) { return make(Kind::Hint, object, -1, text); }
    static TextOp columnTitle(const QString &grid, int column, const QString &text)
    {
        return make(Kind::ColumnTitle, grid, column, text);
    }
    static TextOp columnWidth(const QString &grid, int column, int width)
    {
        TextOp op = make(Kind::ColumnWidth, grid, column, {});
        op.value = width;
        return op;
    }
    static TextOp itemList(const QString &object, const QStringList &items, int selected)
    {
        TextOp op = make(Kind::Items, object, -1, {});
        op.items = items;
        op.value = selected;
        return op;
    }

    bool operator==(const TextOp &) const = default;

private:
    static TextOp make(Kind kind, const QString &object, int column, const QString &text)
    {
        TextOp op;
        op.kind = kind;
        op.object = object;
        op.column = column;
        op.text = text;
        return op;
    }
};
using TextPlan = std::vector<TextOp>;

// Where a plan goes: a window, or a recording sink in tests. Objects are
// named as in the window's design; the window's own name stands for its title.
class ITextSink
{
public:
    virtual ~ITextSink() = default;
    virtual void setCaption(const QString &object, const QString &text) = 0;
    virtual void setHint(const QString &object, const QString &text) = 0;
    virtual void setColumnTitle(const QString &grid, int column, const QString &text) = 0;
    virtual void setColumnWidth(const QString &grid, int column, int width) = 0;
    virtual void setItems(const QString &object, const QStringList &items, int selected) = 0;
};

// The plan of a table of bindings: each text read with an empty default (a
// missing key empties its target) and written in the table's order.
void planBindings(const LanguageFile &file, std::span<const TextBinding> bindings, TextPlan &plan);
TextPlan planBindings(const LanguageFile &file, std::span<const TextBinding> bindings);

// Writes a plan into a sink, in order.
void applyTexts(const TextPlan &plan, ITextSink &sink);

// The last title a plan gives a grid's column (empty when it gives none).
QString plannedColumnTitle(const TextPlan &plan, const QString &grid, int column);

// Grid columns follow the window's scaling: base x width / designWidth, made
// whole by truncation or by rounding half to even, fixed per grid.
enum class ColumnRounding { Truncate, Round };
int scaleColumn(int base, int width, int designWidth, ColumnRounding rounding);

// A (section, key) a loader reads, for the completeness check of the
// shipped language files.
struct TextKey {
    QString section;
    QString key;
    bool operator==(const TextKey &) const = default;
};
void addBindingKeys(std::span<const TextBinding> bindings, std::vector<TextKey> &keys);

} // namespace tl::core
