/*
 * Turns a report definition into pages of placed items and paints such pages. layoutReport drives
 * a PageFlow, which stacks the bands from the top margin down, opens new pages as needed and
 * resolves data fields to text, so the finished pages no longer need the row source. renderPage
 * then maps one page onto any rectangle of a painter, working in tenths of a millimetre. Layout
 * uses page millimetres throughout and measures no text; fitting a text to its box happens only
 * while painting.
 */
#include "review/report/bandreport.h"

#include "review/report/displaymask.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace tl::report {

namespace {

// Painting works in tenths of a millimetre so that fonts get whole pixel sizes.
constexpr double kUnitsPerMm = 10.0;
// A point is 1/72 inch, about 0.353 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kMmPerInch = 25.4;

// Gives the first band of the kind, so a second one of the same kind is ignored. The pointer leads
// into report.bands and holds only while that list is unchanged.
const ReportBand *findBand(const ReportDefinition &report, BandKind kind)
{
    for (const ReportBand &band : report.bands)
        if (band.kind == kind)
            return &band;
    return nullptr;
}

// Fills pages from top to bottom. Call startPage first, then addBody for each band in print order,
// then finishPage(true), then take. m_y is the top of the free space on the current page, and
// place works on the last page in the list, so one must exist.
class PageFlow
{
public:
    explicit PageFlow(const ReportDefinition &report)
        : m_report(report), m_area(report.page.printableMm()), m_header(findBand(report, BandKind::PageHeader)),
          m_footer(findBand(report, BandKind::PageFooter))
    {
        // The footer's room is kept on every page, even on a last page that leaves the footer out,
        // because a band is placed before it is known whether its page is the last. A4 with 10 mm
        // margins and a 10 mm footer gives 287 - 10 = 277.
        m_bodyBottom = m_area.bottom() - (m_footer ? m_footer->heightMm : 0.0);
    }

    void startPage()
    {
        m_pages.append(ReportPage{m_report.page.pageSizeMm(), {}});
        m_y = m_area.top();
        // Placing the header moves m_y below it; without one the body starts right at the top
        // margin.
        if (m_header && (m_pages.size() > 1 || m_report.firstPageHeader))
            place(*m_header, -1, m_y);
        m_bodyOnPage = false;
    }

    // A body band (title, detail, summary): on a new page when it does not
    // fit below what this page already holds.
    void addBody(const ReportBand &band, int row)
    {
        // Breaks only when the page already holds a body band; otherwise a band taller than the
        // page would leave an empty page before it. The small tolerance keeps rounding from
        // pushing out a band that fits exactly, as with 37 + 25 * 10 = 287.
        if (m_bodyOnPage && m_y + band.heightMm > m_bodyBottom + 1e-9) {
            finishPage(false);
            startPage();
        }
        place(band, row, m_y);
        m_bodyOnPage = true;
    }

    void finishPage(bool last)
    {
        // The footer sits at the bottom margin however far the body reached.
        if (m_footer && (!last || m_report.lastPageFooter))
            place(*m_footer, -1, m_area.bottom() - m_footer->heightMm);
    }

    // Empties the flow, so it is the last call.
    ReportPages take() { return std::move(m_pages); }

private:
    // Copies the band's items onto the current page, shifted from band to page coordinates. A row
    // of -1 stands for no row and leaves data fields empty.
    void place(const ReportBand &band, int row, double top)
    {
        ReportPage &page = m_pages.last();
        for (const ReportItem &item : band.items) {
            PlacedItem placed{item, item.rectMm.translated(m_area.left(), top)};
            if (item.kind == ItemKind::DataField)
                placed.item.text = row >= 0 && m_report.rows
                                       ? formatMasked(m_report.rows->value(row, item.field), item.mask)
                                       : QString();
            page.items.append(std::move(placed));
        }
        // A footer placed above the end of an overlong body does not pull m_y back.
        if (top >= m_y)
            m_y = top + band.heightMm;
    }

