/*
 * Turns a caught exception into a translated text paired with the error's own message, choosing by
 * the exception's dynamic type. Types it does not recognise give an empty result, which the caller
 * has to handle.
 */
#include "core/routines/errorwords.h"

#include "core/database/dberror.h"
#include "core/routines/files.h"
#include "core/settings/languagetexts.h"

namespace tl::core {

platform::ErrorWords errorWordsFor(const LanguageTexts &texts, const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::DbError *>(&error)) {
        // SQLite's primary result code (the low byte of an extended one):
        // 13 full, 8 read-only.
        const int code = dbError->nativeCode().toInt() & 0xff;
        QString text = texts.dbFailed;
        if (code == 13)
            text += QLatin1Char(' ') + texts.diskFull;
        else if (code == 8)
            text += QLatin1Char(' ') + texts.dbWriteProtected;
        return {text, dbError->message()};
    }
    if (dynamic_cast<const FolderTreeError *>(&error))
        return {texts.writeFail, QString::fromUtf8(error.what())};
    return {};
}

} // namespace tl::core
