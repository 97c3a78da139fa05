/*
 * Checks how the data module brings a database file to the current schema when it starts, and what
 * it reports when it can't. A test builds a DmFixture, often puts a prepared file at dbPath()
 * first, runs DataModuleCreate or OpenOrCreateDatabase, and then looks at the result, the recorded
 * messages and the file itself. Refusals and failures are judged by comparing the file's bytes
 * before and after, so the connection under test is closed or refused before the second reading.
 * Failures half-way are produced by a beforeStep hook that throws DbError at a named step. A few
 * tests call bringUpSchema or columnDefinitions directly, without the data module.
 */
#include "core/database/bringup.h"
#include "core/database/patientsearch.h"
#include "core/database/schema.h"
#include "core/database/testsupport.h"
#include "core/settings/language.h"
#include "shippedlan.h"
#include "tl/inifile.h"
#include "tl/platform/fakesystemlanguage.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tl::core;
using namespace tl::db;
using tl::core::testing::DmFixture;

namespace {

// Writes a file the way an older version would have left it, through a
// connection of its own that is gone before the data module opens the file.
void fabricate(const QString &path, const QStringList &statements)
{
    // SQLite creates a missing file but not a missing folder, and the data module that might make
    // the folder has not run yet.
    QDir().mkpath(QFileInfo(path).path());
    {
        // The inner scope ends the query and the connection handle before removeDatabase. Qt warns
        // that a connection is still in use, and its queries stop working, when a handle outlives
        // the removal.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fabricate"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        q.finish();
        db.close();
    }
    // Frees the connection name, so that the next call can register it again; several tests
    // fabricate a file once per loop pass.
    QSqlDatabase::removeDatabase(QStringLiteral("fabricate"));
}

QStringList columnNames(Database &db, const QString &table)
{
    QStringList names;
    QSqlQuery q = db.run(QStringLiteral("SELECT name FROM pragma_table_info(:t)"), {{"t", table}});
    while (q.next())
        names.append(q.value(0).toString());
    return names;
}

// Returns SQLite's plan for a statement without running it, one line per plan step. Column 3 of
// each row is the readable detail text, such as the name of the index used; the columns before it
// only number and link the steps.
QString queryPlan(Database &db, const QString &sql, const Params &params)
{
    QStringList lines;
    QSqlQuery q = db.run(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
    while (q.next())
        lines.append(q.value(3).toString());
    return lines.join(QLatin1Char('\n'));
}

// The older layout: text heights, record tables without the later columns,
// a count table without its index, the obsolete port table.
const QStringList kOlderFile{
    "CREATE TABLE Patient_Table (Indexno Integer, CaseID String(12), Name String(80), SexIdx Integer, "
    "SexName String(12), Birthday Double, Height String(10), Weight String(10), Telephone String(26), "
    "Address String(90), Erethism String(100), Diag String(100), unit String(10), Height_in String(10), "
    "Weight_in String(10))",
    "INSERT INTO Patient_Table (Indexno, CaseID, Name, Height, Weight, Height_in) "
    "VALUES (1, 'A7', 'Ann', '170', 'abc', '66.9')",
    "CREATE TABLE CureInfo_Table (CureNo INTEGER, IndexNo INTEGER, Name TEXT, Start REAL, Finish REAL, "
    "TFileName TEXT COLLATE NOCASE) STRICT",
    "INSERT INTO CureInfo_Table VALUES (1, 1, 'Ann', 45000.5, 45000.75, '1')",
    "CREATE TABLE Snuffle_Table (CureNo INTEGER, IndexNo INTEGER, StartTi REAL, EndTi REAL, TFileName TEXT, "
    "Snuffle INTEGER, sNum INTEGER, Intv INTEGER) STRICT",
    "INSERT INTO Snuffle_Table VALUES (1, 1, 45000.0, 45000.3, 'snu1', 1, 3, 1)",
    "CREATE TABLE InfoAll_Table (IndexNo INTEGER, Spo2List INTEGER, FlowList INTEGER, SnoreList INTEGER, "
    "Spo2Dot INTEGER, TempDot INTEGER) STRICT",
    "INSERT INTO InfoAll_Table VALUES (1, 1, NULL, 1, 0, 0)",
    "CREATE TABLE Com_Table (ComNo INTEGER)",
};

} // namespace

// Starts with no file at all, so what is found afterwards was made by this one start. The empty
// message list matters as much as the tables: a normal first start must not show the user a box.
TEST(BringUp, FirstStartCreatesEveryTableAndIndex)
{
    DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready) << f.dm->lastError().toStdString();
    EXPECT_TRUE(QFile::exists(f.dbPath()));
    EXPECT_EQ(f.messages.count(), 0);
    // In the count below '!' escapes the underscore, which LIKE would otherwise take as any one
    // character. The pattern ends in % because the full-text tables bring companion tables whose
    // names start with the index's own name.
    Database &db = f.dm->absDB_main;
    // Our tables, and beside them the search indexes with the tables SQLite keeps for them.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_schema WHERE type='table' AND name NOT LIKE '%!_Search%' "
                        "ESCAPE '!'")
                  .toInt(),
              20);
    for (const PatientSearchIndex &x : patientSearchIndexes())
        EXPECT_TRUE(patientSearchIndexReady(db, x)) << x.table.toStdString();
    for (const TableDef &t : allTables()) {
        EXPECT_TRUE(db.tableExists(t.name)) << t.name.toStdString();
        EXPECT_EQ(db.scalar("SELECT strict FROM pragma_table_list WHERE name=:t", {{"t", t.name}}).toInt(), 1);
        for (const IndexDef &x : t.indexes)
            EXPECT_TRUE(db.indexExists(t.indexSqlName(x))) << t.indexSqlName(x).toStdString();
    }
    EXPECT_FALSE(db.tableExists("Com_Table"));
    EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), kSchemaVersion);
    EXPECT_TRUE(f.dm->Qry_Pati.isOpen());
    EXPECT_EQ(f.dm->tblInfoAll.indexName(), "idxMain");
    EXPECT_EQ(f.dm->tblConnInfo.indexName(), "ComNo");
}

