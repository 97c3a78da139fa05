// The review window's patient search through the trigram index gives what
// the scan of the table gives: the same rows in the same order, the same
// count, for any text.
#include "core/database/bringup.h"
#include "core/database/patientsearch.h"
#include "core/database/testsupport.h"
#include "review/reviewwindow/gridmodels.h"
#include "review/reviewwindow/reviewrepository.h"

#include <gtest/gtest.h>
#include <random>

using namespace tl;
using namespace tl::review;

namespace {

struct Found {
    QList<int> rows; // Indexno in list order
    int countByList = 0;
    int countByStatement = 0;
    bool operator==(const Found &) const = default;
};

void PrintTo(const Found &found, std::ostream *os)
{
    *os << found.rows.size() << " rows, counts " << found.countByList << "/" << found.countByStatement;
}

class ReviewSearch : public core::testing::DatabaseTest
{
protected:
    void add(int indexNo, const QVariant &caseId, const QVariant &name)
    {
        db().exec(QStringLiteral("insert into Patient_Table (Indexno, CaseID, Name) values (:i, :c, :n)"),
                  {{"i", indexNo}, {"c", caseId}, {"n", name}});
    }
    Found run(const PatientStatement &st)
    {
        ReviewRepository repo(db());
        PatientListModel model(db());
        model.open(st.select, st.params);
        Found found;
        found.countByList = repo.countPatients(st, model);
        while (model.canFetchMore())
            model.fetchMore();
        for (int r = 0; r < model.rowCount(); ++r)
            found.rows.append(model.field(r, QStringLiteral("Indexno")).toInt());
        found.countByStatement = repo.countPatients(st);
        return found;
    }
    static bool usesIndex(const PatientStatement &st) { return st.select.contains(QLatin1String("_Search")); }
};

// Random patients and parts over an alphabet where LIKE and the index fold
// case differently (ASCII against Unicode letters, the Kelvin sign, the
// dotted I), with LIKE's wildcards, both quotes, blanks, Chinese and a
// character outside the BMP; some names and IDs are NULL.
TEST_F(ReviewSearch, IndexAndScanFindTheSameRowsAndCounts)
{
    const QStringList alphabet = QString::fromUtf8("a|B|c|D|k|K|e|E| |%|_|'|\"|é|É|ü|Ü|ß|İ|i|张|王|李|😀|1|2").split('|')
                                 + QStringList{QString(QChar(0x212A))}; // the Kelvin sign folds to k
    std::mt19937 rng(20261217);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto randomText = [&](int maxLength) {
        QString s;
        for (int n = int(pick(size_t(maxLength) + 1)); n > 0; --n)
            s += alphabet[qsizetype(pick(size_t(alphabet.size())))];
        return s;
    };
    QStringList names;
    {
        db::Transaction tr(db());
        for (int i = 1; i <= 3000; ++i) {
            const QString name = randomText(10);
            const QString caseId = randomText(6);
            names.append(name);
            // Indexno out of insertion order: the list's order is not the rowid's.
            add((i * 7919) % 3001, pick(20) == 0 ? QVariant() : QVariant(caseId),
                pick(20) == 0 ? QVariant() : QVariant(name));
        }
        tr.commit();
    }
    ReviewRepository repo(db());
    int indexed = 0;
    for (int k = 0; k < 400; ++k) {
        QString part;
        if (k % 2 == 0) { // a piece of a stored name, its ASCII case flipped here and there
            const QString &name = names[qsizetype(pick(size_t(names.size())))];
            const qsizetype from = name.isEmpty() ? 0 : qsizetype(pick(size_t(name.size())));
            part = name.mid(from, qsizetype(1 + pick(6)));
            for (QChar &c : part)
                if (c.unicode() < 128 && c.isLetter() && pick(2) == 0)
                    c = c.isUpper() ? c.toLower() : c.toUpper();
        } else {
            part = randomText(6);
        }
        if (part.isEmpty() || part.front().isLowSurrogate())
            continue;
        const SearchField field = pick(3) == 0 ? SearchField::CaseID : SearchField::Name;
        const PatientStatement byIndex = repo.searchStatement(field, part);
        indexed += usesIndex(byIndex);
        EXPECT_EQ(run(byIndex), run(patientSearchStatement(field, part))) << part.toStdString();
    }
    EXPECT_GT(indexed, 100); // the comparison is not scan against scan
}

// What each kind of text takes, and that both ways agree on a table of cases
// the window meets.
TEST_F(ReviewSearch, ThreeCharactersBetweenWildcardsUseTheIndex)
{
    add(1, "C-100", "O'Brien");
    add(2, "C-200", "obrien junior");
    add(3, "X_1", "Miller");
    add(4, "C-%4", QString::fromUtf8("Émile 张伟"));
    add(5, QVariant(), QVariant());
    struct Case {
        SearchField field;
        QString text;
        bool indexed;
        QList<int> rows;
    } cases[] = {
        {SearchField::Name, "O'B", true, {1}},
        {SearchField::Name, "BRIEN", true, {1, 2}},
        {SearchField::Name, "bri%ior", true, {2}},                 // two runs
        {SearchField::Name, "br", false, {1, 2}},                  // too short: scanned
        {SearchField::Name, "b_ien", true, {1, 2}},                // "_" matches any one character
        {SearchField::Name, "o_bri", true, {1}},                   // "_" takes the quote
        {SearchField::Name, "%", false, {1, 2, 3, 4}},             // NULL is never found
        {SearchField::Name, QString::fromUtf8("émile"), true, {}}, // LIKE folds a..z only
        {SearchField::Name, QString::fromUtf8("Émile"), true, {4}},
        {SearchField::Name, QString::fromUtf8("张伟"), false, {4}},
        {SearchField::Name, QString::fromUtf8(" 张伟"), true, {4}},
        {SearchField::Name, "\"Brien", true, {}},
        {SearchField::CaseID, "c-%", false, {1, 2, 4}},
        {SearchField::CaseID, "-%4", false, {4}}, // the user's % is a wildcard, as before
        {SearchField::CaseID, "x_1", false, {3}}, // no run of three: scanned
        {SearchField::CaseID, "c-1", true, {1}},
        {SearchField::Name, "", false, {1, 2, 3, 4, 5}},
    };
    ReviewRepository repo(db());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const PatientStatement st = repo.searchStatement(c.field, c.text);
        EXPECT_EQ(usesIndex(st), c.indexed);
        EXPECT_FALSE(c.text.size() > 1 && st.select.contains(c.text)); // bound, never spliced
        const Found found = run(st);
        EXPECT_EQ(found.rows, c.rows);
        EXPECT_EQ(found.countByList, c.rows.size());
        EXPECT_EQ(found, run(patientSearchStatement(c.field, c.text)));
    }
    // A title click sorts the indexed search and keeps both bound values.
    PatientListModel model(db());
    const PatientStatement st = repo.searchStatement(SearchField::Name, "rie");
    model.open(st.select, st.params);
    model.sortBy(QStringLiteral("Name"));
    model.sortBy(QStringLiteral("Name"));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.field(0, QStringLiteral("Indexno")).toInt(), 2);
    EXPECT_EQ(model.params(), st.params);
}

