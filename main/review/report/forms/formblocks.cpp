/*
 * Places the blocks the report forms have in common as lists of items, in millimetres. A
 * BandBuilder takes positions for the portrait width, stretches them sideways to the band's own
 * width, shifts them down by the current top and collects them. The block functions write captions
 * from the loaded words and values looked up by label name. setListFormBands then joins a finished
 * header, a row of data fields and a closing block into the three bands of a list form.
 */
#include "review/report/forms/formblocks.h"

namespace tl::report::formblocks {

// The size must be above zero, as Qt rejects other point sizes.
QFont textFont(double points, bool bold)
{
    QFont f(QStringLiteral("Sans Serif"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void BandBuilder::text(double x, double y, double w, const QString &text, Qt::Alignment align)
{
    ReportItem item = ReportItem::label(QRectF(x, y, w, RowMm), text);
    item.font = textFont(9);
    // The caller chooses the horizontal alignment; vertical centring is added here so that texts
    // of one row line up.
    item.alignment = align | Qt::AlignVCenter;
    addStretched(item);
}

void BandBuilder::word(double x, double y, double w, const QString &text, Qt::Alignment align)
{
    // A caption ends a little before the value beside it: a long word of
    // another language is printed smaller, never run into the value.
    constexpr double Gap = 1.5;
    // A width of 18 mm becomes 16.5. Boxes of 6 mm or less keep their full width, since the gap
    // would take too much of them.
    const bool leftAligned = !(align & (Qt::AlignRight | Qt::AlignHCenter));
    // The parameter named text hides the method of that name, hence this->.
    this->text(x, y, leftAligned && w > 4 * Gap ? w - Gap : w, text, align);
}

void BandBuilder::value(double x, double y, double w, const char *name, Qt::Alignment align)
{
    // A name that is not among the values gives an empty label, so a misspelt name shows up as a
    // blank and not as an error.
    text(x, y, w, m_values.value(QString::fromLatin1(name)), align);
}

void BandBuilder::add(ReportItem item)
{
    // The item's own y counts from the current top, which is fixed at this moment; a later setTop
    // doesn't move items already added.
    item.rectMm.translate(0, m_top);
    m_items.append(item);
}

void BandBuilder::addStretched(ReportItem item)
{
    const QRectF r = item.rectMm;
    // Only x and width are scaled. On a band 294 mm wide the scale is 1.5, so x 100 and width 32
    // become 150 and 48, while row heights stay as they are.
    item.rectMm = QRectF(r.x() * m_scale, r.y(), r.width() * m_scale, r.height());
    add(item);
}

void BandBuilder::line(double y) { add(ReportItem::line(QRectF(0, y, m_width, 0))); }

// The lowest item is the title frame, from 33 to 42 mm, which fits HeaderBlockMm of 43. Moving
// rows down means raising that constant too.
void headerBlock(BandBuilder &b, const HeaderWords &w, const HospitalHeader &h)
{
    ReportItem hospital = ReportItem::label(QRectF(0, 0, 125, 7), h.hospitalname);
    hospital.font = textFont(12, true);
    b.addStretched(hospital);
    b.word(0, 7, 125, h.hospaddr);
    b.word(130, 0, 20, w.hosptel);
    b.word(150, 0, 46, h.hosptel);
    b.word(130, 6, 20, w.hospfax);
    b.word(150, 6, 46, h.hospfax);
    b.line(13);
    // Room for the longest words of the shipped languages (Geburtsdatum,
    // Geschlecht); a longer word of an edited file prints smaller.
    b.word(0, 15, 18, w.Name);
    b.value(18, 15, 62, "QRLab_TName");
    b.word(82, 15, 14, w.ID);
    b.value(96, 15, 30, "QRLab_TID");
    b.word(127, 15, 27, w.Bir);
    b.value(154, 15, 42, "QRLab_TBir");
    b.word(0, 21, 18, w.Address);
    b.value(18, 21, 178, "QRLab_TAddr");
    b.word(0, 27, 18, w.Height);
    b.value(18, 27, 22, "QRLab_THeight");
    b.word(42, 27, 18, w.Weight);
    b.value(60, 27, 22, "QRLab_TWeight");
    b.value(84, 27, 22, "lblBMI");
    b.word(107, 27, 20, w.Sex);
    b.value(127, 27, 18, "QRLab_TSex");
    b.word(146, 27, 14, w.Tel);
    b.value(160, 27, 36, "QRLab_TTel");
    b.addStretched(ReportItem::frame(QRectF(0, 33, DesignWidthMm, 9)));
    ReportItem title = ReportItem::label(QRectF(0, 33, DesignWidthMm, 9), w.Title);
    title.font = textFont(14, true);
    title.alignment = Qt::AlignCenter;
    b.addStretched(title);
}

// Two rows at 0 and 6 mm, each 5 mm high, end at 11 mm, within RecordBlockMm of 12. Positions
// count from the builder's top, so set that first.
void recordBlock(BandBuilder &b, const HeaderWords &w)
{
    b.word(0, 0, 32, w.RcdTime);
    b.value(32, 0, 66, "QRLab_TRcdDate");
    b.word(100, 0, 32, w.RcdEnd);
    b.value(132, 0, 64, "QRLab_TRcdEnd");
    b.word(0, 6, 32, w.Duration);
    b.value(32, 6, 66, "QRLab_TDuration");
    b.word(100, 6, 32, w.Analyzed);
    b.value(132, 6, 64, "QRLab_AnalyzedV");
}

// The gap between the comment caption and the doctor's row is room to write in. The last line at
// 28 mm stays within ClosingBlockMm of 30.
void closingBlock(BandBuilder &b, const HeaderWords &w)
{
    b.line(0);
    b.word(0, 2, 60, w.comment);
    b.word(120, 20, 30, w.doctor);
    b.line(28);
}

void setListFormBands(ReportDefinition &r, const BandBuilder &head, double headHeight,
                      std::span<const ListFormColumn> columns, const LabelValues &values, const HeaderWords &words)
{
    QList<ReportItem> detail;
    for (const ListFormColumn &c : columns) {
        // Column positions are used as given, without the stretching of the header, so the table
        // of columns must already fit the page. Each field is 5 mm high from 0.5 mm on, which
        // centres it in the 6 mm band.
        ReportItem item = ReportItem::dataField(QRectF(c.x, 0.5, c.w, RowMm), QString::fromLatin1(c.field),
                                                c.mask ? QString::fromLatin1(c.mask) : QString());
        item.font = textFont(9);
        item.alignment = Qt::AlignCenter;
        detail.append(item);
    }

    // The builder keeps a reference to values, which outlives it here. It takes the default
    // portrait width, so the closing block is not stretched.
    BandBuilder summary(values);
    // The block starts 2 mm below the last row, which is why the band's height adds 2 as well.
    summary.setTop(2);
    closingBlock(summary, words);

    // Assigning the list drops any bands the report held before.
    r.bands = {ReportBand{BandKind::PageHeader, headHeight, head.items()},
               ReportBand{BandKind::Detail, RowMm + 1, detail},
               ReportBand{BandKind::Summary, ClosingBlockMm + 2, summary.items()}};
}

} // namespace tl::report::formblocks
