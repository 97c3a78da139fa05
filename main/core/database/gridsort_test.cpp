#include "core/database/gridsort.h"

#include <gtest/gtest.h>

namespace tl::db {
namespace {

const QString kPatients = QStringLiteral("select Indexno,CaseID,Name,SexName from patient_table order By Indexno ASC");
const QStringList kColumns{QStringLiteral("CaseID"), QStringLiteral("Name"), QStringLiteral("SexName"),
                           QStringLiteral("Indexno"), QStringLiteral("SortOrder")};

QString sorted(const QString &statement, const QString &column)
{
    const auto r = sortByColumn(statement, column, kColumns);
    return r ? r->statement : QStringLiteral("<none>");
}

TEST(GridSort, ClicksOnOneTitleToggleAndAnotherTitleStartsAscending)
{
    const QString head = QStringLiteral("select Indexno,CaseID,Name,SexName from patient_table");
    QString s = sorted(kPatients, QStringLiteral("Name"));
    EXPECT_EQ(s, head + QStringLiteral(" Order By NAME Asc"));
    s = sorted(s, QStringLiteral("Name"));
    EXPECT_EQ(s, head + QStringLiteral(" Order By NAME Desc"));
    s = sorted(s, QStringLiteral("name"));
    EXPECT_EQ(s, head + QStringLiteral(" Order By NAME Asc"));
    s = sorted(s, QStringLiteral("CaseID"));
    EXPECT_EQ(s, head + QStringLiteral(" Order By CASEID Asc"));
    // Repeated clicks never pile up blanks or clauses.
    for (int i = 0; i < 5; ++i)
        s = sorted(s, QStringLiteral("CaseID"));
    EXPECT_EQ(s, head + QStringLiteral(" Order By CASEID Desc"));
}

TEST(GridSort, OnlyAWholeWordClauseAtTheEndIsReplacedAndKeysMatchWhole)
{
    const struct {
        const char *statement;
        const char *column;
        const char *expected;
    } cases[] = {
        // "Ordered" in a column name is not the clause: the whole text stays.
        {"select OrderedBy from t", "Name", "select OrderedBy from t Order By NAME Asc"},
        // The current key is SexName: a click on Name is a new column, so ascending.
        {"select * from t order by SEXNAME Asc", "Name", "select * from t Order By NAME Asc"},
        // A statement without a direction sorts ascending: a click on it turns it.
        {"select * from t order by name", "Name", "select * from t Order By NAME Desc"},
        // Text before the clause holding "ASC" decides nothing.
        {"select 'ASC' as x from t order by Name Desc", "Name", "select 'ASC' as x from t Order By NAME Asc"},
        // A text holding "ORDER BY" in the WHERE part stays whole.
        {"select * from t where Note='see ORDER BY Name' order by Name asc", "Name",
         "select * from t where Note='see ORDER BY Name' Order By NAME Desc"},
        {"select * from t where Note='x order by y'", "Name",
         "select * from t where Note='x order by y' Order By NAME Asc"},
        // A column named for its order is a column like any other.
        {"select SortOrder, Name from t order by Name", "SortOrder",
         "select SortOrder, Name from t Order By SORTORDER Asc"},
        {"select SortOrder, Name from t order by SortOrder asc", "sortorder",
         "select SortOrder, Name from t Order By SORTORDER Desc"},
        // A quoted column in the clause is the same column.
        {"select * from t order by [Name] ASC", "Name", "select * from t Order By NAME Desc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sorted(QString::fromLatin1(c.statement), QString::fromLatin1(c.column)),
                  QString::fromLatin1(c.expected))
            << c.statement;
}

TEST(GridSort, AColumnOutsideTheGridsListGivesNoStatement)
{
    EXPECT_FALSE(sortByColumn(kPatients, QStringLiteral("Name; drop table patient_table"), kColumns));
    EXPECT_FALSE(sortByColumn(kPatients, QStringLiteral("Telephone"), kColumns));
    EXPECT_FALSE(sortByColumn(kPatients, QString(), kColumns));
}

TEST(GridSort, TheClauseIsTheTrailingOneAndIsReplacedWhole)
{
    EXPECT_EQ(orderByClause(QStringLiteral("select a from t where b='ORDER BY c' order by EndTi ASC ")),
              QStringLiteral("order by EndTi ASC"));
    EXPECT_EQ(orderByClause(QStringLiteral("select Reorder by_x from t")), QString());
    EXPECT_EQ(orderedBy(QStringLiteral("select a from t order by a,b desc"), QStringLiteral("IDs;Spo2Cont"), true),
              QStringLiteral("select a from t Order By IDS,SPO2CONT Asc"));
}

} // namespace
} // namespace tl::db
