/*
 * Applies a caller's edits to a scratch copy of an INI file, then writes the resulting bytes to
 * the real path in one commit.
 */
#include "core/texts/inibatch.h"

#include <QFile>
#include <QFileInfo>
#include <tl/storedfile.h>

namespace tl::core {

bool editIniAtomically(const QString &path, const char *legacyCodePage, const std::function<void(IniFile &)> &edit)
{
    const QString scratch = path + QStringLiteral(".edit");
    // QFile::copy refuses to overwrite, so a scratch file left by an interrupted run has to go
    // first.
    QFile::remove(scratch);
    if (QFileInfo(path).isFile() && !QFile::copy(path, scratch))
        return false;
    {
        // The inner block destroys the IniFile before the scratch file is read back.
        IniFile file(scratch, legacyCodePage);
        edit(file);
    }
    QFile in(scratch);
    if (!in.open(QIODevice::ReadOnly)) {
        QFile::remove(scratch);
        return false;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    QFile::remove(scratch);
    tl::StoredFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return false;
    return out.commit();
}

} // namespace tl::core
