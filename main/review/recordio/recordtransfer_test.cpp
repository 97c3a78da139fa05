// The export and import as the record page runs them: through the file
// dialogs and message boxes, with the program's texts.
#include "review/recordio/recordtransfer.h"

#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "storage/records/recordpaths.h"
#include "tl/platform/fakedesktop.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::recordio;
using records::TSpO2RecordFile;

namespace {

class RecordTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        db::PatientRepository patients(db());
        ann = {patients.addPatient({{"CaseID", "A1"}, {"Name", "Ann"}}), "Ann"};
        bob = {patients.addPatient({{"CaseID", "B1"}, {"Name", "Bob"}}), "Bob"};
        auto &t = f.g.texts;
        t.sysInfo = "sysInfo";
        t.sysWarn = "sysWarn";
        t.fileErr = "fileErr";
        t.writeFail = "writeFail";
        t.fExistRep = "exists, replace?";
        t.dataExist1 = "exist1";
        t.dataExist2 = "exist2";
        t.dataAdded = "added";
        t.tempCreateFail = "Folder %1 fails";
        f.g.para.FormatDate = "dd.MM.yyyy";

        TSpO2RecordFile r;
        r.JH_time = encodeDateTime(2024, 3, 1, 22, 0, 0);
        r.Datacnt = 30;
        r.speed = 2;
        r.mode = 2;
        for (int i = 0; i < r.Datacnt; ++i) {
            r.spo2[size_t(i)] = 90 + i % 8;
            r.pr[size_t(i)] = 60 + i;
        }
        r.updateEndTime();
        ASSERT_TRUE(SaveRecordBuffer(db(), dataDir(), ann, r, "", "").ok);
    }

    db::Database &db() { return f.dm->absDB_main; }
    QString dataDir() const { return f.g.paths.dataDir; }
    QString annsRecord() const { return records::recordFilePath(dataDir(), ann.indexNo, "1"); }
    int records(int indexNo)
    {
        return db().scalar("select Count(*) from CureInfo_Table where IndexNo=:i", {{"i", indexNo}}).toInt();
    }
    ExportOutcome exportTo(const QString &answer)
    {
        files.answers.enqueue(answer);
        return ExportRecordCsv(annsRecord(), CsvHeader{}, f.g, files, f.messages);
    }
    std::optional<int> importFrom(const QString &answer, const RecordPatient &p)
    {
        files.answers.enqueue(answer);
        return ImportRecordFile(db(), p, f.g, files, f.messages);
    }

    core::testing::DmFixture f;
    platform::FakeFileDialogs files;
    RecordPatient ann, bob;
};

TEST_F(RecordTransferTest, ExportNamesAndReplacing)
{
    // No record file: nothing is asked.
    EXPECT_EQ(ExportRecordCsv(dataDir() + "/none.dat", CsvHeader{}, f.g, files, f.messages),
              ExportOutcome::NoRecordFile);
    EXPECT_TRUE(files.asked.isEmpty());
    EXPECT_EQ(exportTo(""), ExportOutcome::Cancelled);
    ASSERT_EQ(files.asked.size(), 1);
    EXPECT_TRUE(files.asked[0].save);
    EXPECT_TRUE(files.asked[0].request.fileName.isEmpty());

    // A name already ending in .csv (any case) gets no second ending.
    const QString base = f.dir.filePath("night");
    EXPECT_EQ(exportTo(base + ".CSV"), ExportOutcome::Written);
    ASSERT_TRUE(QFile::exists(base + ".csv"));
    EXPECT_FALSE(QFile::exists(base + ".CSV.csv"));
    EXPECT_EQ(f.messages.count(), 0); // no message after writing

    // An existing file is replaced only on Yes.
    QFile(base + ".csv").resize(0);
    f.messages.answers.enqueue(platform::IMessages::Answer::No);
    EXPECT_EQ(exportTo(base + ".csv"), ExportOutcome::NotReplaced);
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, base + ".csv exists, replace?");
    EXPECT_EQ(f.messages.last().caption, "sysWarn");
    EXPECT_EQ(QFileInfo(base + ".csv").size(), 0);
    f.messages.answers.enqueue(platform::IMessages::Answer::Yes);
    EXPECT_EQ(exportTo(base), ExportOutcome::Written);
    EXPECT_GT(QFileInfo(base + ".csv").size(), 0);

    // A target that cannot be written is told as a write failure, not passed over.
    EXPECT_EQ(exportTo(f.dir.filePath("no/such/folder/x")), ExportOutcome::Refused);
    EXPECT_EQ(f.messages.last().text, "writeFail");
}

// Exported and imported again: the same patient gets the duplicate message,
// another patient the next record; every outcome is told once.
TEST_F(RecordTransferTest, RoundTripThroughTheDialogs)
{
    const QString csv = f.dir.filePath("rec");
    ASSERT_EQ(exportTo(csv), ExportOutcome::Written);
    EXPECT_FALSE(importFrom(csv + ".csv", ann));
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, "exist1 01.03.2024 22:00:00 exist2");
    EXPECT_EQ(f.messages.last().caption, "sysInfo");
    EXPECT_EQ(records(ann.indexNo), 1);

    f.g.LiveSampleCount = 9;
    const auto cure = importFrom(csv + ".csv", bob);
    ASSERT_TRUE(cure);
    EXPECT_EQ(*cure, 1);
    EXPECT_EQ(f.messages.last().text, "added ( 01.03.2024 22:00:00 ) ");
    EXPECT_EQ(f.g.LiveSampleCount, 0);
    EXPECT_EQ(records::CurrentRecord.speed, 2);
    EXPECT_EQ(records::CurrentRecord.mode, 1);
    EXPECT_EQ(records(bob.indexNo), 1);

    // Cancelled: nothing asked of the database, nothing told.
    const int told = f.messages.count();
    EXPECT_FALSE(importFrom("", bob));
    EXPECT_EQ(f.messages.count(), told);
}

// A patient folder that cannot be created: the program's own text, no row,
// no file.
TEST_F(RecordTransferTest, UnwritableFolderStoresNothing)
{
    const QString csv = f.dir.filePath("rec");
    ASSERT_EQ(exportTo(csv), ExportOutcome::Written);
    const QString folder = records::patientFolder(dataDir(), bob.indexNo);
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(importFrom(csv + ".csv", bob));
    EXPECT_EQ(f.messages.last().caption, "sysWarn");
    EXPECT_EQ(f.messages.last().text, "Folder " + QDir::toNativeSeparators(folder) + " fails");
    EXPECT_EQ(records(bob.indexNo), 0);
    EXPECT_TRUE(QFileInfo(folder).isFile());
}

} // namespace
