// The event list over a real database: its order, the title-click sort and
// the CSV export the window writes.
#include "core/database/testsupport.h"
#include "review/snuevent/snueventlist.h"
#include "review/snuevent/snueventtestdata.h"

#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tl;
using namespace tl::snuevent;
namespace sd = tl::snuevent::testdata;

namespace {

// Gives each test an open list over the four events of eventRows().
class SnuEventList : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        core::testing::DatabaseTest::SetUp();
        QString error;
        // The rows must be stored before open(), which reads them once: rows added afterwards
        // would not appear. A failed store ends the setup, with the database's message in the
        // output.
        ASSERT_TRUE(analysis::DmEventTables(db()).replaceSnuEvents(sd::eventRows(), &error)) << error.toStdString();
        model = std::make_unique<SnuEventListModel>(db());
        model->open();
    }
    // Goes through the model's text and not the database, so it gives the order a user sees.
    // Column 0 is ItemNo.
    QList<int> itemNos() const
    {
        QList<int> items;
        for (int r = 0; r < model->rowCount(); ++r)
            items << model->text(r, 0).toInt();
        return items;
    }
    // A misspelt name gives -1, which sortByColumn ignores and text() answers with an empty
    // string, so a typing error shows up as a wrong expectation and not as a crash.
    int column(const char *field) const { return snuEventColumnOf(QLatin1String(field)); }

    std::unique_ptr<SnuEventListModel> model;
};

} // namespace

