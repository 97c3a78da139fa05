/*
 * Pins down the register's rules as tables and short call sequences: the save checks with their
 * unit conversions, the order of refusals, the search pattern, the sort cycle and the exact CSV
 * bytes. The functions under test are called directly, with no database or window, and the current
 * day is passed in, so results do not depend on the clock. The texts() helper supplies
 * recognisable strings, so that an expected message shows which text was chosen.
 */
#include "core/register/patiententry.h"

#include "core/database/patientlist.h"

#include <gtest/gtest.h>

using namespace tl::core;

namespace {

LanguageTexts texts()
{
    LanguageTexts t;
    t.enterId = QStringLiteral("enterId");
    t.enterName = QStringLiteral("enterName");
    t.errVal = QStringLiteral("errVal");
    t.heightOver = QStringLiteral("heightOver");
    t.weightOver = QStringLiteral("weightOver");
    t.sysWarn = QStringLiteral("W");
    t.sysInfo = QStringLiteral("I");
    // Index 0 is the empty item, which an index out of range falls back to.
    t.SexNames = {QString(), QStringLiteral("Male"), QStringLiteral("Female")};
    return t;
}

} // namespace

TEST(PatientEntry, SaveCases)
{
    const QDate today(2024, 5, 10);
    // The last four columns count only for accepted rows, text only for refused ones. They can be
    // worked out by hand: 66.9 in × 2.54 = 169.926, so "169.9"; 154.3 lb × 0.4536 = 69.99, so "70"
    // without its zero; 6.5 kg / 0.4536 = 14.33, so "14.3".
    struct Case {
        const char *label;
        bool inches;
        const char *height, *weight;
        QDate birth;
        PatientRefusal::Field refused;
        const char *text;
        const char *cm, *in, *kg, *lb;
    } cases[] = {
        {"300 cm", false, "300", "", today, PatientRefusal::Field::None, "", "300", "118.1", "", ""},
        {"300.1 cm", false, "300.1", "", today, PatientRefusal::Field::Height, "heightOver 300 cm !", "", "", "", ""},
        {"118 in", true, "118", "", today, PatientRefusal::Field::None, "", "299.7", "118", "", ""},
        {"118.5 in", true, "118.5", "", today, PatientRefusal::Field::Height, "heightOver 118 in !", "", "", "", ""},
        {"500 kg", false, "", "500", today, PatientRefusal::Field::None, "", "", "", "500", "1102"},
        {"500.5 kg", false, "", "500.5", today, PatientRefusal::Field::Weight, "weightOver 500 kg !", "", "", "", ""},
        {"170 cm", false, "170", "", today, PatientRefusal::Field::None, "", "170", "66.9", "", ""},
        {"66.9 in", true, "66.9", "", today, PatientRefusal::Field::None, "", "169.9", "66.9", "", ""},
        {"154.3 lb", true, "", "154.3", today, PatientRefusal::Field::None, "", "", "", "70", "154.3"},
        {"1103 lb", true, "", "1103", today, PatientRefusal::Field::Weight, "weightOver 1102 lb !", "", "", "", ""},
        // A decimal comma is the decimal point: "6,5" kg is 6.5 kg, never 65.
        {"6,5 kg", false, "", "6,5", today, PatientRefusal::Field::None, "", "", "", "6.5", "14.3"},
        {"170,5 cm", false, "170,5", "", today, PatientRefusal::Field::None, "", "170.5", "67.1", "", ""},
        {"1,2,3 cm", false, "1,2,3", "", today, PatientRefusal::Field::Height, "errVal", "", "", "", ""},
        {"not a number", false, "1.2.3", "", today, PatientRefusal::Field::Height, "errVal", "", "", "", ""},
        {"tomorrow", false, "", "", today.addDays(1), PatientRefusal::Field::Birth, "Born: errVal ( > 2024/05/10 )", "",
         "", "", ""},
    };
    for (const Case &c : cases) {
        PatientEntry e;
        // Blanks around both texts and a lower-case ID put the trimming and upper-casing to work
        // in every row.
        e.caseId = QStringLiteral(" ab-1 ");
        e.name = QStringLiteral(" Ann ");
        e.height = QLatin1String(c.height);
        e.weight = QLatin1String(c.weight);
        e.birthday = c.birth;
        // Outside 0 to 2 on purpose.
        e.sexIdx = 7;
        const PatientCheck check =
            checkPatientEntry(e, c.inches, texts(), QStringLiteral("Born"), QStringLiteral("yyyy/MM/dd"), today);
        // Compared in every row, so an accepted row also fails when something is refused.
        EXPECT_EQ(check.refusal.field, c.refused) << c.label;
        if (c.refused != PatientRefusal::Field::None) {
            EXPECT_EQ(check.refusal.text, QLatin1String(c.text)) << c.label;
            // After a refusal the record has not been filled, so there is nothing to compare.
            continue;
        }
        EXPECT_EQ(check.record.caseId, QStringLiteral("AB-1"));
        EXPECT_EQ(check.record.name, QStringLiteral("Ann"));
        EXPECT_EQ(check.record.sexIdx, 0); // out of range becomes the empty item
        EXPECT_EQ(check.record.heightCm, QLatin1String(c.cm)) << c.label;
        EXPECT_EQ(check.record.heightIn, QLatin1String(c.in)) << c.label;
        EXPECT_EQ(check.record.weightKg, QLatin1String(c.kg)) << c.label;
        EXPECT_EQ(check.record.weightLb, QLatin1String(c.lb)) << c.label;
    }
}

