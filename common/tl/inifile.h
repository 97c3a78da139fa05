#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace tl {

// An INI file with the classic private-profile behaviour every INI file of the
// suite relies on:
//  - section and key names match without regard to case; the first matching
//    section and, within it, the first matching key win;
//  - a missing file, section or key gives the caller's default;
//  - integers are decimal (a "$" or "0x" prefix reads hexadecimal); text that
//    is not a number gives the default; booleans are any non-zero integer and
//    are written as "1" and "0";
//  - writing a key creates the file and the section when they are missing and
//    keeps every other line, comment and spelling of the file;
//  - writes go to a temporary file that then replaces the file, so a reader in
//    another process never sees a torn file; each write holds an advisory
//    lock on "<path>.lock" from its re-read to the replace, so two programs
//    writing different keys of one file lose neither.
// The object reads the file when constructed and again before each write.
class IniFile
{
public:
    explicit IniFile(QString path, const char *legacyCodePage = "WINDOWS-1252");

    const QString &path() const { return m_path; }
    bool exists() const;
    void reload();

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    double readFloat(const QString &section, const QString &key, double defaultValue) const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList keys(const QString &section) const;

    // Each write returns false when the file could not be written.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    // Several keys of one section in one write, in this order: the file
    // ends as the single writes would leave it, but is stored once.
    bool writeStrings(const QString &section, const QList<std::pair<QString, QString>> &keyValues);
    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);

    // Parses an integer the way the readers do; false when it is not one.
    static bool parseInteger(const QString &text, int *value);

private:
    struct Location {
        int sectionLine = -1; // index of the "[section]" line, -1 when absent
        int keyLine = -1;     // index of the "key=value" line, -1 when absent
        int sectionEnd = -1;  // one past the last key line of the section
    };

    // `toSectionEnd` false: done at the key (sectionEnd is then not known).
    Location locate(const QString &section, const QString &key, bool toSectionEnd = true) const;
    bool save();
    // Returns whether the lines changed.
    bool setLine(const QString &section, const QString &key, const QString &value);

    QString m_path;
    const char *m_legacyCodePage;
    QStringList m_lines;
    bool m_crlf = true;
};

} // namespace tl
