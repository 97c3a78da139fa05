/*
 * Overlays language-file values on the caller's defaults, which come back unchanged when the file
 * does not exist.
 */
#include "tl/workers/workertexts.h"

#include "tl/inifile.h"

namespace tl::workers {

QStringList readWorkerTexts(const QString &languageFile, const QString &section, const QStringList &keys,
                            QStringList values)
{
    const IniFile ini(languageFile, "UTF-8");
    if (!ini.exists())
        return values;
    // The shorter list bounds the loop.
    for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i)
        values[i] = ini.readString(section, keys[i], values[i]);
    return values;
}

} // namespace tl::workers
