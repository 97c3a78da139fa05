#include "core/database/patientsearch.h"
#include "core/database/testsupport.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tl::db;

namespace {

// The rows the column's index picks for the query, in rowid order.
QList<int> picked(Database &db, const QString &column, const QString &query)
{
    const PatientSearchIndex *index = patientSearchIndexOf(column);
    QList<int> rows;
    QSqlQuery q =
        db.run(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH :q ORDER BY rowid").arg(quoted(index->table)),
               {{QStringLiteral("q"), query}});
    while (q.next())
        rows.append(q.value(0).toInt());
    return rows;
}

} // namespace

TEST(PatientSearch, TrigramQueryTakesEveryThreeCharactersBetweenWildcards)
{
    const QString tooLong(kMaxIndexedText + 1, QLatin1Char('a'));
    struct Case {
        QString text;
        QString query;
    } cases[] = {
        {"abcd", R"("abc" AND "bcd")"},
        {"ab%cde_fgh", R"("cde" AND "fgh")"},                      // runs of two are left to LIKE
        {"abab%bab", R"("aba" AND "bab")"},                        // each trigram once
        {"O\"Br", R"("O""B" AND """Br")"},                         // quotes doubled inside the string
        {"a'b", R"("a'b")"},                                       // a single quote is an ordinary character
        {"t 97", R"("t 9" AND " 97")"},                            // blanks count
        {"张王李赵", R"("张王李" AND "王李赵")"},                  // characters, not bytes
        {QString::fromUtf8("😀😀😀"), QString::fromUtf8(R"("😀😀😀")")}, // code points, not UTF-16 units
        {QString::fromUtf8("😀😀"), ""},
        {"ab", ""},
        {"%%_", ""},
        {"", ""},
        {QStringLiteral("abc") + QChar(0) + QStringLiteral("def"), ""},    // LIKE's pattern would end at the NUL
        {QStringLiteral("ab") + QChar(0xD800) + QStringLiteral("cd"), ""}, // broken UTF-16
        {tooLong, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trigramQuery(c.text), c.query) << c.text.toStdString();
}

class PatientSearchDb : public tl::core::testing::DatabaseTest
{
protected:
    void add(int rowid, const QVariant &caseId, const QVariant &name)
    {
        db().exec(QStringLiteral("INSERT INTO Patient_Table (rowid, Indexno, CaseID, Name) VALUES (:r, :i, :c, :n)"),
                  {{"r", rowid}, {"i", rowid}, {"c", caseId}, {"n", name}});
    }
};

// The triggers keep each column's index: a renamed patient is picked by the
// new name only, an update of another column changes nothing, a deleted one
// is picked no more, NULL is no text.
TEST_F(PatientSearchDb, TriggersKeepTheIndexOfEachColumn)
{
    ASSERT_TRUE(fullTextAvailable(db()));
    for (const PatientSearchIndex &x : patientSearchIndexes())
        EXPECT_TRUE(patientSearchIndexReady(db(), x)) << x.table.toStdString();
    add(1, "A-100", "Smith");
    add(2, "B-200", "Smithers");
    add(3, QVariant(), QVariant());
    EXPECT_EQ(picked(db(), "Name", R"("SMI")"), (QList<int>{1, 2})); // folds case
    EXPECT_EQ(picked(db(), "CaseID", R"("-10")"), (QList<int>{1}));
    EXPECT_EQ(picked(db(), "Name", R"("-10")"), (QList<int>{})); // each column its own index

    db().exec("UPDATE Patient_Table SET Name='Jones' WHERE rowid=1");
    EXPECT_EQ(picked(db(), "Name", R"("smi")"), (QList<int>{2}));
    EXPECT_EQ(picked(db(), "Name", R"("jon")"), (QList<int>{1}));
    db().exec("UPDATE Patient_Table SET Telephone='123', CaseID='a-100' WHERE rowid=1");
    EXPECT_EQ(picked(db(), "CaseID", R"("-10")"), (QList<int>{1}));
    db().exec("UPDATE Patient_Table SET Name='Smythe', CaseID='C-300' WHERE rowid=3"); // NULL to text
    EXPECT_EQ(picked(db(), "Name", R"("smy")"), (QList<int>{3}));
    EXPECT_EQ(picked(db(), "CaseID", R"("-30")"), (QList<int>{3}));
    db().exec("UPDATE Patient_Table SET Name=NULL WHERE rowid=2"); // text to NULL
    EXPECT_EQ(picked(db(), "Name", R"("smi")"), (QList<int>{}));

    db().exec("DELETE FROM Patient_Table WHERE rowid=1");
    EXPECT_EQ(picked(db(), "Name", R"("jon")"), (QList<int>{}));
    EXPECT_EQ(picked(db(), "CaseID", R"("-10")"), (QList<int>{}));
    db().exec("DELETE FROM Patient_Table");
    EXPECT_EQ(picked(db(), "CaseID", R"("-30")"), (QList<int>{}));
    // Each index still agrees with the rows (its own check, which rereads them).
    add(4, "D-400", "Dora");
    for (const PatientSearchIndex &x : patientSearchIndexes())
        db().exec(QStringLiteral("INSERT INTO %1(%1) VALUES ('integrity-check')").arg(quoted(x.table)));
    EXPECT_EQ(picked(db(), "Name", R"("dor")"), (QList<int>{4}));
}

// A file whose index lost a trigger (or was never made) gets it back at the
// next start, filled from the rows; a complete one is left as it is.
TEST_F(PatientSearchDb, TheBringUpMakesAMissingIndexFromTheRows)
{
    add(1, "A-100", "Smith");
    db().exec("DROP TRIGGER PatientName_Search_au");
    db().exec("DROP TABLE PatientCaseID_Search");
    db().exec("DROP TRIGGER PatientCaseID_Search_ai");
    f.dm->close();
    ASSERT_EQ(f.dm->OpenOrCreateDatabase(), tl::core::TDM::Result::Ready);
    for (const PatientSearchIndex &x : patientSearchIndexes())
        EXPECT_TRUE(patientSearchIndexReady(db(), x)) << x.table.toStdString();
    EXPECT_EQ(picked(db(), "CaseID", R"("-10")"), (QList<int>{1}));
    db().exec("UPDATE Patient_Table SET Name='Jones' WHERE rowid=1");
    EXPECT_EQ(picked(db(), "Name", R"("jon")"), (QList<int>{1}));
    EXPECT_FALSE(ensurePatientSearchIndex(db(), patientSearchIndexes().first()));
}

// The search gathers the rows of the one term that picks the fewest: any
// term alone picks every row the text can be in. A term read up to the
// fewest so far is never taken for fewer than it picks.
TEST_F(PatientSearchDb, TheNarrowestTermIsTheOneThatPicksTheFewestRows)
{
    for (int i = 1; i <= 40; ++i)
        add(i, QStringLiteral("ID%1").arg(i), QStringLiteral("Miller %1").arg(i));
    add(41, "ID41", "Mills");
    const PatientSearchIndex &name = *patientSearchIndexOf("Name");
    struct Case {
        QStringList terms;
        int limit;
        QString narrowest;
    } cases[] = {
        {{R"("mil")", R"("ler")", R"("r 1")"}, 100, R"("r 1")"}, // 41, 40, then 11 names
        {{R"("r 1")", R"("ler")", R"("lls")"}, 100, R"("lls")"}, // the last is fewer than the first
        {{R"("mil")", R"("ler")"}, 40, ""},                      // each picks the limit or more
        {{R"("mil")", R"("xyz")", R"("lls")"}, 100, R"("xyz")"}, // none at all
        {{}, 100, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(narrowestTerm(db(), name, c.terms, c.limit), c.narrowest) << c.terms.join(' ').toStdString();
}
