/*
 * Checks the bed list logic without a window, from rows inserted straight into the bed table to
 * the texts and counts a user would see. The database tests share a fixture that inserts bed rows
 * and reads the whole list back through BedListModel, so a comparison also catches changes to beds
 * that should have been left alone. The message and display count tests need no database. Within a
 * test the steps build on each other: later expectations include what earlier saves or title
 * clicks left behind.
 */
#include "live/bedassign/bedassignment.h"

#include "core/database/patients.h"
#include "core/database/schema.h"
#include "core/database/testsupport.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::live;

namespace {

// The expected lists name every bed row, so these tests count on a bed table that starts without
// rows.
class BedAssign : public core::testing::DatabaseTest
{
protected:
    // Calling this twice with one bed number gives the bed two rows. A patient number of 5 also
    // sets CaseID "C-5", while 0 leaves the CaseID empty.
    void bedRow(int bed, bool connected, int indexNo = 0, const QString &name = {})
    {
        db().exec(QStringLiteral("insert into %1 (BedN, DevName, ConnectF, IndexNo, CaseID, Name) "
                                 "values (:bed, :dev, :conn, :patient, :caseId, :name)")
                      .arg(db::quoted(db::table::BT)),
                  {{QStringLiteral("bed"), bed},
                   {QStringLiteral("dev"), QStringLiteral("TZ-93E")},
                   {QStringLiteral("conn"), connected},
                   {QStringLiteral("patient"), indexNo},
                   {QStringLiteral("caseId"), indexNo ? QStringLiteral("C-%1").arg(indexNo) : QString()},
                   {QStringLiteral("name"), name}});
    }
    // Bed, patient number and name of every row, in bed order.
    QStringList rows()
    {
        QStringList out;
        // A new model for each call reads the database afresh, in the order before any title
        // click.
        BedListModel model(db());
        model.refresh();
        for (const db::BedListRow &r : model.beds())
            out << QStringLiteral("%1:%2:%3:%4").arg(r.bedN).arg(r.indexNo).arg(r.caseId, r.name);
        return out;
    }
};

TEST_F(BedAssign, SaveRefusesAPatientOnAnotherConnectedBedAndStoresOtherwise)
{
    bedRow(1, true, 5, QStringLiteral("Ada"));
    bedRow(2, false, 6, QStringLiteral("Bea"));
    bedRow(3, false);
    bedRow(3, false);
    bedRow(4, true);
    // Kept to show that none of the refused or empty saves below changes a row.
    const QStringList before = rows();

    const struct {
        int bed;
        const char *indexNo;
        AssignOutcome::Kind kind;
        // Read as the other bed for Refused and as the row count otherwise, which is 0 for
        // Nothing.
        int otherBedOrRows;
    } cases[] = {
        {3, "5", AssignOutcome::Kind::Refused, 1}, // bed 1 is connected and holds patient 5
        {3, "0", AssignOutcome::Kind::Nothing, 0}, // the register returned no patient
        {3, "-1", AssignOutcome::Kind::Nothing, 0}, {3, "x", AssignOutcome::Kind::Nothing, 0},
        {0, "7", AssignOutcome::Kind::Nothing, 0}, // no bed (an empty list)
    };
    for (const auto &c : cases) {
        const AssignOutcome out =
            assignPatient(db(), c.bed, QString::fromLatin1(c.indexNo), QStringLiteral("C-x"), QStringLiteral("X"));
        EXPECT_EQ(out.kind, c.kind) << c.indexNo;
        EXPECT_EQ(out.kind == AssignOutcome::Kind::Refused ? out.otherBed : out.rows, c.otherBedOrRows) << c.indexNo;
        EXPECT_EQ(rows(), before) << c.indexNo;
    }

    // Bed 2 holds patient 6 but has no device connected: bed 4 takes it too.
    AssignOutcome out = assignPatient(db(), 4, QStringLiteral("6"), QStringLiteral("C-6"), QStringLiteral("Bea"));
    // Bed 4 being connected itself is no obstacle: the lookup asks about other beds holding
    // patient 6, and bed 2, the one that does, is not connected.
    EXPECT_EQ(out.kind, AssignOutcome::Kind::Stored);
    EXPECT_EQ(out.rows, 1);
    // Both rows of bed 3 take the patient.
    out = assignPatient(db(), 3, QStringLiteral("7"), QStringLiteral("C-7"), QStringLiteral("Émilie"));
    EXPECT_EQ(out.rows, 2);
    // A patient's own bed is no other bed.
    out = assignPatient(db(), 1, QStringLiteral("5"), QStringLiteral("C-5"), QStringLiteral("Ada L."));
    // Bed 1 is connected and already holds patient 5, yet the save goes through because the lookup
    // leaves out the bed being assigned. The new name "Ada L." shows that the row was really
    // written.
    EXPECT_EQ(out.kind, AssignOutcome::Kind::Stored);
    // Patient 6 now stands on beds 2 and 4, since taking over a patient does not clear the earlier
    // bed.
    EXPECT_EQ(rows(),
              (QStringList{"1:5:C-5:Ada L.", "2:6:C-6:Bea", "3:7:C-7:Émilie", "3:7:C-7:Émilie", "4:6:C-6:Bea"}));

    // The count is of rows, not beds: bed 3 has two. Number, CaseID and name are all emptied, and
    // the other beds keep theirs.
    EXPECT_EQ(removePatient(db(), 3), 2);
    EXPECT_EQ(rows(), (QStringList{"1:5:C-5:Ada L.", "2:6:C-6:Bea", "3:0::", "3:0::", "4:6:C-6:Bea"}));
}

TEST(BedAssignMessages, SaysWhatTheSaveDid)
{
    using K = AssignOutcome::Kind;
    // The outcomes are built by hand as kind, other bed, rows, so the wording is tested apart from
    // the database.
    const struct {
        AssignOutcome outcome;
        const char *text;
    } cases[] = {
        {{K::Refused, 2, 0}, "In use ( Bed 2 ) !"},
        {{K::Stored, 0, 1}, "Assigned"},
        {{K::Stored, 0, 2}, "Assigned (2)"},
        {{K::Stored, 0, 0}, ""}, // the bed has no row any more
        {{K::Nothing, 0, 0}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(assignMessage(c.outcome, QStringLiteral("In use"), QStringLiteral("Assigned"), QStringLiteral("Bed")),
                  QString::fromUtf8(c.text));
}

TEST_F(BedAssign, TitleClicksSortTheBedsAndTurnTheOrder)
{
    // Inserted out of order, so that 1, 2, 3 below can only come from the statement's own sorting.
    bedRow(2, true, 0, QStringLiteral("Zoé"));
    bedRow(1, false, 0, QStringLiteral("Marie"));
    bedRow(3, false, 0, QStringLiteral("Ada"));
    BedListModel model(db());
    model.refresh();
    // Reads column 0 through the model's index and data, as a view would, and captures the model
    // by reference to see each new order.
    const auto beds = [&] {
        QList<int> out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.index(r, 0).data().toInt();
        return out;
    };
    EXPECT_EQ(beds(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(model.rowOfBed(3), 2);
    // Listed by BedN ascending: the first click on BedN turns it, the second back.
    ASSERT_TRUE(model.sortByColumn(0));
    EXPECT_EQ(beds(), (QList<int>{3, 2, 1}));
    ASSERT_TRUE(model.sortByColumn(0));
    EXPECT_EQ(beds(), (QList<int>{1, 2, 3}));
    ASSERT_TRUE(model.sortByColumn(10)); // Name
    // Ada is on bed 3, Marie on bed 1 and Zoé on bed 2, so ascending names give 3, 1, 2.
    EXPECT_EQ(beds(), (QList<int>{3, 1, 2}));
    EXPECT_EQ(model.index(0, 10).data().toString(), QStringLiteral("Ada"));
    // Column 10 is the last one data() fills, so 11 lies just past the end.
    EXPECT_FALSE(model.sortByColumn(11));
    EXPECT_EQ(model.headerData(10, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Name"));
}

TEST_F(BedAssign, TheRegistersPatientFillsTheFieldsAndNoPatientEmptiesThem)
{
    db::PatientRepository(db()).addPatient(
        {{QStringLiteral("CaseID"), QStringLiteral("C-1")}, {QStringLiteral("Name"), QStringLiteral("Ada")}});
    // Number 1 is the one the first patient added here is expected to get.
    const ChosenPatient ada = chosenPatient(db(), 1);
    EXPECT_EQ(ada.caseId, QStringLiteral("C-1"));
    EXPECT_EQ(ada.name, QStringLiteral("Ada"));
    EXPECT_EQ(ada.indexNoText, QStringLiteral("1"));
    // Numbers below 1 come back unchanged as text, so -1 gives "-1" and not "0".
    for (int none : {0, -1}) {
        const ChosenPatient c = chosenPatient(db(), none);
        EXPECT_TRUE(c.caseId.isEmpty() && c.name.isEmpty());
        EXPECT_EQ(c.indexNoText, QString::number(none));
    }
    // No patient 9 was added, which stands for one deleted from the register after being chosen.
    const ChosenPatient gone = chosenPatient(db(), 9);
    EXPECT_TRUE(gone.caseId.isEmpty() && gone.name.isEmpty());
    EXPECT_EQ(gone.indexNoText, QStringLiteral("0"));
}

TEST(BedAssignDisplay, OnlyTheFourItemsAreCounts)
{
    // The padded " 6 " shows that surrounding blanks are ignored.
    for (const char *text : {"2", "4", "6", "8", " 6 "})
        EXPECT_EQ(displayCountOf(QString::fromLatin1(text)), QString::fromLatin1(text).trimmed().toInt()) << text;
    // "10" is even and "3" lies between two items, so neither parity nor range is enough: the text
    // has to be one of the items.
    for (const char *text : {"", "3", "7", "0", "10", "six", "-2"})
        EXPECT_FALSE(displayCountOf(QString::fromLatin1(text))) << text;
}

} // namespace
