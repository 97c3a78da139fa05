/*
 * Exercises the record text and storage routines from single functions up to whole imports. The
 * first tests work on plain in-memory records: clearing, CSV layout, rounding of the sample
 * interval, file endings and a table of parser inputs. The later ones run on a fixture with a real
 * database, a data folder and two patients, and compare both halves of a stored record, the
 * CureInfo_Table row and the .dat file. Several of them inject a failure or feed unacceptable
 * input, then check that neither half remains. The round trip joins the two groups by saving a
 * record, exporting it and importing the text again.
 */
#include "review/recordio/recordio.h"

#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "storage/records/recordpaths.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <tl/storedfile.h>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::recordio;
using records::TSpO2RecordFile;
using tl::core::testing::DmFixture;
using tl::testing::put;

namespace {

// Gives an empty array when the file cannot be opened, so a missing record file shows up as a
// mismatch against the expected record bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each field gets a non-default value first, so one that the clearing forgets shows up in the byte
// comparison. The live counter is not part of the record and is checked separately.
TEST(ClearRecordBuffer, ZeroesEverythingThenSpeedOne)
{
    TSpO2RecordFile r;
    r.ID = 7;
    r.JH_time = r.End_time = r.mea_time = 45000.5;
    r.spo2.fill(97);
    r.pr.fill(61);
    r.spo2Val = 3;
    r.spo2_eflag = r.pr_eflag = true;
    r.Datacnt = 10;
    r.speed = 4;
    r.mode = 3;
    int live = 12;
    ClearRecordBuffer(r, live);
    TSpO2RecordFile expected;
    expected.speed = 1;
    EXPECT_EQ(r.toBytes(), expected.toBytes());
    EXPECT_EQ(live, 0);
}

TEST(RecordCsv, ExactLayout)
{
    TSpO2RecordFile r;
    r.JH_time = encodeDateTime(2024, 3, 1, 23, 59, 58);
    r.Datacnt = 2;
    r.speed = 2;
    r.mode = 3;
    r.spo2[0] = 95;
    r.pr[0] = 60;
    r.spo2[1] = 0;
    r.pr[1] = 123;
    // The initializer is positional: four column titles, then the four texts of the current row,
    // then the labels. The first header line pairs them up, title "No" with text "7" and so on, so
    // reordering the struct's members would silently swap texts.
    CsvHeader h{"No",   "Name", "Start", "End",  "7",    "Ann", "s1", "f1",
                "Intv", "Mode", "Sleep", "Time", "SpO2", "PR",  "sec"};
    const auto csv = recordCsv(r, h);
    ASSERT_TRUE(csv);
    // The second sample lies one interval of 2 s after 23:59:58, which carries the printed time
    // into the next day, 03/02/2024 00:00:00.
    EXPECT_EQ(*csv, QByteArray("# No: 7, Name: Ann, Start: s1, End: f1, Intv 2sec, Mode(3)Sleep\r\n"
                               "# Time, SpO2, PR\r\n"
                               "\r\n"
                               " 03/01/2024 23:59:58  , 95 , 60\r\n"
                               " 03/02/2024 00:00:00  , 0 , 123\r\n"));

    // Across a year's end; stored values print as they are, sign included.
    r.JH_time = encodeDateTime(2025, 12, 31, 23, 59, 59);
    r.speed = 1;
    r.spo2[1] = -1;
    r.pr[1] = 2'147'483'647;
    // Splitting at LF and dropping three parts skips the two header lines and the blank line. The
    // CR stays on each row, and the empty last part proves that the text ends with a line end.
    EXPECT_EQ(
        recordCsv(r, h)->split('\n').mid(3),
        QList<QByteArray>({" 12/31/2025 23:59:59  , 95 , 60\r", " 01/01/2026 00:00:00  , -1 , 2147483647\r", ""}));

    // One above the upper limit and one below the lower limit; both must give no text at all.
    r.Datacnt = 10'241;
    EXPECT_FALSE(recordCsv(r, h));
    r.Datacnt = -1;
    EXPECT_FALSE(recordCsv(r, h));
}

// The span is divided by rows - 1, since n samples enclose n - 1 intervals: 5 s over 3 rows is 5 /
// 2 = 2.5 and goes to the even 2, while 7 / 2 = 3.5 goes to the even 4.
TEST(RecordImport, SpeedRoundsHalvesToEven)
{
    EXPECT_EQ(samplesSpeed(5, 3), 2); // 2.5
    EXPECT_EQ(samplesSpeed(7, 3), 4); // 3.5
    EXPECT_EQ(samplesSpeed(4, 2), 4);
    EXPECT_EQ(samplesSpeed(10, 4), 3); // 3.33
}

TEST(RecordImport, LayoutByEndingIgnoringCase)
{
    EXPECT_EQ(layoutOfFileName("a.Csv"), TextLayout::Csv);
    EXPECT_EQ(layoutOfFileName("/x/b.aSc"), TextLayout::Asc);
    EXPECT_FALSE(layoutOfFileName("c.txt"));
    // The dot belongs to the four characters compared, so a bare "csv" has no layout.
    EXPECT_FALSE(layoutOfFileName("csv"));
}

// Puts 17 header lines ahead of the data rows, as the ASC cases need. They carry no comment mark,
// so the parser has to pass over them without one.
QByteArray ascText(const QByteArray &rows)
{
    QByteArray t;
    for (int i = 0; i < 17; ++i)
        t += "header line " + QByteArray::number(i) + "\r\n";
    return t + rows;
}

// Builds n valid CSV rows one second apart, starting at midnight. Row i spells i as hours, minutes
// and seconds: the last of 10,240 rows, i = 10,239, reads 02:50:39.
QByteArray manyRows(int n)
{
    QByteArray t;
    for (int i = 0; i < n; ++i)
        t += QStringLiteral(" 03/01/2024 %1:%2:%3  , 95 , 60\r\n")
                 .arg(i / 3600, 2, 10, QLatin1Char('0'))
                 .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(i % 60, 2, 10, QLatin1Char('0'))
                 .toLatin1();
    return t;
}

// One parser input with its expected outcome. The members after ok count only for accepted texts,
// and empty sample lists mean that the samples are not compared, as in the 10,240-row case.
struct ParseCase {
    const char *name;
    TextLayout layout;
    QByteArray text;
    bool ok;
    int rows;
    int speed;
    std::vector<int> spo2;
    std::vector<int> pr;
};

TEST(RecordImport, ParserCases)
{
    const QByteArray two(" 03/01/2024 22:00:00  , 95 , 60\r\n 03/01/2024 22:00:04  , 96 , 61\r\n");
    // The cases sit on the edges of the rules. Three rows spanning 1 s give 1 / 2 = 0.5, which
    // rounds to 0 and is refused; 22:04:15 is exactly 255 s after 22:00:00 and passes, 22:04:16
    // does not. ASC rows carry the pulse before the SpO2 value, and 500 in either column is stored
    // as 0. A blank line between rows is skipped in CSV but refuses an ASC text, and a comment is
    // accepted only ahead of the first CSV row.
    const std::vector<ParseCase> cases = {
        {"two rows 4 s apart", TextLayout::Csv, "# a\r\n# b\r\n\r\n" + two, true, 2, 4, {95, 96}, {60, 61}},
        {"short lines among rows",
         TextLayout::Csv,
         "x\r\n 03/01/2024 22:00:00  ,1,2\r\nab\r\n\r\n03-01-2024T22:00:02 ,3, 4",
         true,
         2,
         2,
         {1, 3},
         {2, 4}},
        {"LF only", TextLayout::Csv, QByteArray(two).replace("\r\n", "\n"), true, 2, 4, {95, 96}, {60, 61}},
        {"comment after the first row",
         TextLayout::Csv,
         " 03/01/2024 22:00:00  , 95 , 60\r\n# note\r\n 03/01/2024 22:00:04  , 96 , 61\r\n",
         false,
         0,
         0,
         {},
         {}},
        {"one row", TextLayout::Csv, " 03/01/2024 22:00:00  , 95 , 60\r\n", false, 0, 0, {}, {}},
        {"only comments", TextLayout::Csv, "# a\r\n\r\nab\r\n", false, 0, 0, {}, {}},
        {"value not a number",
         TextLayout::Csv,
         " 03/01/2024 22:00:00  , 9x , 60\r\n 03/01/2024 22:00:04  , 96 , 61\r\n",
         false,
         0,
         0,
         {},
         {}},
        {"impossible date",
         TextLayout::Csv,
         " 02/30/2024 22:00:00  , 95 , 60\r\n 03/01/2024 22:00:04  , 96 , 61\r\n",
         false,
         0,
         0,
         {},
         {}},
        {"finish before start",
         TextLayout::Csv,
         " 03/01/2024 22:00:04  , 95 , 60\r\n 03/01/2024 22:00:00  , 96 , 61\r\n",
         false,
         0,
         0,
         {},
         {}},
        {"interval below 1 s",
         TextLayout::Csv,
         " 03/01/2024 22:00:00  , 1 , 1\r\n 03/01/2024 22:00:00  , 1 , 1\r\n 03/01/2024 22:00:01  , 1 , 1\r\n",
         false,
         0,
         0,
         {},
         {}},
        {"interval of 255 s",
         TextLayout::Csv,
         " 03/01/2024 22:00:00  , 1 , 1\r\n 03/01/2024 22:04:15  , 2 , 2\r\n",
         true,
         2,
         255,
         {1, 2},
         {1, 2}},
        {"interval above 255 s",
         TextLayout::Csv,
         " 03/01/2024 22:00:00  , 1 , 1\r\n 03/01/2024 22:04:16  , 2 , 2\r\n",
         false,
         0,
         0,
         {},
         {}},
        {"10,240 rows", TextLayout::Csv, manyRows(10'240), true, 10'240, 1, {}, {}},
        {"10,241 rows", TextLayout::Csv, manyRows(10'241), false, 0, 0, {}, {}},
        {"ASC with 500",
         TextLayout::Asc,
         ascText("1,2024-03-01 22:00:00,60,95\r\n2,2024-03-01 22:00:06, 500 ,500\r\n"),
         true,
         2,
         6,
         {95, 0},
         {60, 0}},
        {"ASC blank line",
         TextLayout::Asc,
         ascText("1,2024-03-01 22:00:00,60,95\r\n\r\n2,2024-03-01 22:00:06,61,96\r\n"),
         false,
         0,
         0,
         {},
         {}},
        {"ASC header only", TextLayout::Asc, ascText(""), false, 0, 0, {}, {}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        TSpO2RecordFile r;
        int live = 0;
        ClearRecordBuffer(r, live);
        // Snapshot of the cleared record, to prove below that a refused text leaves it untouched,
        // even when the fault comes after rows that were already good.
        const QByteArray before = r.toBytes();
        ASSERT_EQ(parseRecordText(c.text, c.layout, r), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.toBytes(), before);
            continue;
        }
        EXPECT_EQ(r.Datacnt, c.rows);
        EXPECT_EQ(r.speed, c.speed);
        EXPECT_EQ(r.mode, 1);
        for (size_t i = 0; i < c.spo2.size(); ++i) {
            EXPECT_EQ(r.spo2[i], c.spo2[i]);
            EXPECT_EQ(r.pr[i], c.pr[i]);
        }
        // The rows of manyRows start at midnight, those of the other accepted cases at 22:00:00.
        EXPECT_EQ(toMs(r.JH_time), toMs(encodeDateTime(2024, 3, 1, c.rows == 10'240 ? 0 : 22, 0, 0)));
        // Holds because the accepted spans divide evenly by their intervals: two rows with speed 4
        // must lie 1 * 4 * 1000 = 4000 ms apart.
        EXPECT_EQ(toMs(r.End_time) - toMs(r.JH_time), qint64(c.rows - 1) * c.speed * 1000);
    }
}

// Gives each test its own data module and the patients Ann and Bob without records. googletest
// builds a new fixture object per test, so record numbers start at 1 again and a trigger or
// blocked folder does not reach the next test.
class RecordIoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database is used right below, so a data module that is not ready has to stop here; a
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        db::PatientRepository patients(db());
        ann.indexNo = patients.addPatient({{"CaseID", "A1"}, {"Name", "Ann"}});
        ann.name = "Ann";
        bob.indexNo = patients.addPatient({{"CaseID", "B1"}, {"Name", "Bob"}});
        bob.name = "Bob";
        texts.sysInfo = "sysInfo";
        texts.sysWarn = "sysWarn";
        texts.fileErr = "fileErr";
        texts.dataExist1 = "exist1";
        texts.dataExist2 = "exist2";
        texts.dataAdded = "added";
        texts.folderCreateFail = "Create %1 fail!";
    }

    db::Database &db() { return f.dm->absDB_main; }
    QString dataDir() const { return f.g.paths.dataDir; }
    QString recordPath(int indexNo, int cureNo) const
    {
        return records::recordFilePath(dataDir(), indexNo, records::spo2RecordFileName(cureNo));
    }

    // CureNo, Name, Start, Finish, TFileName of the patient's rows by CureNo.
    QList<QVariantList> rows(int indexNo)
    {
        // Reads the table with its own query, independent of the code under test. The explicit
        // conversions give the values fixed types, so a row can be compared with a QVariantList
        // literal, and the order by CureNo puts the newest record last.
        QSqlQuery q(db().connection());
        q.prepare("select CureNo, Name, Start, Finish, TFileName from CureInfo_Table where IndexNo=:n order by CureNo");
        q.bindValue(":n", indexNo);
        EXPECT_TRUE(q.exec());
        QList<QVariantList> out;
        while (q.next())
            out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toDouble(), q.value(3).toDouble(),
                        q.value(4).toString()});
        return out;
    }

    // Successive imports in a test share buffer and live, so whatever one leaves behind is what
    // the next one starts with.
    ImportOutcome import(const QString &path, const RecordPatient &p)
    {
        return importRecordFile(path, db(), dataDir(), p, texts, buffer, live);
    }

    DmFixture f;
    RecordPatient ann, bob;
    ImportTexts texts;
    TSpO2RecordFile buffer;
    // Starts above zero so that a reset by an import can be seen.
    int live = 5;
};

TEST_F(RecordIoTest, SaveNumbersOnAndStoresFileAndRow)
{
    TSpO2RecordFile r;
    r.JH_time = encodeDateTime(2024, 3, 1, 22, 0, 0);
    r.Datacnt = 3;
    r.speed = 2;
    r.mode = 1;
    r.spo2[2] = 88;
    r.updateEndTime();
    const SaveResult first = SaveRecordBuffer(db(), dataDir(), ann, r, texts.folderCreateFail, texts.fileErr);
    ASSERT_TRUE(first.ok);
    // Storing the same record twice is accepted and just takes the next number; the check for an
    // existing start belongs to importRecordFile.
    const SaveResult second = SaveRecordBuffer(db(), dataDir(), ann, r, texts.folderCreateFail, texts.fileErr);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(first.cureNo, 1);
    EXPECT_EQ(second.cureNo, 2);
    const auto stored = rows(ann.indexNo);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1], (QVariantList{2, "Ann", r.JH_time, r.End_time, "2"}));
    EXPECT_EQ(fileBytes(recordPath(ann.indexNo, 2)), r.toBytes());
}

TEST_F(RecordIoTest, FailedSaveLeavesNeitherRowNorFile)
{
    TSpO2RecordFile r;
    r.Datacnt = 2;
    r.speed = 1;
    // The patient folder cannot be created: a file stands in its place.
    put(records::patientFolder(dataDir(), ann.indexNo), "x");
    SaveResult s = SaveRecordBuffer(db(), dataDir(), ann, r, texts.folderCreateFail, texts.fileErr);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "Create " + QDir::toNativeSeparators(records::patientFolder(dataDir(), ann.indexNo)) + " fail!");
    EXPECT_TRUE(rows(ann.indexNo).isEmpty());

