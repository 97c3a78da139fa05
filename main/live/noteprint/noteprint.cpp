/*
 * Turns a note into printable pages: the text is broken into lines that fit the paper, and each
 * line becomes one row of a report with a header, a detail band and a summary. Measuring and
 * printing must use the same font and width, so notePages() gives noteLines() the very values it
 * sets on the detail band. The page numbers are added last, to the pages that layoutReport()
 * returns.
 */
#include "live/noteprint/noteprint.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace tl::live {
namespace {

using L = NoteLayout;

// The band engine paints in tenths of a millimetre with pixel-size fonts;
// lines are measured the same way, so that what fits here fits on paper.
constexpr double kUnitsPerMm = 10.0;

// A point is 25.4 / 72 mm, so 16 points give 56.4 tenths of a millimetre, rounded to 56 pixels. A
// font set in pixels reports a point size of -1; the lower bound of 1 keeps setPixelSize() valid
// then.
QFont paperFont(const QFont &font)
{
    QFont f(font);
    f.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * 25.4 / 72.0 * kUnitsPerMm))));
    return f;
}

QFont textFont(double points, bool bold)
{
    QFont f;
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

class NoteRows final : public report::RowSource
{
public:
    explicit NoteRows(QStringList lines) : m_lines(std::move(lines)) { }
    int rowCount() const override { return int(m_lines.size()); }
    // The report has a single field, so its name is ignored. A row out of range gives an empty
    // string.
    QVariant value(int row, const QString &) const override { return m_lines.value(row); }

private:
    QStringList m_lines;
};

// A rectangle of no height, which makes the line horizontal.
report::ReportItem rule(double x, double y, double width) { return report::ReportItem::line(QRectF(x, y, width, 0.0)); }

} // namespace

// Removes blank lines at the start and end too, but keeps those between paragraphs.
QString trimNote(const QString &text) { return text.trimmed(); }

QStringList noteLines(const QString &text, double widthMm, const QFont &font)
{
    QStringList lines;
    // Splitting an empty string would give one blank line, so it is answered here with none.
    if (text.isEmpty())
        return lines;
    const QFont f = paperFont(font);
    const double width = widthMm * kUnitsPerMm;
    QTextOption option;
    // Breaks between words, and inside a word only if it is too long for a line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString normal = text;
    // The pair has to be replaced first; otherwise each "\r\n" would become two line breaks.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &paragraph : normal.split(QLatin1Char('\n'))) {
        // Keeps the gap between paragraphs: "a", a blank line and "b" give three rows.
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QTextLayout layout(paragraph, f);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what decides where the line ends, so textLength() can only be
            // read afterwards.
            line.setLineWidth(width);
            // Blanks where the line broke are not printed at its end.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    return lines;
}

report::ReportPages notePages(const NoteContent &note)
{
    report::ReportDefinition report;
    report.page.marginsMm = QMarginsF(L::kMarginMm, L::kMarginMm, L::kMarginMm, L::kMarginMm);
    report.firstPageHeader = true;
    // An empty note has no detail rows; this asks for the header and summary even then.
    report.printIfEmpty = true;

    report::ReportBand header{report::BandKind::PageHeader, L::kHeaderMm, {}};
    header.items.append(rule(0, notePx(20), L::kBandWidthMm));
    auto title = report::ReportItem::label(QRectF(0, notePx(30), L::kBandWidthMm, notePx(28)), note.title);
    title.font = textFont(16, true);
    // TextWordWrap is a text flag, not an alignment flag, so the two are combined as integers.
    title.alignment = Qt::Alignment::fromInt(int(Qt::AlignHCenter | Qt::AlignTop) | Qt::TextWordWrap);
    header.items.append(title);
    header.items.append(rule(0, notePx(60), L::kBandWidthMm));
    report.bands.append(header);

    const QFont text = textFont(L::kTextPoints, false);
    // The metrics are in tenths of a millimetre, so a spacing of 50 makes a row 5 mm high.
    const double lineMm = QFontMetricsF(paperFont(text)).lineSpacing() / kUnitsPerMm;
    report::ReportBand detail{report::BandKind::Detail, lineMm, {}};
    auto line = report::ReportItem::dataField(QRectF(0, 0, L::kBandWidthMm, lineMm), QStringLiteral("line"));
    line.font = text;
    line.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    detail.items.append(line);
    report.bands.append(detail);
    const NoteRows rows(noteLines(trimNote(note.text), L::kBandWidthMm, text));
    // The report holds only a pointer, so rows must live until layoutReport() has returned.
    report.rows = &rows;

    report::ReportBand summary{report::BandKind::Summary, L::kSummaryMm, {}};
    summary.items.append(rule(0, 0, L::kBandWidthMm));
    // Right-aligned to end at 541, just before the signature line, which runs from 550 to 713.
    auto doctor = report::ReportItem::label(QRectF(0, notePx(14), notePx(541), notePx(22)), note.doctor);
    doctor.font = textFont(12, true);
    doctor.alignment = Qt::AlignRight | Qt::AlignVCenter;
    summary.items.append(doctor);
    summary.items.append(rule(notePx(550), notePx(41), notePx(163)));
    report.bands.append(summary);

    report::ReportPages pages = report::layoutReport(report);
    // The page number at the top right of each page's header.
    for (int i = 0; i < pages.size(); ++i) {
        auto number = report::ReportItem::label(QRectF(0, 0, notePx(100), notePx(18)), QString::number(i + 1));
        number.font = textFont(9, false);
        number.alignment = Qt::AlignRight | Qt::AlignTop;
        // Placed on the page itself, so the margin is added here; the box ends at the bands' right
        // edge.
        const QRectF at(L::kMarginMm + L::kBandWidthMm - notePx(100), L::kMarginMm, notePx(100), notePx(18));
        pages[i].items.append(report::PlacedItem{number, at});
    }
    return pages;
}

} // namespace tl::live