// A part most patients hold is scanned: the scan lists its first rows at
// once where the index would gather every row first. The rows are the same.
TEST_F(ReviewSearch, APartMostPatientsHoldIsScanned)
{
    {
        db::Transaction tr(db());
        for (int i = 1; i <= ReviewRepository::kIndexedCandidateLimit + 10; ++i)
            add(i, QStringLiteral("C%1").arg(i), QStringLiteral("Patient %1").arg(i));
        tr.commit();
    }
    ReviewRepository repo(db());
    const PatientStatement common = repo.searchStatement(SearchField::Name, "patient");
    EXPECT_FALSE(usesIndex(common));
    EXPECT_EQ(run(common).countByList, ReviewRepository::kIndexedCandidateLimit + 10);
    const PatientStatement rare = repo.searchStatement(SearchField::Name, "ent 40");
    EXPECT_TRUE(usesIndex(rare));
    EXPECT_EQ(run(rare), run(patientSearchStatement(SearchField::Name, "ent 40")));
}

// A file of the version before the index: the start makes the index from
// the rows, every patient stays, and searches find what they found before.
// Opened where it cannot be written, it is read as it is and searched by the
// scan (by the index once it has one).
TEST_F(ReviewSearch, AnOlderFileGainsTheIndexOrIsScannedWhenItCannotBeWritten)
{
    const QStringList texts{"rie", "Brien", "c-1", "a", "%ill", "ille"};
    add(1, "C-100", "O'Brien");
    add(2, "C-200", "obrien junior");
    add(3, "C-101", "Miller");
    for (const db::PatientSearchIndex &x : db::patientSearchIndexes()) {
        for (int i = x.names.size() - 1; i >= 0; --i)
            db().exec((i == 0 ? QStringLiteral("DROP TABLE ") : QStringLiteral("DROP TRIGGER "))
                      + db::quoted(x.names[i]));
    }
    db().exec("PRAGMA user_version = 1");
    auto results = [&] {
        ReviewRepository repo(db());
        QList<Found> all;
        for (const QString &t : texts)
            for (SearchField field : {SearchField::Name, SearchField::CaseID})
                all.append(run(repo.searchStatement(field, t)));
        return all;
    };
    const QList<Found> before = results();
    f.dm->close();
    const QByteArray older = core::testing::DmFixture::bytes(f.dbPath());

    // A write the system refuses: read as it is, scanned.
    f.dm->bringUpHooks.beforeStep = [](const QString &step) {
        if (step == "SnuEvent_Table")
            throw db::DbError("refused", "8");
    };
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    EXPECT_FALSE(usesIndex(ReviewRepository(db()).searchStatement(SearchField::Name, "rie")));
    EXPECT_EQ(results(), before);
    f.dm->close();
    EXPECT_EQ(core::testing::DmFixture::bytes(f.dbPath()), older);

    f.dm->bringUpHooks.beforeStep = nullptr;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    EXPECT_EQ(db().scalar("PRAGMA user_version").toInt(), db::kSchemaVersion);
    EXPECT_EQ(db().scalar("select group_concat(Name, '|') from Patient_Table").toString(),
              "O'Brien|obrien junior|Miller");
    EXPECT_TRUE(usesIndex(ReviewRepository(db()).searchStatement(SearchField::Name, "rie")));
    EXPECT_EQ(results(), before);

    // The current file where it cannot be written: read through its index.
    f.dm->close();
    f.dm->bringUpHooks.beforeStep = [](const QString &step) {
        if (step == "SnuEvent_Table")
            throw db::DbError("refused", "8");
    };
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    EXPECT_THROW(db().exec("delete from Patient_Table"), db::DbError);
    EXPECT_TRUE(usesIndex(ReviewRepository(db()).searchStatement(SearchField::Name, "rie")));
    EXPECT_EQ(results(), before);
}

} // namespace
