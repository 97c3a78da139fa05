/*
 * Checks the patient list against a test database, the rule for visible columns, and the way from
 * a patient row and dev.ini to the program's globals. The list test adds patients through the
 * repository and reads them back through PatientChoiceList. The receive tests need no database:
 * one writes dev.ini into a temporary directory and looks at the resulting choice, the other fills
 * the shared record by hand and checks what applying a choice leaves of it.
 */
#include "live/patientchoice/patientchoice.h"

#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "storage/records/spo2record.h"

#include <tl/workerfiles.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// Adds patients by case number and name and gives the list back as names in row order, so an
// expected order can be written as one string list.
class PatientChoiceListTest : public core::testing::DatabaseTest
{
protected:
    void add(const char *caseId, const char *name)
    {
        db::PatientRepository(db()).addPatient(
            {{QStringLiteral("CaseID"), QString::fromUtf8(caseId)}, {QStringLiteral("Name"), QString::fromUtf8(name)}});
    }
    QStringList names(const live::PatientChoiceList &list)
    {
        QStringList out;
        for (const QVariantMap &row : list.rows())
            out << row.value(QStringLiteral("Name")).toString();
        return out;
    }
};

TEST_F(PatientChoiceListTest, ListsEveryPatientByIndexnoAndTitleClicksSortAndTurn)
{
    // Indexno 1, 2 and 3 go to Émile Zola, Ada and Marie Curie. That order differs from the one by
    // name and the one by CaseID, so a sort that did nothing would be noticed.
    add("C-2", "Émile Zola");
    add("C-3", "Ada");
    add("C-1", "Marie Curie");
    live::PatientChoiceList list(db());
    list.refresh();
    EXPECT_EQ(names(list), (QStringList{"Émile Zola", "Ada", "Marie Curie"}));
    EXPECT_EQ(list.rowOfIndexNo(3), 2);
    EXPECT_EQ(list.rowOfIndexNo(9), -1);

    ASSERT_TRUE(list.sortByColumn(1)); // Name
    // É comes after M, as it does by character code; a language-aware order would put Émile
    // between Ada and Marie.
    EXPECT_EQ(names(list), (QStringList{"Ada", "Marie Curie", "Émile Zola"}));
    ASSERT_TRUE(list.sortByColumn(1));
    EXPECT_EQ(names(list), (QStringList{"Émile Zola", "Marie Curie", "Ada"}));
    ASSERT_TRUE(list.sortByColumn(0)); // another title: ascending
    EXPECT_EQ(names(list), (QStringList{"Marie Curie", "Émile Zola", "Ada"}));
    // There are nine grid columns, so 9 is the first position past the end. The refusal must also
    // keep the present order.
    EXPECT_FALSE(list.sortByColumn(9));
    EXPECT_EQ(names(list), (QStringList{"Marie Curie", "Émile Zola", "Ada"}));
}

TEST(PatientChoiceColumns, TheUnitSettingShowsOnePairAndTheSexIndexNever)
{
    using L = live::PatientChoiceList;
    EXPECT_FALSE(L::columnShown(2, false));
    EXPECT_FALSE(L::columnShown(2, true));
    EXPECT_TRUE(L::columnShown(5, false) && L::columnShown(7, false));
    EXPECT_FALSE(L::columnShown(6, false) || L::columnShown(8, false));
    EXPECT_TRUE(L::columnShown(6, true) && L::columnShown(8, true));
    EXPECT_FALSE(L::columnShown(5, true) || L::columnShown(7, true));
}