    // The row cannot be stored: the file written before it is removed again.
    QSqlQuery q(db().connection());
    ASSERT_TRUE(q.exec("create trigger refuse before insert on CureInfo_Table begin select raise(abort, 'no'); end"));
    // Bob is used here because a file still blocks Ann's folder, which would end the save before
    // it reached the table.
    s = SaveRecordBuffer(db(), dataDir(), bob, r, texts.folderCreateFail, texts.fileErr);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error, "fileErr");
    EXPECT_TRUE(rows(bob.indexNo).isEmpty());
    EXPECT_TRUE(QDir(records::patientFolder(dataDir(), bob.indexNo)).entryList(QDir::Files).isEmpty());
}

// A COMMIT refused stores nothing; one that fails after its commit point has
// stored the row, so the file stays and the save counts.
TEST_F(RecordIoTest, AFailedCommitIsCheckedBeforeTheFileIsRemoved)
{
    TSpO2RecordFile r;
    r.Datacnt = 2;
    r.speed = 1;
    // The order matters: the refused commit leaves nothing behind, so the second pass again gets
    // number 1 and finds exactly one row and 1.dat.
    for (const auto &[step, stored] : {std::pair{WriteStep::Commit, false}, std::pair{WriteStep::Committed, true}}) {
        SCOPED_TRACE(writeStepName(step));
        // The init capture makes a copy of step, because C++17 does not let a lambda capture a
        // structured binding by name.
        setWriteFaultHook([step = step](WriteStep s, const QString &) { return s == step; });
        const SaveResult s = SaveRecordBuffer(db(), dataDir(), ann, r, texts.folderCreateFail, texts.fileErr);
        // Removed before the checks, so that the fault cannot strike later writes.
        setWriteFaultHook(nullptr);
        EXPECT_EQ(s.ok, stored);
        EXPECT_EQ(rows(ann.indexNo).size(), stored ? 1 : 0);
        // Hidden files are listed too, so a leftover temporary file with a hidden name would also
        // be noticed.
        EXPECT_EQ(QDir(records::patientFolder(dataDir(), ann.indexNo)).entryList(QDir::Files | QDir::Hidden),
                  stored ? QStringList{"1.dat"} : QStringList{});
    }
}

