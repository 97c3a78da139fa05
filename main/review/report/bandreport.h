#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QPainter;

namespace tl::report {

// Paper, orientation and margins of a report, all in millimetres.
struct PageSetup {
    enum class Orientation { Portrait, Landscape };
    QSizeF paperMm{210.0, 297.0}; // A4, given upright
    Orientation orientation = Orientation::Portrait;
    QMarginsF marginsMm; // left, top, right, bottom

    // The sheet as it is printed (width and height swapped for landscape).
    QSizeF pageSizeMm() const;
    // The area inside the margins, in page millimetres.
    QRectF printableMm() const;
};

enum class ItemKind { Label, DataField, Image, Line, Frame };

// One item of a band; its rectangle is in millimetres from the band's top
// left corner (the band spans the printable width).
struct ReportItem {
    ItemKind kind = ItemKind::Label;
    QRectF rectMm;
    QString text;  // label text
    QString field; // data field: the row source's field
    QString mask;  // data field: display mask, empty for the plain value
    QImage image;
    bool stretch = true; // image: fill the rectangle, else natural size
    bool centre = true;  // image without stretch: centred, else top left
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QFont font;
    QColor colour = Qt::black;
    double penMm = 0.25; // line and frame width

    static ReportItem label(const QRectF &rectMm, const QString &text);
    static ReportItem dataField(const QRectF &rectMm, const QString &field, const QString &mask = {});
    static ReportItem picture(const QRectF &rectMm, const QImage &image);
    // A line from the rectangle's top left to its bottom right corner.
    static ReportItem line(const QRectF &rectMm);
    static ReportItem frame(const QRectF &rectMm);
};

enum class BandKind { PageHeader, Title, Detail, Summary, PageFooter };

struct ReportBand {
    BandKind kind = BandKind::Detail;
    double heightMm = 0.0;
    QList<ReportItem> items;
};

// The rows a detail band repeats over (a query's rows, an event list).
class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, const QString &field) const = 0;
};

// A report: its bands in any order (each kind at most once) and options.
// Without a row source the detail band prints once; with one, once per row.
struct ReportDefinition {
    PageSetup page;
    QList<ReportBand> bands;
    const RowSource *rows = nullptr;
    bool firstPageHeader = true; // the page header also on page 1
    bool lastPageFooter = true;  // the page footer also on the last page
    bool printIfEmpty = true;    // pages even when the row source has no rows
};

// An item placed on a page: page millimetres, data fields resolved to text.
struct PlacedItem {
    ReportItem item;
    QRectF rectMm;
};

struct ReportPage {
    QSizeF sizeMm;
    QList<PlacedItem> items;
};

using ReportPages = QList<ReportPage>;

// Lays the report out into pages. A band taller than the space between the
// margins is placed at the top of a page of its own and cut at the margin.
ReportPages layoutReport(const ReportDefinition &report);

// A composite report: the page lists one after the other.
ReportPages concatenate(const QList<ReportPages> &parts);

// Paints the page stretched into target (device coordinates of the painter):
// the same call serves the preview, the printer and the JPEG page. The
// background is white.
void renderPage(QPainter &painter, const ReportPage &page, const QRectF &target);

} // namespace tl::report
