// The printed note: what each page holds, where the lines break, and the
// pages of the PDF the printer target writes.
#include "live/noteprint/noteprint.h"

#include "core/texts/monitordialogtexts.h"
#include "review/report/forms/formtest_util.h"
#include "review/report/print/printertarget.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::live;
using namespace tl::report::testing;

namespace {

int lineCount(const report::ReportPage &page)
{
    int n = 0;
    for (const report::PlacedItem &p : page.items)
        n += p.item.kind == report::ItemKind::Line;
    return n;
}

QStringList printedLines(const report::ReportPage &page)
{
    QStringList lines;
    for (const report::PlacedItem &p : page.items)
        if (p.item.kind == report::ItemKind::DataField)
            lines.append(p.item.text);
    return lines;
}

int pdfPagesOf(const report::ReportPages &pages, const QString &path)
{
    QPrinter printer;
    report::usePdfPrinter(printer, path);
    report::PrinterTarget target(printer);
    EXPECT_TRUE(report::printPages(target, pages, 1, int(pages.size()), 1));
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? pdfPageCount(f.readAll()) : -1;
}

NoteContent englishNote(const QString &text)
{
    const core::NotePrintTexts texts = core::notePrintTexts(shippedLanguage(2));
    return {texts.title, texts.doctor, text};
}

} // namespace

// An empty note still prints one A4 page: title, the two header rules, the
// page number, and the summary's rule, doctor's line and signing rule.
TEST(NotePrint, EmptyNotePrintsOnePageWithTitleRulesAndDoctorsLine)
{
    const report::ReportPages pages = notePages(englishNote(QStringLiteral(" \r\n\t\n ")));
    ASSERT_EQ(pages.size(), 1);
    const report::ReportPage &page = pages[0];
    EXPECT_EQ(page.sizeMm, QSizeF(210, 297));
    const auto *title = findText(page, QStringLiteral("Monitoring notes"));
    const auto *doctor = findText(page, QStringLiteral("Doctor:"));
    const auto *number = findText(page, QStringLiteral("1"));
    ASSERT_TRUE(title && doctor && number);
    EXPECT_TRUE(doctor->item.font.bold());
    EXPECT_GT(doctor->rectMm.top(), title->rectMm.bottom());
    EXPECT_GT(number->rectMm.left(), page.sizeMm.width() / 2) << "the page number sits at the right";
    EXPECT_EQ(lineCount(page), 4);
    EXPECT_TRUE(printedLines(page).isEmpty());
    EXPECT_TRUE(insidePrintable(page, QRectF(0, 0, 210, 297).adjusted(10, 10, -10, -10)));
    keep(rendered(page), QStringLiteral("note-empty.png"));
    QTemporaryDir dir;
    EXPECT_EQ(pdfPagesOf(pages, dir.filePath(QStringLiteral("empty.pdf"))), 1);
}

// A note of 200 lines: every page has the header and its number, the lines
// follow in order, the summary comes once after the last line.
TEST(NotePrint, LongNoteRepeatsTheHeaderAndEndsWithTheSummaryOnce)
{
    QStringList typed;
    for (int i = 1; i <= 200; ++i)
        typed.append(QStringLiteral("Line %1: SpO2 steady, pulse regular.").arg(i));
    const report::ReportPages pages = notePages(englishNote(typed.join(QLatin1Char('\n'))));
    ASSERT_GE(pages.size(), 3);
    QStringList lines;
    int doctors = 0;
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(findText(pages[i], QStringLiteral("Monitoring notes")));
        EXPECT_TRUE(findText(pages[i], QString::number(i + 1)));
        lines += printedLines(pages[i]);
        doctors += findText(pages[i], QStringLiteral("Doctor:")) != nullptr;
        EXPECT_TRUE(insidePrintable(pages[i], QRectF(0, 0, 210, 297).adjusted(10, 10, -10, -10)));
    }
    EXPECT_EQ(lines, typed);
    EXPECT_EQ(doctors, 1);
    EXPECT_TRUE(findText(pages.last(), QStringLiteral("Doctor:")));
    keep(rendered(pages[0]), QStringLiteral("note-long-1.png"));
    keep(rendered(pages.last()), QStringLiteral("note-long-last.png"));
    QTemporaryDir dir;
    EXPECT_EQ(pdfPagesOf(pages, dir.filePath(QStringLiteral("long.pdf"))), pages.size());
}

TEST(NotePrint, LinesBreakAtLineEndsAndWhereTheyAreTooWide)
{
    QFont font;
    font.setPointSizeF(10);
    const QString longWord(400, QLatin1Char('x'));
    const struct {
        QString text;
        QStringList expected;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("a\r\nb\rc\n\nd"), {"a", "b", "c", "", "d"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(noteLines(c.text, 188, font), c.expected) << c.text.toStdString();

    // Too wide for the band: broken at blanks, or anywhere in one long word;
    // nothing is lost.
    const QStringList words = noteLines(QStringList(60, QStringLiteral("word")).join(' '), 188, font);
    EXPECT_GT(words.size(), 1);
    EXPECT_EQ(words.join(' '), QStringList(60, QStringLiteral("word")).join(' '));
    const QStringList pieces = noteLines(longWord, 188, font);
    EXPECT_GT(pieces.size(), 1);
    EXPECT_EQ(pieces.join(QString()), longWord);
    EXPECT_EQ(trimNote(QStringLiteral("\n  note \r\n")), QStringLiteral("note"));
}