TEST_F(RecordIoTest, ExportImportRoundTrip)
{
    TSpO2RecordFile r;
    r.JH_time = encodeDateTime(2024, 2, 29, 23, 59, 0);
    r.Datacnt = 40;
    r.speed = 4;
    r.mode = 3;
    for (int i = 0; i < r.Datacnt; ++i) {
        // The values run through 80 to 99 twice, and each seventh pulse value from the first on is
        // 0, so zeros have to survive the trip through text as well.
        r.spo2[size_t(i)] = 80 + i % 20;
        r.pr[size_t(i)] = i % 7 ? 50 + i : 0;
    }
    // 40 samples at 4 s end 39 * 4 = 156 s after the start, at 00:01:36 on the next day. The
    // import has to find the same finish in the last row and the speed from 156 / 39 = 4.
    r.updateEndTime();
    ASSERT_TRUE(SaveRecordBuffer(db(), dataDir(), ann, r, texts.folderCreateFail, texts.fileErr).ok);
    const QString csv = f.dir.filePath("out.CSV");
    // Empty header texts will do, since the import takes no values from the header lines.
    ASSERT_EQ(exportRecordCsv(recordPath(ann.indexNo, 1), csv, CsvHeader{}), ExportResult::Written);

    // The same patient already has the record.
    ImportOutcome o = import(csv, ann);
    EXPECT_EQ(o.kind, ImportOutcome::Kind::Duplicate);
    EXPECT_EQ(o.caption, "sysInfo");
    EXPECT_EQ(o.message, "exist1 2024/02/29 23:59:00 exist2");
    EXPECT_EQ(rows(ann.indexNo).size(), 1);

    // Another patient gets it as the next record, mode 1, same samples.
    TSpO2RecordFile bobsFirst = r;
    // Times count in days, so Bob's first record starts one day later. It is no duplicate of the
    // imported one but occupies number 1, which makes the import number 2.
    bobsFirst.JH_time += 1.0;
    ASSERT_TRUE(SaveRecordBuffer(db(), dataDir(), bob, bobsFirst, texts.folderCreateFail, texts.fileErr).ok);
    o = import(csv, bob);
    ASSERT_EQ(o.kind, ImportOutcome::Kind::Added);
    EXPECT_EQ(o.cureNo, 2);
    EXPECT_EQ(o.message, "added ( 2024/02/29 23:59:00 ) ");
    EXPECT_EQ(live, 0);
    TSpO2RecordFile expected = r;
    // The mode does not survive the round trip: the record was saved with 3, and the parser sets
    // 1.
    expected.mode = 1;
    EXPECT_EQ(fileBytes(recordPath(bob.indexNo, 2)), expected.toBytes());
    const auto stored = rows(bob.indexNo);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1][0], 2);
    EXPECT_EQ(stored[1][1], "Bob");
    EXPECT_EQ(toMs(stored[1][2].toDouble()), toMs(r.JH_time));
    EXPECT_EQ(toMs(stored[1][3].toDouble()), toMs(r.End_time));
    EXPECT_EQ(stored[1][4], "2");
}

