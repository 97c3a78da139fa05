// The SpO2 entries on a real SQLite file: the desaturation list's row count
// is the current patient's EventInfo_Table rows, and the chooser decides on
// that same count.
#include "review/report/choosers/spo2entries.h"

#include "tl/datetime.h"
#include "review/report/choosers/chooserrules.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::report;

namespace {

// Flattens the pages to the text of their items in page order. Position and font are lost, so the
// tests ask just whether a text occurs.
QStringList texts(const ReportPages &pages)
{
    QStringList out;
    for (const ReportPage &p : pages)
        for (const PlacedItem &i : p.items)
            out << i.item.text;
    return out;
}

} // namespace

// Two entries share one database and differ in the patient number alone: 5 has two rows, 6 has
// none.
TEST(Spo2Entries, DesaturationListCountsThePatientsRowsAndTheChooserFollows)
{
    QTemporaryDir dir;
    {
        // The inner block ends the life of db, the query and both entries, whose lambdas hold
        // copies of db, before the connection is removed below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spo2entries"));
        db.setDatabaseName(dir.filePath(QStringLiteral("events.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table EventInfo_Table (IndexNo integer, Name text, EventNo integer, Start float,"
                           " Finish float, Duration float, Onset integer, Low integer, PrLo integer, PrHi integer)"));
        // The four placeholders are EventNo, Start, Finish and Duration, in that order. The other
        // columns are the same in both rows.
        ASSERT_TRUE(q.prepare("insert into EventInfo_Table values (5, 'x', ?, ?, ?, ?, 17, 84, 58, 92)"));
        const QDateTime start(QDate(2024, 3, 7), QTime(22, 5, 9));
        for (int i = 1; i <= 2; ++i) {
            q.addBindValue(i);
            // The first event starts 60 s after 22:05:09, at 22:06:09, and the second at 22:07:09.
            // Each finishes 20 s after its start.
            q.addBindValue(tl::fromQDateTime(start.addSecs(i * 60)));
            q.addBindValue(tl::fromQDateTime(start.addSecs(i * 60 + 20)));
            // The duration is stored as a fraction of a day: 20 s of 86400.
            q.addBindValue(20.0 / 86400);
            ASSERT_TRUE(q.exec());
        }

        DesReportTexts t;
        t.header.Title = QStringLiteral("Desaturation events");
        const ReportEntry withRows = desReportEntry(t, {}, {}, db, 5);
        const ReportEntry without = desReportEntry(t, {}, {}, db, 6);
        EXPECT_EQ(withRows.rowCount(), 2);
        EXPECT_EQ(without.rowCount(), 0);
        const QStringList shown = texts(withRows.pages({}));
        // This is the start of the first event. The two spaces between date and time are part of
        // the expected text.
        EXPECT_TRUE(shown.contains(QStringLiteral("03-07  22:06:09")));
        EXPECT_TRUE(shown.contains(QStringLiteral("17")));

        // Events counted by the analysis, but this patient has no rows.
        PrintChooserRules rules;
        // These counts speak of four events in an analysed range, so the row count of 0 passed to
        // show is what has to keep the list disabled and out of the composite.
        ChooserCounts counts;
        counts.SeEventCount = 4;
        counts.RangeSampleCount = 100;
        counts.ReportAnalysisOk = true;
        rules.show(counts, without.rowCount());
        EXPECT_FALSE(rules.isEnabled(ReportKind::DesReport));
        EXPECT_FALSE(rules.compositeReports().contains(ReportKind::DesReport));
        db.close();
    }
    // Qt warns and leaves queries unusable if a connection is removed while a QSqlDatabase or
    // QSqlQuery still uses it, hence this call after the block.
    QSqlDatabase::removeDatabase(QStringLiteral("spo2entries"));
}

// QRLabel30 stands in both the values and the captions, and the caption must replace it. Qhispo2
// has no caption, so its 99 must come through.
TEST(Spo2Entries, SummaryTakesTheChoosersSentencesOverItsValues)
{
    LabelValues values;
    values[QStringLiteral("QRLabel30")] = QStringLiteral("stale");
    values[QStringLiteral("Qhispo2")] = QStringLiteral("99");
    // The picture's pixels are left unset, as the checks read texts and no pixels.
    const ReportEntry e = comReportEntry({}, {}, values, QImage(736, 450, QImage::Format_RGB32));
    ReportInputs in;
    in.captions[QStringLiteral("QRLabel30")] = QStringLiteral("drop 4 % for 10 s");
    const QStringList shown = texts(e.pages(in));
    EXPECT_TRUE(shown.contains(QStringLiteral("drop 4 % for 10 s")));
    EXPECT_TRUE(shown.contains(QStringLiteral("99")));
    EXPECT_FALSE(shown.contains(QStringLiteral("stale")));
}
