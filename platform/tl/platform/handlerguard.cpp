#include "tl/platform/handlerguard.h"

namespace tl::platform {

QString unexpectedErrorText() { return QStringLiteral("An unexpected error occurred."); }

QString errorText(const std::exception &error)
{
    const QString text = QString::fromUtf8(error.what()).trimmed();
    return text.isEmpty() ? unexpectedErrorText() : text;
}

} // namespace tl::platform