// Puts one row into every table, restarts, and expects that row to survive in the kept tables
// alone. The row is made from defaults, so the test needs no knowledge of the columns.
TEST(BringUp, RestartEmptiesWorkingTablesOnly)
{
    DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    for (const TableDef &t : allTables())
        f.dm->absDB_main.exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(t.name)));
    // Every index, the working tables' too, is there again after the restart.
    auto indexes = [&] {
        // The list is read anew at each call, so the same lambda serves before the close and after
        // the reopening. Sorting makes the comparison independent of the order in which the
        // indexes were created.
        QStringList names;
        QSqlQuery q = f.dm->absDB_main.run(
            QStringLiteral("SELECT tbl_name || '.' || name FROM sqlite_schema WHERE type='index' ORDER BY 1"));
        while (q.next())
            names << q.value(0).toString();
        return names;
    };
    const QStringList indexesBefore = indexes();
    EXPECT_TRUE(indexesBefore.contains(QStringLiteral("CureInfo_tmp.CureInfo_tmp_idxMain")));
    f.dm->close();
    ASSERT_EQ(f.dm->OpenOrCreateDatabase(), TDM::Result::Ready);
    EXPECT_EQ(indexes(), indexesBefore);
    // The ending _tmp does not tell whether a table is emptied: Spo2Dot_tmp, TempDot_tmp and
    // Download_tmp keep their row too. A new table that must survive a restart has to be added
    // here, or the loop below expects 0 rows in it.
    const QStringList kept{"Patient_Table",   "InfoAll_Table", "CureInfo_Table", "DataInfo_Table",
                           "EventInfo_Table", "Spo2Dot_Table", "Spo2Dot_tmp",    "TempDot_Table",
                           "TempDot_tmp",     "Download_tmp",  "Snuffle_Table"};
    for (const TableDef &t : allTables()) {
        const int rows = f.dm->absDB_main.scalar(QStringLiteral("SELECT count(*) FROM ") + quoted(t.name)).toInt();
        EXPECT_EQ(rows, kept.contains(t.name) ? 1 : 0) << t.name.toStdString();
    }
}