TEST(PatientEntry, OrderOfChecksAndMemos)
{
    PatientEntry e;
    e.name = QStringLiteral("x");
    // The name is good here, so the refusal can only come from the empty ID.
    EXPECT_EQ(checkPatientEntry(e, false, texts(), {}, {}, QDate(2024, 1, 1)).refusal.field, PatientRefusal::Field::ID);
    e.caseId = QStringLiteral("1");
    // Blanks alone count as empty, since the name is trimmed before the test.
    e.name = QStringLiteral("   ");
    const auto noName = checkPatientEntry(e, false, texts(), {}, {}, QDate(2024, 1, 1));
    EXPECT_EQ(noName.refusal.field, PatientRefusal::Field::Name);
    EXPECT_EQ(noName.refusal.caption, QStringLiteral("W"));
    // An unreadable birth date comes after the weight and before the memos.
    e.name = QStringLiteral("Ann");
    e.birthdayRefused = true;
    e.birthdayForm = QStringLiteral("DD/MM/YYYY");
    // Two faults at once, weight and birth date: the weight must be the one reported.
    e.weight = QStringLiteral("x");
    // The invalid date passed as today does no harm, because the weight returns before the date is
    // looked at.
    EXPECT_EQ(checkPatientEntry(e, false, texts(), {}, {}, {}).refusal.field, PatientRefusal::Field::Weight);
    // With the weight empty, and so allowed, the same entry now gets as far as the birth date.
    e.weight.clear();
    const auto badDate = checkPatientEntry(e, false, texts(), QStringLiteral("Born"), {}, QDate(2024, 1, 1));
    EXPECT_EQ(badDate.refusal.field, PatientRefusal::Field::Birth);
    // A warning that names the field, in the language's own form.
    EXPECT_EQ(badDate.refusal.text, QStringLiteral("Born: errVal ( DD/MM/YYYY )"));
    EXPECT_EQ(badDate.refusal.caption, QStringLiteral("W"));
    LanguageTexts french = texts();
    // A form with a blank before the colon shows that the language's own text is used and not the
    // built-in one.
    french.fieldRefused = QStringLiteral("%1 : %2");
    EXPECT_EQ(
        checkPatientEntry(e, false, french, QStringLiteral("Date de naissance"), {}, QDate(2024, 1, 1)).refusal.text,
        QStringLiteral("Date de naissance : errVal ( DD/MM/YYYY )"));
    // The CR LF pair gives one blank, not two, and the line break at the end leaves none.
    EXPECT_EQ(joinMemo(QStringLiteral(" one\r\ntwo \n")), QStringLiteral("one two"));
    EXPECT_EQ(joinMemo(QStringLiteral("one\ntwo")), QStringLiteral("one two"));
}

