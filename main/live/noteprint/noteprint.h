#pragma once

// The multi-bed monitor's note as a printed report: A4 portrait, on every
// page a header with two rules, the title and the page number; then the
// note's lines over as many pages as they need; then once, at the end, a
// summary with a rule, the doctor's line and a short rule to sign on.

#include "review/report/bandreport.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace tl::live {

struct NoteContent {
    QString title;  // [Form_PrtNote] lblSummary
    QString doctor; // [Form_PrtNote] lblDoctor
    QString text;   // the note as typed
};

// The note without leading and trailing blanks and line breaks.
QString trimNote(const QString &text);

// The note broken into printed lines: at each line break and wherever a
// line is wider than `widthMm` in `font` (at word boundaries when a line
// has them). An empty note has no lines; an empty line in it stays one.
QStringList noteLines(const QString &text, double widthMm, const QFont &font);

// The report of the note, laid out into pages.
report::ReportPages notePages(const NoteContent &note);

// Page geometry, in millimetres of the A4 page (the form's 96 dpi pixels).
constexpr double notePx(double pixels) { return pixels * 25.4 / 96.0; }
struct NoteLayout {
    static constexpr double kMarginMm = notePx(41); // (794 - 712) / 2
    static constexpr double kBandWidthMm = notePx(712);
    static constexpr double kHeaderMm = notePx(67);
    static constexpr double kSummaryMm = notePx(48);
    static constexpr double kTextPoints = 10.0;
};

} // namespace tl::live