// A working table that is not as this version makes it (a column or an
// index more, rows left) comes back empty and as made; a start that finds
// them so already does not write to the file.
TEST(BringUp, WorkingTablesComeBackAsMadeAndAQuietStartWritesNothing)
{
    DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    Database &db = f.dm->absDB_main;
    // SQLite stores the text of the CREATE TABLE statement and changes it on ALTER TABLE.
    // Comparing that text later therefore shows whether the added column is really gone.
    const QString made = db.scalar("SELECT sql FROM sqlite_schema WHERE name='CureInfo_tmp'").toString();
    db.exec(QStringLiteral("ALTER TABLE CureInfo_tmp ADD COLUMN Extra TEXT"));
    db.exec(QStringLiteral("CREATE INDEX CureInfo_tmp_odd ON CureInfo_tmp (Start)"));
    db.exec(QStringLiteral("DROP INDEX BT_tmp_idxSN"));
    db.exec(QStringLiteral("INSERT INTO CureInfo_tmp DEFAULT VALUES"));
    // Com_tmp differs from the others in that its layout is left alone and only a row is added, so
    // leftover rows by themselves must also be noticed.
    db.exec(QStringLiteral("INSERT INTO Com_tmp DEFAULT VALUES"));
    f.dm->close();

    ASSERT_EQ(f.dm->OpenOrCreateDatabase(), TDM::Result::Ready);
    EXPECT_EQ(db.scalar("SELECT sql FROM sqlite_schema WHERE name='CureInfo_tmp'").toString(), made);
    EXPECT_FALSE(db.indexExists("CureInfo_tmp_odd"));
    EXPECT_TRUE(db.indexExists("BT_tmp_idxSN"));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM CureInfo_tmp").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM Com_tmp").toInt(), 0);
    f.dm->close();

    // The start above has just put the working tables right, so the next one finds nothing to do.
    // Its pages must be the same afterwards, which they would not be if the tables were dropped
    // and created again each time.
    const QByteArray quiet = DmFixture::pages(f.dbPath());
    ASSERT_EQ(f.dm->OpenOrCreateDatabase(), TDM::Result::Ready);
    f.dm->close();
    EXPECT_EQ(DmFixture::pages(f.dbPath()), quiet);
}

// Runs one upgrade over a file that needs each kind of change: columns added, a table rebuilt with
// converted values, an index added and the obsolete table dropped.
TEST(BringUp, OlderFileGainsColumnsIndexesAndNumericHeights)
{
    DmFixture f;
    fabricate(f.dbPath(), kOlderFile);
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready) << f.dm->lastError().toStdString();
    Database &db = f.dm->absDB_main;

    // Missing columns come at the end in their order; rows keep their values.
    EXPECT_EQ(columnNames(db, "CureInfo_Table"),
              QStringList({"CureNo", "IndexNo", "Name", "Start", "Finish", "TFileName", "ModeNo", "Intv", "IDs"}));
    // The fabricated table has eight columns, so nine with IDs at the end means that exactly one
    // was appended.
    EXPECT_EQ(columnNames(db, "Snuffle_Table").last(), "IDs");
    EXPECT_EQ(columnNames(db, "Snuffle_Table").size(), 9);
    EXPECT_EQ(db.scalar("SELECT Finish FROM CureInfo_Table WHERE CureNo=1").toDouble(), 45000.75);
    // A column added to existing rows holds null in them. Code that reads such a record must be
    // ready for that.
    EXPECT_TRUE(db.scalar("SELECT ModeNo FROM CureInfo_Table").isNull());
    EXPECT_EQ(db.scalar("SELECT sNum FROM Snuffle_Table").toInt(), 3);

    // Text heights become numbers; unreadable text becomes null, never 0.
    EXPECT_EQ(db.scalar("SELECT typeof(Height) FROM Patient_Table").toString(), "real");
    // SQLite gives a column declared String(10) numeric affinity, so the fabricated file already
    // holds '170' as an integer, while 'abc' stays text. The type "real" above thus comes from the
    // rebuilt column and not from the way the row was inserted.
    EXPECT_EQ(db.scalar("SELECT Height FROM Patient_Table").toDouble(), 170.0);
    EXPECT_TRUE(db.scalar("SELECT Weight FROM Patient_Table").isNull());
    EXPECT_EQ(db.scalar("SELECT Height_in FROM Patient_Table").toDouble(), 66.9);
    EXPECT_EQ(db.scalar("SELECT CaseID FROM Patient_Table").toString(), "A7");

    // The count table gains its index with its row untouched.
    EXPECT_TRUE(db.indexExists("InfoAll_Table_idxMain"));
    EXPECT_EQ(db.scalar("SELECT SnoreList FROM InfoAll_Table WHERE IndexNo=1").toInt(), 1);
    EXPECT_FALSE(db.tableExists("Com_Table"));

    // The rebuilt patient table keeps its rows indexed for the search, and
    // its new triggers index the rows that come later.
    db.exec("INSERT INTO Patient_Table (Indexno, CaseID, Name) VALUES (2, 'B8', 'Joanna')");
    // The search ignores case and finds text inside a word: "ann" matches Ann in row 1 and Joanna
    // in row 2. Row 1 proves that the index was filled from the rebuilt table, row 2 that the
    // triggers are in place.
    EXPECT_EQ(db.scalar("SELECT group_concat(rowid) FROM PatientName_Search WHERE PatientName_Search MATCH '\"ann\"'")
                  .toString(),
              "1,2");
    EXPECT_EQ(db.scalar("PRAGMA user_version").toInt(), kSchemaVersion);
}

