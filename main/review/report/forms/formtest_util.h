/*
 * Gives the form tests ways to load texts, look into laid-out pages and draw them. The search
 * helpers return pointers into the page they are given, so that page must stay alive and unchanged
 * while a result is in use. For checks on drawn output, a page is rendered at a fixed number of
 * pixels per millimetre, and pixelAt converts a position with the same factor. pdfOf draws the
 * pages through the same renderPage into a file.
 */
#pragma once

// Helpers of the report-form tests: the shipped language files, finding
// placed items, rendering a page to an image or a PDF.

#include "core/settings/globals.h"
#include "core/texts/languagefile.h"
#include "review/report/bandreport.h"
#include "review/report/pagetest_util.h"
#include "shippedlan.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace tl::report::testing {

// A file that can't be opened is read as empty text, so the trouble shows in the test as missing
// words. The index is not checked and must lie within LanguageFiles.
inline tl::core::LanguageFile shippedLanguage(int language)
{
    QFile f(tl::testing::shippedLanDir() + QStringLiteral("/") + tl::core::LanguageFiles[size_t(language)]);
    return tl::core::LanguageFile::fromText(f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
}

// The whole text must match, case included. The first match wins when a text occurs twice, and
// nullptr means none.
inline const PlacedItem *findText(const ReportPage &page, const QString &text)
{
    for (const PlacedItem &p : page.items)
        if (p.item.text == text)
            return &p;
    return nullptr;
}

inline const PlacedItem *findPicture(const ReportPage &page)
{
    for (const PlacedItem &p : page.items)
        if (p.item.kind == ItemKind::Image)
            return &p;
    return nullptr;
}

inline QList<const PlacedItem *> pictures(const ReportPage &page)
{
    QList<const PlacedItem *> found;
    for (const PlacedItem &p : page.items)
        if (p.item.kind == ItemKind::Image)
            found.append(&p);
    return found;
}

// Each comparison adds 0 or 1, as && binds tighter than +=. It counts data field items naming this
// field, whatever text they hold.
inline int fieldCount(const ReportPage &page, const QString &field)
{
    int n = 0;
    for (const PlacedItem &p : page.items)
        n += p.item.kind == ItemKind::DataField && p.item.field == field;
    return n;
}

// The 0.01 mm of slack absorbs rounding from scaled positions. normalized() turns a rectangle with
// negative width or height around, so that its edges compare properly.
inline bool insidePrintable(const ReportPage &page, const QRectF &printable)
{
    const QRectF area = printable.adjusted(-0.01, -0.01, 0.01, 0.01);
    for (const PlacedItem &p : page.items) {
        const QRectF r = p.rectMm.normalized();
        if (r.left() < area.left() || r.top() < area.top() || r.right() > area.right() || r.bottom() > area.bottom())
            return false;
    }
    return true;
}

// An A4 page of 210 x 297 mm becomes 840 x 1188 pixels.
inline constexpr double PxPerMm = 4.0;

inline QImage rendered(const ReportPage &page)
{
    QImage image(qRound(page.sizeMm.width() * PxPerMm), qRound(page.sizeMm.height() * PxPerMm), QImage::Format_RGB32);
    QPainter painter(&image);
    renderPage(painter, page, QRectF(image.rect()));
    return image;
}

// Cuts down to the pixel that contains the point: 10.3 mm is 41.2 and gives 41.
inline QPoint pixelAt(const QPointF &mm) { return QPoint(int(mm.x() * PxPerMm), int(mm.y() * PxPerMm)); }

// Keeps an image where REPORT_PAGES_DIR points, to be looked at.
inline void keep(const QImage &image, const QString &name)
{
    // Without the variable nothing is written, so ordinary test runs leave no images behind.
    const QByteArray dir = qgetenv("REPORT_PAGES_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

// Writes the pages as an A4 PDF and gives back its bytes.
inline QByteArray pdfOf(const ReportPages &pages, const QString &path)
{
    {
        // The inner block destroys the painter first and the writer after it, which completes the
        // file before it is read back below.
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // With no margins, the writer's width and height span the whole sheet, so the page is
        // drawn at its true size.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(150);
        QPainter painter(&pdf);
        // The writer starts on its first page, so a new one is needed just from the second on;
        // otherwise the PDF would open with a blank sheet.
        for (int i = 0; i < pages.size(); ++i) {
            if (i > 0)
                pdf.newPage();
            renderPage(painter, pages[i], QRectF(0, 0, pdf.width(), pdf.height()));
        }
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tl::report::testing
