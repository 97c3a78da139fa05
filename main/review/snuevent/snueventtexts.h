#pragma once

#include "core/texts/textengine.h"
#include "review/analysis/sleepviewrun.h"

#include <QList>
#include <QPair>
#include <vector>

namespace tl::core {
struct AppGlobals;
}

namespace tl::snuevent {

// The export button's design width: the grid's column widths scale with it.
inline constexpr int kSnuEventReferenceDesignWidth = 120;

// LoadSnuEventTexts: the window's caption, the captions of its label groups,
// its two buttons and the grid's titles and widths (scaled by the export
// button's current width). Captions the language file lacks keep their
// design texts. False when the language file is missing.
bool LoadSnuEventTexts(const core::AppGlobals &g, core::ITextSink &sink, int referenceWidth);
// One text of the window's own section (its messages).
QString snuEventText(const core::AppGlobals &g, const QString &key);
// Every (section, key) the shipped language files give the window.
std::vector<core::TextKey> snuEventTextKeys();

// The value labels of the window after an analysis run, by label name: the
// four blocks of start, end, span and analysed time (respiration events,
// snore, SpO2 range, respiration rate), the counts and indexes, and the
// body-state block. An analysis that did not run leaves its labels empty.
using LabelTexts = QList<QPair<QString, QString>>;
LabelTexts snuEventLabelTexts(const analysis::SleepViewAnalysis &run, const QString &FormatDate);
// Every value label the window has (what a reset empties).
QStringList snuEventValueLabels();

} // namespace tl::snuevent