TEST(BringUp, InjectedFailureLeavesTheFileByteIdentical)
{
    // The steps are spread over the whole run: a table to rebuild, one that gains a column, the
    // drop of the obsolete table, a working table and a search index. The later the step, the more
    // work the rollback has to undo.
    for (const QString failAt :
         {"Patient_Table", "Snuffle_Table", "Com_Table", "ConnInfo_tmp", "PatientCaseID_Search"}) {
        DmFixture f;
        fabricate(f.dbPath(), kOlderFile);
        const QByteArray before = DmFixture::bytes(f.dbPath());
        // The hook runs inside the bring-up's transaction, so the exception arrives while earlier
        // steps are done but not committed.
        f.dm->bringUpHooks.beforeStep = [&](const QString &step) {
            if (step == failAt)
                throw DbError("injected");
        };
        EXPECT_EQ(f.dm->DataModuleCreate(), TDM::Result::CannotCreate) << failAt.toStdString();
        EXPECT_FALSE(f.dm->isOpen());
        // This is an ASSERT because the lines below read the last message, which must exist.
        ASSERT_EQ(f.messages.count(), 1);
        EXPECT_EQ(f.messages.last().text, "creDatabase");
        EXPECT_EQ(f.messages.last().caption, "Title");
        // The cause is kept for support: the file and the engine's message.
        EXPECT_TRUE(f.messages.last().details.startsWith(f.dbPath())) << f.messages.last().details.toStdString();
        EXPECT_TRUE(f.messages.last().details.contains("injected"));
        EXPECT_EQ(DmFixture::bytes(f.dbPath()), before) << failAt.toStdString();
    }
}

