#pragma once

// Helpers of the report tests: numbered pages to print or show, and the
// number of pages in a written PDF.

#include "review/report/bandreport.h"

#include <QByteArray>

namespace tl::report::testing {

// Pages whose only item is a label with the page's number, from 1.
inline ReportPages numberedPages(int count)
{
    ReportPages pages;
    for (int i = 1; i <= count; ++i) {
        const ReportItem item = ReportItem::label(QRectF(20, 20, 50, 10), QString::number(i));
        pages.append(ReportPage{QSizeF(210, 297), {PlacedItem{item, item.rectMm}}});
    }
    return pages;
}

// Page objects of the PDF (the page tree, "/Type /Pages", is not one).
inline int pdfPageCount(const QByteArray &pdf)
{
    int count = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (pdf.mid(at + 11, 1) != "s")
            ++count;
    return count;
}

} // namespace tl::report::testing
