/*
 * Prints to a PDF file through a real QPrinter and counts its pages, checks that calls outside a
 * job fail, and tests the choice of a system printer with a fake printer list.
 */
#include "review/report/print/printertarget.h"

#include "review/report/pagetest_util.h"
#include "tl/platform/fakedesktop.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tl::report;
using tl::report::testing::numberedPages;
using tl::report::testing::pdfPageCount;

TEST(PrinterTarget, PrintsTheRangeToThePdfPrinterWithDriverCopiesOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    usePdfPrinter(printer, path);
    // Set to 3 so that the later check for 1 shows that beginJob overrides it.
    printer.setCopyCount(3);
    PrinterTarget target(printer);

    // Pages 2 and 3 in two copies make two jobs of two pages, both written to the same path.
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
    // No job has begun, so the target has no painter to draw with.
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

    // The default is still refused, so the search must move on to the other name.
    printers.unusable = {QStringLiteral("Office")};
    EXPECT_TRUE(useSystemPrinter(printer, printers));
}