TEST(BringUp, FileOfAnotherProgramIsRefusedAndLeftAlone)
{
    DmFixture f;
    QDir().mkpath(f.g.paths.dataDir);
    // The length is given because the text starts with a zero byte; without it the array would end
    // there and be empty. It is 4 bytes from the escapes plus 15 letters and spaces, 19 in all.
    QByteArray foreign("\x00\x01\x00\x00Standard ACE DB", 19);
    // Makes the file longer than a bare header, so it is refused for its content and not for being
    // too short.
    foreign.append(QByteArray(4096, 'x'));
    {
        QFile file(f.dbPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(foreign);
    }
    f.g.texts.dbDamagedRefused = "damaged, refused: %1";
    EXPECT_EQ(f.dm->DataModuleCreate(), TDM::Result::CannotOpen);
    ASSERT_EQ(f.messages.count(), 1);
    // The box in the user's words; the engine's words in the details only.
    EXPECT_EQ(f.messages.last().text, "damaged, refused: " + QDir::toNativeSeparators(f.dbPath()));
    EXPECT_TRUE(f.messages.last().details.startsWith(f.dbPath()));
    EXPECT_GT(f.messages.last().details.size(), f.dbPath().size() + 2); // the engine's message follows
    EXPECT_EQ(DmFixture::bytes(f.dbPath()), foreign);
}

TEST(BringUp, SecondProcessIsRefused)
{
    DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    // The helper's exit code 2 stands for a refused open here. QProcess::execute itself returns -2
    // when the program cannot be started and -1 when it crashes, so neither can pass for a
    // refusal.
    EXPECT_EQ(QProcess::execute(TL_DATABASE_LOCK_HELPER, {f.dbPath()}), 2);

    // And the other way round: a file held elsewhere is reported, not touched.
    f.dm->close();
    QProcess holder;
    holder.start(TL_DATABASE_LOCK_HELPER, {f.dbPath(), "hold"});
    // The helper prints "opened" once it holds the file. Waiting for that line is what makes the
    // order certain; without it the data module could get to the file first.
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    ASSERT_EQ(holder.readLine().trimmed(), "opened");
    const QByteArray before = DmFixture::bytes(f.dbPath());
    EXPECT_EQ(f.dm->OpenOrCreateDatabase(), TDM::Result::CannotOpen);
    EXPECT_EQ(f.messages.last().text, "creDatabase");
    EXPECT_EQ(DmFixture::bytes(f.dbPath()), before);
    // Closing the helper's input is the signal for it to let go and end. The reopening must wait
    // until the process has finished, because the file may still be held until then.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(30000));
    EXPECT_EQ(holder.exitCode(), 0);
    EXPECT_EQ(f.dm->OpenOrCreateDatabase(), TDM::Result::Ready);
}

TEST(BringUp, ScreenCheck)
{
    // The limits are 1280 wide and 768 high, and a screen of exactly that size passes. 1280x720
    // fails on height alone and 1024x900 on width alone, so both sides are seen to be checked.
    const struct {
        QSize screen;
        bool warned;
    } cases[] = {{{1280, 720}, true}, {{1280, 768}, false}, {{1024, 900}, true}, {{1920, 1080}, false}};
    for (const auto &c : cases) {
        DmFixture f(c.screen);
        ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
        EXPECT_EQ(f.messages.count(), c.warned ? 1 : 0) << c.screen.width() << "x" << c.screen.height();
        if (c.warned) {
            EXPECT_EQ(f.messages.last().text, "displayRes");
        }
    }
}

TEST(BringUp, CaseIdKeepsLeadingZerosAndLookupsUseTheIndexes)
{
    DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    TDM &dm = *f.dm;
    dm.tblPatient.open();
    dm.tblPatient.insert();
    dm.tblPatient.setValue("Indexno", 1);
    // A column with numeric affinity would turn "007" into 7. The value and its type are both read
    // back below, because the zeros are part of the ID.
    dm.tblPatient.setValue("CaseID", "007");
    dm.tblPatient.post();
    dm.tblPatient.insert();
    dm.tblPatient.setValue("Indexno", 2);
    dm.tblPatient.setValue("CaseID", "ABC");
    dm.tblPatient.post();
    dm.tblPatient.close();
    EXPECT_EQ(dm.absDB_main.scalar("SELECT CaseID FROM Patient_Table WHERE Indexno=1").toString(), "007");
    EXPECT_EQ(dm.absDB_main.scalar("SELECT typeof(CaseID) FROM Patient_Table WHERE Indexno=1").toString(), "text");

    dm.tblPatient.open();
    // The stored ID is "ABC", so this lookup succeeds only if the key is compared without regard
    // to case. The lookup of "7" below must fail, since as text it is not equal to "007".
    ASSERT_TRUE(dm.tblPatient.findKey({"abc"}));
    EXPECT_EQ(dm.tblPatient.intValue("Indexno"), 2);
    EXPECT_FALSE(dm.tblPatient.findKey({"7"}));

    // indexOf returns -1 when the text is absent, so each of these checks fails if the planner
    // falls back to reading the whole table.
    EXPECT_NE(queryPlan(dm.absDB_main, "SELECT * FROM Patient_Table WHERE CaseID=:id", {{"id", "abc"}})
                  .indexOf("USING INDEX Patient_Table_idxMain"),
              -1);
    EXPECT_NE(queryPlan(dm.absDB_main, "select Max(CureNo) from CureInfo_Table where IndexNo=:n", {{"n", 1}})
                  .indexOf("CureInfo_Table_idxMain"),
              -1);
    // SQLite writes USING COVERING INDEX when the index alone answers the query, as it can for a
    // count. The searched text therefore starts at the word INDEX, and it accepts any index of the
    // table whose name starts this way.
    EXPECT_NE(queryPlan(dm.absDB_main, "select count(*) from Snuffle_Table where IndexNo=:n", {{"n", 1}})
                  .indexOf("INDEX Snuffle_Table_idx"),
              -1);
}

TEST(BringUp, CloseEndsEveryObjectAndReopens)
{
    DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    f.dm->tblInfoAll.open();
    f.dm->Qry_tmp1.open("select * from InfoAll_Table");
    f.dm->close();
    EXPECT_FALSE(f.dm->Qry_Pati.isOpen());
    EXPECT_FALSE(f.dm->Qry_tmp1.isOpen());
    EXPECT_FALSE(f.dm->tblInfoAll.isOpen());
    // After close the table objects still exist but have no database behind them. Using one must
    // throw, so a late call shows up instead of quietly finding nothing.
    EXPECT_THROW(f.dm->tblInfoAll.open(), DbError);
    EXPECT_THROW(f.dm->Qry_tmp.execSql("delete from InfoAll_Table"), DbError);

    // Starting afresh on a new file.
    ASSERT_TRUE(QFile::remove(f.dbPath()));
    // The same module object is used again, so close must have left it able to start on an empty
    // path and build the tables anew.
    EXPECT_EQ(f.dm->openDatabase(), TDM::Result::Ready);
    EXPECT_TRUE(f.dm->absDB_main.tableExists("Patient_Table"));
}

TEST(BringUp, ReturnsWhatItFoundAndDid)
{
    DmFixture f;
    QDir().mkpath(f.g.paths.dataDir);
    // Opens and closes a database of its own on each call, so every result depends only on what
    // the previous call left in the file. The open is checked with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    auto bringUp = [&](const BringUpHooks &hooks = {}) {
        Database db;
        EXPECT_EQ(db.open(f.dbPath()), Database::OpenResult::Opened);
        const BringUpResult result = bringUpSchema(db, hooks);
        db.close();
        return result;
    };
    // The order of these calls matters: the second finds the tables the first made, and after the
    // upgrade of the older file the next call finds nothing left to change.
    EXPECT_EQ(bringUp(), BringUpResult::Created);
    EXPECT_EQ(bringUp(), BringUpResult::Current);
    ASSERT_TRUE(QFile::remove(f.dbPath()));
    fabricate(f.dbPath(), kOlderFile);
    EXPECT_EQ(bringUp(), BringUpResult::Upgraded);
    EXPECT_EQ(bringUp(), BringUpResult::Current);

    // The file is already current at this point, yet the hook is still called for Snuffle_Table. A
    // step is announced even when its table needs no change, so a throw there gives Failed on a
    // current file too.
    BringUpHooks failing;
    failing.beforeStep = [](const QString &step) {
        if (step == "Snuffle_Table")
            throw DbError("injected");
    };
    QString error;
    {
        Database db;
        ASSERT_EQ(db.open(f.dbPath()), Database::OpenResult::Opened);
        EXPECT_EQ(bringUpSchema(db, failing, &error), BringUpResult::Failed);
    }
    EXPECT_TRUE(error.contains("injected")) << error.toStdString();
}

