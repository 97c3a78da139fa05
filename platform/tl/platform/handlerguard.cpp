/*
 * Finds the words for an error box: the installed wording comes first, and the error's own text or
 * a general sentence stands in when that gives nothing.
 */
#include "tl/platform/handlerguard.h"

namespace tl::platform {

QString unexpectedErrorText() { return QStringLiteral("An unexpected error occurred."); }

QString errorText(const std::exception &error)
{
    const QString text = QString::fromUtf8(error.what()).trimmed();
    return text.isEmpty() ? unexpectedErrorText() : text;
}

namespace {

ErrorWording &installedWording()
{
    // Built on first use, so it exists whichever function asks first.
    static ErrorWording wording;
    return wording;
}

} // namespace

void setErrorWording(ErrorWording wording) { installedWording() = std::move(wording); }

ErrorWords wordError(const std::exception &error)
{
    if (const ErrorWording &wording = installedWording()) {
        ErrorWords words = wording(error);
        // A wording may return empty text for an error it does not know.
        if (!words.text.isEmpty())
            return words;
    }
    return {errorText(error), {}};
}

} // namespace tl::platform