TEST_F(SnuEventList, TitleClicksSortAscendingThenDescendingInUpperCase)
{
    EXPECT_EQ(itemNos(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(model->statement(), QStringLiteral("select * from SnuEvent_Table order by ItemNo"));

    model->sortByColumn(column("ItemNo")); // the first click keeps the order
    EXPECT_EQ(itemNos(), (QList<int>{1, 2, 3, 4}));
    // The order is unchanged but the statement is not: the original lower-case "order by" is cut
    // off and the new clause put in its place.
    EXPECT_EQ(model->statement(), QStringLiteral("SELECT * FROM SNUEVENT_TABLE Order By ITEMNO Asc"));

    model->sortByColumn(column("MinSpO2"));
    // Event 3 has no SpO2 value and the database sorts null lowest; then come 85, 91 and 93, which
    // are events 2, 1 and 4. Descending puts the null last.
    EXPECT_EQ(itemNos(), (QList<int>{3, 2, 1, 4})); // no value first
    model->sortByColumn(column("MinSpO2"));
    EXPECT_EQ(itemNos(), (QList<int>{4, 1, 2, 3}));
    EXPECT_EQ(model->statement(), QStringLiteral("SELECT * FROM SNUEVENT_TABLE Order By MINSPO2 Desc"));
    // A third click turns back to ascending; there is no unsorted state in the cycle.
    model->sortByColumn(column("MinSpO2"));
    EXPECT_EQ(itemNos(), (QList<int>{3, 2, 1, 4}));

    model->sortByColumn(column("StartTi"));
    // Event 4 starts at 01:40 but on the next day, so it stays last: the full date is compared,
    // not the time of day.
    EXPECT_EQ(itemNos(), (QList<int>{1, 2, 3, 4}));
    model->sortByColumn(column("Duration"));
    // A new column starts ascending again. The durations are 0, 12, 15 and 31 seconds for events
    // 4, 1, 2 and 3.
    EXPECT_EQ(itemNos(), (QList<int>{4, 1, 2, 3}));
    // Row 0 now means event 4, because startAt counts rows in the current order.
    EXPECT_EQ(model->startAt(0), sd::at(1, 40, 0));
}

TEST_F(SnuEventList, OnlyColumnsOfTheListReachTheStatement)
{
    review::SortState state;
    // A field name with further SQL behind it matches no column as a whole, so no statement comes
    // back at all.
    EXPECT_TRUE(snuEventSortStatement(snuEventListStatement(), QStringLiteral("EType; DROP TABLE x"), state).isEmpty());
    EXPECT_TRUE(snuEventSortStatement(snuEventListStatement(), QStringLiteral("PosSt"), state).isEmpty());
    // Still ascending after the two refusals, which shows they left the sort state alone. The name
    // is found whatever its case.
    EXPECT_EQ(snuEventSortStatement(snuEventListStatement(), QStringLiteral("etype"), state),
              QStringLiteral("SELECT * FROM SNUEVENT_TABLE Order By ETYPE Asc"));

    model->close();
    model->sortByColumn(column("EType")); // a closed list is not sorted
    EXPECT_FALSE(model->isOpen());
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(SnuEventList, ShowsAndExportsEachKindOfField)
{
    model->setDateFormat(QStringLiteral("dd/MM/yyyy"));
    // No reload happens in between; the new format applies to the values already held.
    EXPECT_EQ(model->text(0, column("StartTi")), QStringLiteral("01/01/2017 22:10:00"));
    // Row 3 is event 4, whose duration is a stored zero and not a null, so the grid shows it.
    EXPECT_EQ(model->text(3, column("Duration")), QStringLiteral("00:00:00"));
    EXPECT_EQ(model->text(2, column("MinSpO2")), QString());

    model->setDateFormat(QStringLiteral("yyyy/MM/dd"));
    // Two clicks give descending order, so the file below starts with event 4 and proves that the
    // export follows the grid.
    model->sortByColumn(column("MinSpO2"));
    model->sortByColumn(column("MinSpO2"));
    // Event 4 has nothing between the commas for its zero duration, though the grid shows one.
    // Event 3 has three empty fields in a row for its missing SpO2 and pulse values.
    EXPECT_EQ(model->csv(),
              QByteArrayLiteral("# ItemNo,EventNo,StartTi,EndTi,Duration,EType,MinSpO2,MaxPr,MinPr,"
                                "MaxDur,Body2,\r\n"
                                "\r\n"
                                "4,3, 2017/01/02 01:40:00, 2017/01/02 01:40:00,,HYP,93,66,61,,Restful,\r\n"
                                "1,1, 2017/01/01 22:10:00, 2017/01/01 22:10:12, 00:00:12,HYP,91,70,60,,"
                                "Restful,\r\n"
                                "2,1, 2017/01/01 22:30:05, 2017/01/01 22:30:20, 00:00:15,APN,85,75,58,"
                                "APN Y,Awake,\r\n"
                                "3,2, 2017/01/01 23:01:00, 2017/01/01 23:01:31, 00:00:31,HYP,,,,HYP Y,"
                                "Restless,\r\n"));
}

TEST_F(SnuEventList, ExportAsksBeforeReplacingUnderTheInformationCaption)
{
    QTemporaryDir dir;
    platform::FakeFileDialogs dialogs;
    platform::FakeMessages messages;
    const SnuEventExportTexts texts{QStringLiteral("Information"), QStringLiteral("Warning"),
                                    QStringLiteral("already exists."), QStringLiteral("Cannot write")};
    QString last;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("ev.csv"));

    // The ending appears twice and in mixed case. Both are removed and one ".csv" is added, so the
    // file is "ev.csv" and the remembered name is "ev".
    dialogs.answers.enqueue(QDir(dir.path()).filePath(QStringLiteral("ev.CSV.csv")));
    ASSERT_TRUE(exportSnuEvents(*model, texts, dialogs, messages, last));
    EXPECT_EQ(last, QDir(dir.path()).filePath(QStringLiteral("ev")));
    EXPECT_EQ(messages.count(), 0) << "no message after writing";
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model->csv());
    file.close();

    dialogs.answers.enqueue(target);
    messages.answers.enqueue(platform::IMessages::Answer::No);
    model->sortByColumn(column("EType"));
    EXPECT_FALSE(exportSnuEvents(*model, texts, dialogs, messages, last));
    // The proposal is the name without its ending, as the first export left it.
    EXPECT_EQ(dialogs.asked.last().request.fileName, last) << "the dialog proposes the last name";
    // The first export found no file and asked nothing, so this single message is the question
    // about replacing.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, last + QStringLiteral(".csv already exists."));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Information"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\r\n1,1,")) << "the old file stays";

    model->close();
    // No answer is queued for this call: a closed list has to return before the dialog opens, so
    // the count stays at the two earlier requests.
    EXPECT_FALSE(exportSnuEvents(*model, texts, dialogs, messages, last));
    EXPECT_EQ(dialogs.asked.size(), 2) << "no dialog without events";
}

TEST(SnuEventWindow, TopEdgeFollowsTheMainWindow)
{
    EXPECT_EQ(snuEventWindowTop(1000, 560), 420);
    // 500 - 560 - 20 is -80, which is held at 0.
    EXPECT_EQ(snuEventWindowTop(500, 560), 0);
}