TEST(BringUp, NewerVersionIsRefusedAndTheFileLeftAlone)
{
    DmFixture f;
    // The contents are the older layout, which would be upgraded and lose Com_Table if only the
    // tables were looked at. The raised user_version is what has to stop that.
    QStringList newer = kOlderFile;
    newer.append(QStringLiteral("CREATE TABLE Later_Table (x INTEGER)"));
    newer.append(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion + 1));
    fabricate(f.dbPath(), newer);
    const QByteArray before = DmFixture::bytes(f.dbPath());
    {
        Database db;
        // Switching a database to a write-ahead log alters its header. The byte comparison needs
        // an open that stays with the rollback journal the fabricated file already uses.
        ASSERT_EQ(db.open(f.dbPath(), Database::Journal::Rollback), Database::OpenResult::Opened);
        QString error;
        EXPECT_EQ(bringUpSchema(db, {}, &error), BringUpResult::NewerRefused);
        EXPECT_TRUE(error.contains("newer")) << error.toStdString();
    }
    EXPECT_EQ(DmFixture::bytes(f.dbPath()), before);

    // The same refusal seen through the data module: CannotOpen, where a failed step on an older
    // file gives CannotCreate.
    EXPECT_EQ(f.dm->DataModuleCreate(), TDM::Result::CannotOpen);
    EXPECT_FALSE(f.dm->isOpen());
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, "creDatabase");
    EXPECT_EQ(DmFixture::bytes(f.dbPath()), before);
}

TEST(BringUp, ColumnDefinitionsSplitAtTopLevelCommas)
{
    // Each definition hides a trap: a comma inside a quoted name, one inside the brackets of a
    // type, and a bracketed name with a space. Cutting at every comma would give five pieces
    // instead of three. The pieces come back without surrounding spaces but with their quoting
    // kept.
    EXPECT_EQ(columnDefinitions("CREATE TABLE t (\"a,b\" TEXT, c NUMERIC(5, 2), [d e] TEXT COLLATE NOCASE)"),
              QStringList({"\"a,b\" TEXT", "c NUMERIC(5, 2)", "[d e] TEXT COLLATE NOCASE"}));
}

