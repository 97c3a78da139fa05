#pragma once

#include "installjournal.h" // kPackageFileName

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::updater {

// Compares two version texts; above 0 when newText is newer than
// currentText, 0 when equal, below 0 when older. "Ver" and "V" prefixes and
// a ")" tail are cut off, then four dot-separated fields are compared as
// integers. A field that is not a number makes the result 1 when newText,
// as given, sorts after currentText as plain characters, else 0. An empty
// text is older than any version that has a nonzero field.
int CompareVersions(const QString &newText, const QString &currentText);

// An INI text held in memory, read with the classic rules (names compared
// without regard to case, the first section and key found win, a missing
// key gives the default). Used for files whose bytes were verified first,
// so nothing is read a second time from the disk.
class IniText
{
public:
    explicit IniText(const QByteArray &bytes);
    QString value(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int integer(const QString &section, const QString &key, int defaultValue) const;
    QStringList keys(const QString &section) const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    const Section *find(const QString &section) const;
    QList<Section> m_sections;
};

// A numbered list ("lanIdx1", "lanIdx2", ...) read from 1 upward: it ends at
// the first empty entry; with none empty it holds max entries.
QStringList readNumberedList(const IniText &ini, const QString &section, const QString &prefix, int max);

inline constexpr int kShortListMax = 10;
inline constexpr int kFileListMax = 100;

// The update server's version file.
//   [parameter] ver
//   [update]    up_mode
//   [files]     exeName, lanIdx1..10, exelan1..10, file1..100
//   [sha256]    <server file name> = 64 hex digits
//   [size]      <server file name> = bytes
// The names in [files] are relative to the program folder; "\" is read as
// "/". Every one of them must stay below the folder.
struct VersionFile {
    QString ver;
    int upMode = 0;
    QString exeName;
    QStringList lanIdx;
    QStringList exelan;
    QStringList files;

    struct Digest {
        QByteArray sha256; // 32 bytes
        qint64 size = -1;
    };
    QHash<QString, Digest> digests; // by server file name, lower case

    // The digest of a server file; nothing when the file is not covered.
    std::optional<Digest> digestOf(const QString &serverName) const;
    // The file the update transfer fetches.
    QString updateFileName() const;
};

struct VersionFileResult {
    std::optional<VersionFile> file;
    QString error; // why the file was refused (for the log)
};

// Parses and checks the version file: every named path must be a checked
// relative path (one bad entry refuses the whole file), the update file and
// every digest must be well formed, and the update file must be covered.
VersionFileResult parseVersionFile(const QByteArray &bytes);

} // namespace tl::updater