    // Only referenced, as are the two bands below, so the definition must outlive the flow.
    const ReportDefinition &m_report;
    const QRectF m_area;
    const ReportBand *m_header;
    const ReportBand *m_footer;
    double m_bodyBottom = 0.0;
    double m_y = 0.0;
    bool m_bodyOnPage = false;
    ReportPages m_pages;
};

// Converts the font to a pixel size in painting units: 20 pt * 0.353 * 10 gives 71. A font set in
// pixels reports no point size and is read at 96 dpi. At least 1 is kept, since Qt rejects a pixel
// size of zero.
QFont scaledFont(const QFont &font)
{
    QFont f(font);
    double points = font.pointSizeF();
    if (points <= 0.0)
        points = font.pixelSize() * 72.0 / 96.0;
    f.setPixelSize(std::max(1, int(std::lround(points * kMmPerPoint * kUnitsPerMm))));
    return f;
}

// A one-line text too wide for its box is printed smaller rather than cut:
// the words of some languages are longer than the box the form gives them.
bool hasHan(const QString &text)
{
    for (QChar c : text)
        if (c.script() == QChar::Script_Han)
            return true;
    return false;
}

// A Chinese font with a real bold face, or empty when none is installed.
// Without one Qt thickens the strokes itself, which smears at page zoom.
QString chineseBoldFamily()
{
    // Searched once per run, since walking the font database is slow; fonts installed later go
    // unnoticed. Simplified Chinese families come before traditional ones.
    static const QString family = [] {
        for (auto system : {QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese})
            for (const QString &f : QFontDatabase::families(system))
                for (const QString &style : QFontDatabase::styles(f))
                    if (QFontDatabase::weight(f, style) >= QFont::DemiBold)
                        return f;
        return QString();
    }();
    return family;
}

// Settles the face first and measures afterwards, because another family changes the text's width.
QFont fittedFont(QPainter &painter, const ReportItem &item, double width)
{
    QFont f = scaledFont(item.font);
    if (f.bold() && hasHan(item.text)) {
        const QString bold = chineseBoldFamily();
        if (bold.isEmpty())
            f.setBold(false);
        else
            f.setFamilies({bold});
    }
    // The wrap flag travels as an extra bit in the alignment. Wrapped text can use several lines
    // and keeps its size.
    if ((int(item.alignment) & Qt::TextWordWrap) != 0 || item.text.isEmpty() || width <= 0.0)
        return f;
    const double wide = QFontMetricsF(f, painter.device()).horizontalAdvance(item.text);
    // Shrinks in proportion and rounds down: 71 px for a text 800 wide in a box of 500 becomes 44.
    if (wide > width)
        f.setPixelSize(std::max(1, int(f.pixelSize() * width / wide)));
    return f;
}

QRectF units(const QRectF &mm)
{
    return {mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm};
}

void drawImage(QPainter &painter, const ReportItem &item, const QRectF &box)
{
    if (item.image.isNull())
        return;
    if (item.stretch) {
        painter.drawImage(box, item.image);
        return;
    }
    // Natural size from the picture's own resolution (96 dpi when it has none).
    const double dpmX = item.image.dotsPerMeterX() > 0 ? item.image.dotsPerMeterX() : 96.0 / kMmPerInch * 1000.0;
    const double dpmY = item.image.dotsPerMeterY() > 0 ? item.image.dotsPerMeterY() : 96.0 / kMmPerInch * 1000.0;
    // Pixels to millimetres to units: 30 pixels at 1000 dots per metre are 30 mm, or 300 units.
    const QSizeF size(item.image.width() * 1000.0 / dpmX * kUnitsPerMm,
                      item.image.height() * 1000.0 / dpmY * kUnitsPerMm);
    QRectF at(box.topLeft(), size);
    if (item.centre)
        at.moveCenter(box.center());
    // A picture larger than its box is cut at the edge; the restore keeps that clip from the items
    // that follow.
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawImage(at, item.image);
    painter.restore();
}

} // namespace

QSizeF PageSetup::pageSizeMm() const
{
    // Sorting the sides makes the result independent of which way round the paper was given.
    const double shortSide = std::min(paperMm.width(), paperMm.height());
    const double longSide = std::max(paperMm.width(), paperMm.height());
    return orientation == Orientation::Landscape ? QSizeF(longSide, shortSide) : QSizeF(shortSide, longSide);
}

QRectF PageSetup::printableMm() const { return QRectF(QPointF(0, 0), pageSizeMm()).marginsRemoved(marginsMm); }