// A current database whose bring-up cannot write (a full disk, a
// write-protected file, a write the system refuses) opens for reading only:
// the user is told why in the loaded language, the records can be read, a
// write is refused, and the file is not changed.
TEST(BringUp, ACurrentDatabaseThatCannotBeWrittenOpensForReadingOnly)
{
    // The codes are SQLite's own: 13 is SQLITE_FULL, 8 is SQLITE_READONLY and 778 is
    // SQLITE_IOERR_WRITE, an extended code made of 10 + 3 * 256. Each must lead to a different
    // cause in the message.
    struct Case {
        const char *code;
        const char *expected;
    } cases[] = {{"13", "read only: full"}, {"8", "read only: protected"}, {"778", "read only: cannot write"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        DmFixture f;
        ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
        f.dm->absDB_main.exec("INSERT INTO Patient_Table (Indexno, CaseID, Name) VALUES (4, 'D4', 'Dora')");
        f.dm->close();
        const QByteArray before = DmFixture::bytes(f.dbPath());
        f.g.texts.dbReadOnly = "read only: %1";
        f.g.texts.diskFull = "full";
        f.g.texts.dbWriteProtected = "protected";
        f.g.texts.writeFail = "cannot write";
        // Set only after the first start has made the database, so the second start meets the
        // failure on a file that is already current. That is why the result below is Ready and not
        // CannotCreate.
        f.dm->bringUpHooks.beforeStep = [&](const QString &step) {
            if (step == "SnuEvent_Table")
                throw DbError("refused", c.code);
        };
        ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
        ASSERT_GE(f.messages.count(), 1);
        EXPECT_EQ(f.messages.last().text, c.expected);
        EXPECT_TRUE(f.messages.last().details.contains("refused"));
        EXPECT_EQ(f.dm->absDB_main.scalar("SELECT Name FROM Patient_Table WHERE Indexno=4").toString(), "Dora");
        EXPECT_THROW(f.dm->absDB_main.exec("DELETE FROM Patient_Table"), DbError);
        f.dm->close();
        EXPECT_EQ(DmFixture::bytes(f.dbPath()), before);
    }
}

namespace {

// A database of many readings and a few patients, closed, with `bytes`
// random bytes written over its pages from `from` on (counted from the end
// of the file when negative).
QByteArray damagedDatabase(DmFixture &f, qint64 from, int bytes)
{
    // The helper returns a value, so its checks are EXPECTs and a failure does not stop it; the
    // calling test goes on with what was made.
    EXPECT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    Database &db = f.dm->absDB_main;
    db.exec("INSERT INTO Patient_Table (Indexno, CaseID, Name) VALUES (1, 'A1', 'Ann'), (2, 'B2', 'Bert')");
    {
        // One transaction around the 3000 inserts avoids a separate commit, with its write to
        // disk, for every row.
        Transaction tx(db);
        for (int i = 1; i <= 3000; ++i)
            db.exec("INSERT INTO Spo2Dot_Table (CureNo, IndexNo, EndTi, Spo2Val, PrVal) VALUES (:c, 1, :t, 97, 60)",
                    {{"c", i}, {"t", 45000.0 + i / 86400.0}});
        tx.commit();
    }
    f.dm->close();
    QFile file(f.dbPath());
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    // A negative start counts back from the end: -3 * 4096 begins 12288 bytes before it.
    EXPECT_TRUE(file.seek(from >= 0 ? from : file.size() + from));
    QByteArray noise(bytes, '\0');
    // A xorshift generator with a fixed start value, so the damage is the same on every run and a
    // failure can be repeated. The start value must not be 0, because the shifts and XORs would
    // then give 0 for ever.
    quint32 x = 2463534242u;
    for (char &c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    file.write(noise);
    file.close();
    return DmFixture::bytes(f.dbPath());
}

} // namespace

// Random bytes over two pages of readings: the file opens, but the start
// says plainly that it is damaged and how to restore a backup, and opens
// it for reading only, never writing to it.
TEST(BringUp, ADamagedDatabaseIsSaidAndOpenedForReadingOnly)
{
    DmFixture f;
    // The noise begins 12288 bytes before the end and is 8192 long, so the last 4096 bytes stay as
    // they were. The patients lie outside the damaged stretch, which is why both can still be
    // counted below.
    const QByteArray damaged = damagedDatabase(f, -3 * 4096, 8192);
    f.g.texts.dbDamaged = "damaged: %1";
    ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
    EXPECT_TRUE(f.dm->damaged());
    EXPECT_EQ(f.dm->readOnlyCause(), DataStore::ReadOnlyCause::Damaged);
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, "damaged: " + QDir::toNativeSeparators(f.dbPath()));
    EXPECT_EQ(f.messages.last().icon, tl::platform::IMessages::Icon::Warning);
    EXPECT_TRUE(f.messages.last().details.startsWith(f.dbPath() + ": "));
    // The 2 is the length of ": " between the path and the cause, so a longer text means that a
    // cause really follows.
    EXPECT_GT(f.messages.last().details.size(), f.dbPath().size() + 2);
    EXPECT_EQ(f.dm->Qry_Pati.recordCount(), 2);
    EXPECT_THROW(f.dm->absDB_main.exec("DELETE FROM Patient_Table"), DbError);
    f.dm->close();
    EXPECT_EQ(DmFixture::bytes(f.dbPath()), damaged);
}

// Damage where the tables themselves are described: refused, with the box
// that says a backup can be restored; the file is left as it is.
TEST(BringUp, ADatabaseDamagedBeyondReadingIsRefusedWithTheBackupBox)
{
    DmFixture f;
    // Bytes 100 to 3999 are overwritten. SQLite's file header is the first 100 bytes and stays
    // whole, so the file still looks like a database, but the table descriptions that follow it on
    // the first page are gone.
    const QByteArray damaged = damagedDatabase(f, 100, 3900);
    f.g.texts.dbDamagedRefused = "damaged, refused: %1";
    EXPECT_EQ(f.dm->DataModuleCreate(), TDM::Result::CannotOpen);
    EXPECT_TRUE(f.dm->damaged());
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, "damaged, refused: " + QDir::toNativeSeparators(f.dbPath()));
    EXPECT_TRUE(f.messages.last().details.startsWith(f.dbPath() + ": "));
    EXPECT_EQ(DmFixture::bytes(f.dbPath()), damaged);
}

