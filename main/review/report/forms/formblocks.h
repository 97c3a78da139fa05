#pragma once

// The blocks every report form shares: the hospital and patient header, the
// record block and the closing block, placed by a small band builder.

#include "review/report/bandreport.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/reporttexts.h"

#include <span>

namespace tl::report::formblocks {

inline constexpr double DesignWidthMm = 196.0; // the portrait forms' printable width
inline constexpr double RowMm = 5.0;
inline constexpr double HeaderBlockMm = 43.0;  // hospital lines, patient rows, framed title
inline constexpr double RecordBlockMm = 12.0;  // start, end, duration, analysed time
inline constexpr double ClosingBlockMm = 30.0; // comment and doctor

QFont textFont(double points, bool bold = false);

// Collects the items of one band. Positions are given for the portrait
// width and stretched across the band's own width.
class BandBuilder
{
public:
    explicit BandBuilder(const LabelValues &values, double widthMm = DesignWidthMm)
        : m_values(values), m_scale(widthMm / DesignWidthMm), m_width(widthMm)
    { }

    // A fixed or loaded word.
    // A caption: a left-aligned one keeps 1.5 mm free at its right end.
    void word(double x, double y, double w, const QString &text, Qt::Alignment align = Qt::AlignLeft);
    // Any text placed as given.
    void text(double x, double y, double w, const QString &text, Qt::Alignment align = Qt::AlignLeft);
    // A label whose text the filling writes, found by its name.
    void value(double x, double y, double w, const char *name, Qt::Alignment align = Qt::AlignLeft);
    // An item placed as given (not stretched), below the current top.
    void add(ReportItem item);
    // An item stretched across the band like the words.
    void addStretched(ReportItem item);
    // A line across the whole band.
    void line(double y);
    // Further items are placed from this height of the band on.
    void setTop(double top) { m_top = top; }
    QList<ReportItem> items() const { return m_items; }

private:
    const LabelValues &m_values;
    QList<ReportItem> m_items;
    double m_top = 0;
    double m_scale = 1;
    double m_width = DesignWidthMm;
};

void headerBlock(BandBuilder &b, const HeaderWords &w, const HospitalHeader &h);
void recordBlock(BandBuilder &b, const HeaderWords &w);
void closingBlock(BandBuilder &b, const HeaderWords &w);

// A column of a list form's detail band: position and width in mm, the
// field it prints and its display mask (none: nullptr).
struct ListFormColumn {
    double x, w;
    const char *field;
    const char *mask;
};

// The bands of a list form: the page header repeated on every page, a
// detail band per row with one centred data field per column, and the
// summary band with the closing block.
void setListFormBands(ReportDefinition &r, const BandBuilder &head, double headHeight,
                      std::span<const ListFormColumn> columns, const LabelValues &values, const HeaderWords &words);

} // namespace tl::report::formblocks
