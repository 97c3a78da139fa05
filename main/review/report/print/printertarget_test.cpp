#include "review/report/print/printertarget.h"

#include "tl/platform/fakedesktop.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tl::report;

namespace {

ReportPages numberedPages(int count)
{
    ReportPages pages;
    for (int i = 1; i <= count; ++i) {
        const ReportItem item = ReportItem::label(QRectF(20, 20, 50, 10), QString::number(i));
        pages.append(ReportPage{QSizeF(210, 297), {PlacedItem{item, item.rectMm}}});
    }
    return pages;
}

int pdfPageCount(const QByteArray &pdf)
{
    int count = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (pdf.mid(at + 11, 1) != "s")
            ++count;
    return count;
}

} // namespace

TEST(PrinterTarget, PrintsTheRangeToThePdfPrinterWithDriverCopiesOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    usePdfPrinter(printer, path);
    printer.setCopyCount(3);
    PrinterTarget target(printer);

    ASSERT_TRUE(printPages(target, numberedPages(4), 2, 3, 2));
    EXPECT_EQ(printer.copyCount(), 1);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // Each copy is a job of its own; the PDF printer keeps the last one.
    EXPECT_EQ(pdfPageCount(pdf), 2);
}

TEST(PrinterTarget, FailsWithoutAStartedJob)
{
    QPrinter printer;
    PrinterTarget target(printer);
    EXPECT_FALSE(target.printPage(numberedPages(1).first()));
    EXPECT_FALSE(target.endJob());
}

TEST(PrinterTarget, SystemPrinterOnlyWhenOneCanBeOpened)
{
    QPrinter printer;
    tl::platform::FakePrinters printers;
    EXPECT_FALSE(useSystemPrinter(printer, printers));

    printers.printers = {QStringLiteral("Office"), QStringLiteral("Ward")};
    printers.defaultPrinter = QStringLiteral("Office");
    printers.unusable = {QStringLiteral("Office"), QStringLiteral("Ward")};
    EXPECT_FALSE(useSystemPrinter(printer, printers));

    printers.unusable = {QStringLiteral("Office")};
    EXPECT_TRUE(useSystemPrinter(printer, printers));
}