// A nearly full disk is said at start, not at the first save that fails.
TEST(BringUp, ANearlyFullDiskIsSaidAtStart)
{
    // One byte under the limit is said as 99, so the amount is rounded down to whole units of 1024
    // * 1024 bytes, and the limit itself brings no message. A value of -1 brings none either,
    // although it is below the limit.
    struct Case {
        qint64 free;
        const char *said;
    } cases[] = {{5 * 1024 * 1024, "low 5"},
                 {TDM::kLowDiskBytes - 1, "low 99"},
                 {TDM::kLowDiskBytes, nullptr},
                 {-1, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.free);
        DmFixture f;
        f.g.texts.diskLowStart = "low %1";
        // Stands in for the real disk query and also checks that the question is about the folder
        // that holds the database.
        f.dm->freeBytes = [&](const QString &folder) {
            EXPECT_EQ(folder, f.g.paths.dataDir);
            return c.free;
        };
        ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
        if (c.said) {
            ASSERT_EQ(f.messages.count(), 1);
            EXPECT_EQ(f.messages.last().text, c.said);
        } else {
            EXPECT_EQ(f.messages.count(), 0);
        }
    }
}

// The start's boxes about the database read right in every shipped
// language: the folders of one patient are said in the singular ("the
// folder of 1 patient", never "the folders of 1 patients"), and a file the
// start refuses, after which the program closes, is an error box.
TEST(BringUp, TheStartsDatabaseBoxesInEveryLanguage)
{
    // The language files and the ini setting must be in place before InitLanguage reads them, and
    // the call must come before DataModuleCreate, whose messages use the loaded texts. The fake
    // system language keeps the result independent of the machine.
    const auto useLanguage = [](AppGlobals &g, int language) {
        QDir().mkpath(g.paths.lanDir);
        for (const QString &file : LanguageFiles)
            if (!file.isEmpty())
                QFile::copy(tl::testing::shippedLanDir() + QLatin1Char('/') + file,
                            g.paths.lan(QLatin1Char('/') + file));
        tl::IniFile(g.paraIniPath()).writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), language);
        tl::platform::FakeSystemLanguage system;
        ASSERT_TRUE(InitLanguage(g, system));
    };
    for (int language = 1; language <= kLanguageCount; ++language) {
        SCOPED_TRACE(language);
        // Indexed by the number of folders, 1 or 2, so slot 0 stays empty.
        QString said[3];
        for (const int folders : {1, 2}) {
            DmFixture f;
            useLanguage(f.g, language);
            // Numbered folders without a database beside them look like patients whose records are
            // lost, and this is what brings up the message.
            for (int n = 1; n <= folders; ++n)
                QDir().mkpath(f.g.paths.dataDir + QLatin1Char('/') + QString::number(n));
            ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready);
            ASSERT_EQ(f.messages.count(), 1);
            EXPECT_EQ(f.messages.last().caption, f.g.MainTitle);
            said[folders] = f.messages.last().text;
            // Fills in the plural text by hand. The message must equal it for two folders and
            // differ from it for one, which shows in every language that a singular text of its
            // own was chosen.
            const QString plural = QString(f.g.texts.dbLostFolders)
                                       .replace(QLatin1String("%1"), QDir::toNativeSeparators(f.g.paths.dataDir))
                                       .replace(QLatin1String("%2"), QString::number(folders));
            EXPECT_EQ(said[folders] == plural, folders == 2) << said[folders].toStdString();
            EXPECT_FALSE(said[folders].contains(QLatin1Char('%')));
        }
        if (language == 2) {
            EXPECT_TRUE(said[1].contains(QLatin1String(" the folder of 1 patient with "))) << said[1].toStdString();
            EXPECT_TRUE(said[2].contains(QLatin1String(" the folders of 2 patients with "))) << said[2].toStdString();
        }

        DmFixture refused;
        useLanguage(refused.g, language);
        QDir().mkpath(refused.g.paths.dataDir);
        QFile notes(refused.dbPath());
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray(4096, 'n'));
        // Closing writes out the buffered bytes, so the module finds the full 4096 bytes of text
        // and not an empty file, which SQLite would accept as a new database.
        notes.close();
        EXPECT_EQ(refused.dm->DataModuleCreate(), TDM::Result::CannotOpen);
        ASSERT_EQ(refused.messages.count(), 1);
        EXPECT_EQ(refused.messages.last().icon, tl::platform::IMessages::Icon::Error);
        EXPECT_EQ(refused.messages.last().caption, refused.g.MainTitle);
    }
}