TEST(ChooseReceive, TheExactSimpleDeviceNameAloneOpensTheSimpleDisplay)
{
    QTemporaryDir dir;
    const QString devIni = dir.filePath(QStringLiteral("dev.ini"));
    const QVariantMap patient{{QStringLiteral("Indexno"), 4},
                              {QStringLiteral("Name"), QStringLiteral("李华")},
                              {QStringLiteral("CaseID"), QStringLiteral("Z-9")}};
    // One exact match and three others: a capital letter, one character too many, and a different
    // device. The comparison is exact, so those three get the live window.
    const struct {
        const char *device;
        live::ReceiveView view;
    } cases[] = {
        {"quenlart wireless", live::ReceiveView::SimpleDisplay},
        {"Quenlart wireless", live::ReceiveView::LiveWindow},
        {"quenlart wireless2", live::ReceiveView::LiveWindow},
        {"TZ-93E", live::ReceiveView::LiveWindow},
    };
    for (const auto &c : cases) {
        // Port 7 differs from both the 1 used for a missing key and the 0 used for a missing file,
        // so it can only come from the entry written here.
        ASSERT_TRUE(workerfiles::writeDevice(devIni, {QString::fromLatin1(c.device), 7, QStringLiteral("(00:11)")}));
        const live::ReceiveChoice choice = live::chooseReceive(patient, devIni);
        EXPECT_EQ(choice.view, c.view) << c.device;
        EXPECT_EQ(choice.btName, QString::fromLatin1(c.device));
        EXPECT_EQ(choice.btComm, 7);
        EXPECT_EQ(choice.indexNo, 4);
        EXPECT_EQ(choice.name, QStringLiteral("李华"));
        EXPECT_EQ(choice.caseId, QStringLiteral("Z-9"));
    }

    // Without a COM key the port is 1; without the file, nothing and the live window.
    QFile f(devIni);
    // Truncating removes the loop's last entry, whose COM key would otherwise still be found.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[System]\r\nDEVICE=TZ-87E\r\n");
    // Closing flushes the buffered text, so the read below finds it in the file.
    f.close();
    EXPECT_EQ(live::chooseReceive(patient, devIni).btComm, 1);
    QFile::remove(devIni);
    const live::ReceiveChoice none = live::chooseReceive(patient, devIni);
    EXPECT_TRUE(none.btName.isEmpty());
    EXPECT_EQ(none.btComm, 0);
    EXPECT_EQ(none.view, live::ReceiveView::LiveWindow);
}

TEST(ChooseReceive, ApplyingTheChoiceEmptiesTheSharedRecordBuffer)
{
    // The fields start out nonzero, so the zeros checked at the end prove that the record was
    // reset.
    records::CurrentRecord.ID = 5;
    records::CurrentRecord.Datacnt = 10'240;
    records::CurrentRecord.speed = 1;
    records::CurrentRecord.JH_time = 46'000.5;
    records::CurrentRecord.spo2.fill(97);
    records::CurrentRecord.pr.fill(70);
    core::AppGlobals g;
    g.LiveSampleCount = 300;
    live::applyReceiveChoice(g, {12, QStringLiteral("Ada"), QStringLiteral("C-1"), QStringLiteral("TZ-93E"), 3,
                                 live::ReceiveView::LiveWindow});
    EXPECT_EQ(g.RxPatientIndexNo, 12);
    EXPECT_EQ(g.RxPatientName, QStringLiteral("Ada"));
    EXPECT_EQ(g.RxPatientCaseID, QStringLiteral("C-1"));
    EXPECT_EQ(g.BTName, QStringLiteral("TZ-93E"));
    EXPECT_EQ(g.BTComm, 3);
    EXPECT_EQ(g.LiveSampleCount, 0);
    EXPECT_EQ(records::CurrentRecord.ID, 0);
    EXPECT_EQ(records::CurrentRecord.Datacnt, 0);
    EXPECT_EQ(records::CurrentRecord.speed, 0);
    EXPECT_EQ(records::CurrentRecord.JH_time, 0);
    // Counting covers the whole array and not just its start: a single 97 left over would give
    // 10'239.
    EXPECT_EQ(std::count(records::CurrentRecord.spo2.begin(), records::CurrentRecord.spo2.end(), 0), 10'240);
    EXPECT_EQ(std::count(records::CurrentRecord.pr.begin(), records::CurrentRecord.pr.end(), 0), 10'240);
}

} // namespace