TEST_F(RecordIoTest, RefusedImportsStoreNothing)
{
    const QString bad = f.dir.filePath("bad.csv");
    // One row too many, at 33 bytes a row about 338 KB. That is far below kMaxImportBytes, so the
    // row count is what refuses this file.
    put(bad, manyRows(10'241));
    ImportOutcome o = import(bad, ann);
    EXPECT_EQ(o.kind, ImportOutcome::Kind::Refused);
    EXPECT_EQ(o.caption, "sysWarn");
    EXPECT_EQ(o.message, "fileErr");

    // Far larger than any record's text: refused by its size, never read.
    const QString huge = f.dir.filePath("huge.csv");
    put(huge, manyRows(10));
    // The file begins with ten good rows and is then stretched to 256 MiB, 64 times the import
    // limit.
    ASSERT_TRUE(QFile::resize(huge, 256LL * 1024 * 1024));
    o = import(huge, ann);
    EXPECT_EQ(o.kind, ImportOutcome::Kind::Refused);
    EXPECT_EQ(o.message, "fileErr");

    const QString other = f.dir.filePath("data.txt");
    put(other, manyRows(3));
    // The rows themselves would be acceptable; the ending alone decides that the file is ignored.
    o = import(other, ann);
    EXPECT_EQ(o.kind, ImportOutcome::Kind::Ignored);
    EXPECT_TRUE(o.message.isEmpty());
    EXPECT_EQ(import(f.dir.filePath("missing.csv"), ann).kind, ImportOutcome::Kind::Ignored);

    EXPECT_TRUE(rows(ann.indexNo).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(records::patientFolder(dataDir(), ann.indexNo) + "/1.dat"));
}

TEST_F(RecordIoTest, ExportRefusesCountOutOfRange)
{
    TSpO2RecordFile r;
    r.Datacnt = 2;
    r.speed = 1;
    QByteArray bytes = r.toBytes();
    const int32_t tooMany = 10'241;
    // Patches the count inside the serialized record to 10,241, one above the limit, so the export
    // meets the bad value when it reads the file.
    std::memcpy(bytes.data() + 81'964, &tooMany, sizeof tooMany);
    const QString path = f.dir.filePath("r.dat");
    put(path, bytes);
    const QString target = f.dir.filePath("r.csv");
    EXPECT_EQ(exportRecordCsv(path, target, CsvHeader{}), ExportResult::InvalidRecord);
    // The refusal must come before the target is created, otherwise an empty or partial CSV file
    // would remain.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(exportRecordCsv(f.dir.filePath("none.dat"), target, CsvHeader{}), ExportResult::NoRecordFile);
}

} // namespace