// Like the other factories, sets only what its kind needs; font, colour, pen and alignment keep
// their defaults until the caller changes them.
ReportItem ReportItem::label(const QRectF &rectMm, const QString &text)
{
    ReportItem item;
    item.kind = ItemKind::Label;
    item.rectMm = rectMm;
    item.text = text;
    return item;
}

ReportItem ReportItem::dataField(const QRectF &rectMm, const QString &field, const QString &mask)
{
    ReportItem item;
    item.kind = ItemKind::DataField;
    item.rectMm = rectMm;
    item.field = field;
    item.mask = mask;
    return item;
}

ReportItem ReportItem::picture(const QRectF &rectMm, const QImage &image)
{
    ReportItem item;
    item.kind = ItemKind::Image;
    item.rectMm = rectMm;
    item.image = image;
    return item;
}

ReportItem ReportItem::line(const QRectF &rectMm)
{
    ReportItem item;
    item.kind = ItemKind::Line;
    item.rectMm = rectMm;
    return item;
}

ReportItem ReportItem::frame(const QRectF &rectMm)
{
    ReportItem item;
    item.kind = ItemKind::Frame;
    item.rectMm = rectMm;
    return item;
}

ReportPages layoutReport(const ReportDefinition &report)
{
    const int rowCount = report.rows ? report.rows->rowCount() : 0;
    // Only a row source without rows counts as empty; a report with no source at all still prints.
    if (report.rows && rowCount == 0 && !report.printIfEmpty)
        return {};
    PageFlow flow(report);
    flow.startPage();
    // Bands go out in this fixed order whatever their order in the list.
    if (const ReportBand *title = findBand(report, BandKind::Title))
        flow.addBody(*title, -1);
    if (const ReportBand *detail = findBand(report, BandKind::Detail)) {
        if (report.rows) {
            for (int row = 0; row < rowCount; ++row)
                flow.addBody(*detail, row);
        } else {
            flow.addBody(*detail, -1);
        }
    }
    if (const ReportBand *summary = findBand(report, BandKind::Summary))
        flow.addBody(*summary, -1);
    // Only here is it certain that the current page is the last one.
    flow.finishPage(true);
    return flow.take();
}

ReportPages concatenate(const QList<ReportPages> &parts)
{
    ReportPages all;
    for (const ReportPages &part : parts)
        all += part;
    return all;
}

void renderPage(QPainter &painter, const ReportPage &page, const QRectF &target)
{
    painter.save();
    painter.fillRect(target, Qt::white);
    // A page without a size would make the scale below divide by zero.
    if (page.sizeMm.isEmpty()) {
        painter.restore();
        return;
    }
    // The clip must come before the transform, as target is in the painter's incoming coordinates.
    // Afterwards one unit is 0.1 mm: a 100 mm page on 200 pixels scales by 200 / 1000 = 0.2. Both
    // axes scale separately, so a target of other proportions distorts the page.
    painter.setClipRect(target, Qt::IntersectClip);
    painter.translate(target.topLeft());
    painter.scale(target.width() / (page.sizeMm.width() * kUnitsPerMm),
                  target.height() / (page.sizeMm.height() * kUnitsPerMm));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PlacedItem &placed : page.items) {
        const ReportItem &item = placed.item;
        const QRectF box = units(placed.rectMm);
        switch (item.kind) {
        case ItemKind::Label:
        case ItemKind::DataField:
            painter.setFont(fittedFont(painter, item, box.width()));
            painter.setPen(item.colour);
            painter.drawText(box, int(item.alignment), item.text);
            break;
        case ItemKind::Image:
            drawImage(painter, item, box);
            break;
        case ItemKind::Line:
            // The width is in units and so scales with the page: 0.25 mm is 2.5 units.
            painter.setPen(QPen(item.colour, item.penMm * kUnitsPerMm));
            painter.drawLine(box.topLeft(), box.bottomRight());
            break;
        case ItemKind::Frame:
            painter.setPen(QPen(item.colour, item.penMm * kUnitsPerMm));
            // Keeps the frame from filling over items drawn before it, whatever brush the painter
            // came with.
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
            break;
        }
    }
    painter.restore();
}

} // namespace tl::report