// The pattern is the typed text with a to z in upper case, a backslash before each %, _ and
// backslash, and a % wildcard at either end. An apostrophe is passed through as it is.
TEST(PatientEntry, LikePatternSearchesSpecialCharactersAsTyped)
{
    using tl::db::likePattern;
    EXPECT_EQ(likePattern(QStringLiteral("an")), QStringLiteral("%AN%"));
    EXPECT_EQ(likePattern(QStringLiteral("O'Brien")), QStringLiteral("%O'BRIEN%"));
    // As characters this is %\%%: a wildcard, an escaped percent sign and a wildcard.
    EXPECT_EQ(likePattern(QStringLiteral("%")), QStringLiteral("%\\%%"));
    EXPECT_EQ(likePattern(QStringLiteral("a_b\\")), QStringLiteral("%A\\_B\\\\%"));
    EXPECT_EQ(likePattern(QStringLiteral("é")), QStringLiteral("%é%")); // letters a-z only
}

TEST(PatientEntry, TitleClicksSortAscendingThenDescendingThenAscending)
{
    // The default order is INDEXNO ascending, so the first click on Name counts as a new column.
    const PatientSortOrder base;
    const PatientSortOrder first = sortAfterTitleClick(base, QStringLiteral("Name"));
    EXPECT_EQ(first.column, QStringLiteral("NAME"));
    EXPECT_FALSE(first.descending);
    // Each click starts from the result of the one before, as the function itself remembers
    // nothing.
    const PatientSortOrder second = sortAfterTitleClick(first, QStringLiteral("Name"));
    EXPECT_TRUE(second.descending);
    EXPECT_FALSE(sortAfterTitleClick(second, QStringLiteral("Name")).descending);
    // Leaving a descending column does not carry its direction over.
    const PatientSortOrder other = sortAfterTitleClick(second, QStringLiteral("CaseID"));
    EXPECT_EQ(other.column, QStringLiteral("CASEID"));
    EXPECT_FALSE(other.descending);
    // A column that is not in the list changes nothing.
    const PatientSortOrder kept = sortAfterTitleClick(second, QStringLiteral("Name; drop table x"));
    // Both the column and its descending direction must survive; a fresh default order would fail
    // here.
    EXPECT_EQ(kept.column, QStringLiteral("NAME"));
    EXPECT_TRUE(kept.descending);
}

TEST(PatientEntry, CsvBytes)
{
    const QStringList titles{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Address")};
    // Bob has no address, yet his row keeps its third column: the empty value still gets its
    // comma, hence ",," at the end.
    const QList<QStringList> plain{{QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("Main St 1")},
                                   {QStringLiteral("B2"), QStringLiteral("Bob"), QString()}};
    EXPECT_EQ(patientListCsv(titles, plain), QByteArray("# ID,Name,Address,\r\n\r\nA1,Ann,Main St 1,\r\nB2,Bob,,\r\n"));
    // One value needs quoting for its comma, the other for its quotes; neighbouring values stay
    // unquoted.
    const QList<QStringList> comma{{QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("Main St 1, Leeds")},
                                   {QStringLiteral("B2"), QStringLiteral("Bo \"B\""), QString()}};
    EXPECT_EQ(patientListCsv(titles, comma),
              QByteArray("# ID,Name,Address,\r\n\r\nA1,Ann,\"Main St 1, Leeds\",\r\nB2,\"Bo \"\"B\"\"\",,\r\n"));
}
