/*
 * Throws real errors and hands them to errorWordsFor as a std::exception reference, so the
 * function has to find the concrete type behind the base class. Words and details are compared
 * separately for each case.
 */
#include "core/routines/errorwords.h"

#include "core/database/dberror.h"
#include "core/routines/files.h"
#include "core/settings/languagetexts.h"

#include <gtest/gtest.h>

using namespace tl;

// What the user reads for an error no handler caught: the loaded language's
// words, the engine's English only in the details.
TEST(ErrorWords, DatabaseAndFileErrorsInTheUsersLanguage)
{
    core::LanguageTexts t;
    t.dbFailed = "Datenbankfehler.";
    t.diskFull = "Voll.";
    t.dbWriteProtected = "Schreibgeschützt.";
    t.writeFail = "Nicht schreibbar.";
    // DbError's second argument is SQLite's result code as text. 1032 is 4 * 256 + 8: an extended
    // code whose low byte, 8, is the read-only error, so comparing the whole number with 8 would
    // miss it.
    struct Case {
        std::function<void()> thrower;
        const char *text;
        const char *details;
    } cases[] = {
        {[] { throw db::DbError("database or disk is full", "13"); }, "Datenbankfehler. Voll.",
         "database or disk is full"},
        {[] { throw db::DbError("attempt to write a readonly database", "1032"); },
         "Datenbankfehler. Schreibgeschützt.", "attempt to write a readonly database"},
        {[] { throw db::DbError("no such table: x", "1"); }, "Datenbankfehler.", "no such table: x"},
        {[] { throw core::FolderTreeError("cannot remove /x"); }, "Nicht schreibbar.", "cannot remove /x"},
        {[] { throw std::runtime_error("other"); }, "", ""},
    };
    // The expectations sit in the catch block, so a new case has to throw something derived from
    // std::exception to be compared.
    for (const Case &c : cases) {
        try {
            c.thrower();
        } catch (const std::exception &e) {
            const platform::ErrorWords w = core::errorWordsFor(t, e);
            EXPECT_EQ(w.text, c.text);
            EXPECT_EQ(w.details, c.details);
        }
    }
}
