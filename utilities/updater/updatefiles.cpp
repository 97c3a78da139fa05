/*
 * Reads and writes the small ini files around an update, picks the updater's language and texts,
 * and keeps its numbered logs. The language number links the steps: it comes from the stored
 * setting or the system, selects the captions and messages, and is written into the new settings
 * file when the user's values are carried over. Missing ini files fall back to defaults or
 * built-in texts, while the writing functions report failure through their bool result.
 */
#include "updatefiles.h"

#include "tl/inifile.h"
#include "tl/languagefiles.h"
#include "tl/platform/systemlanguage.h"

#include <QDir>
#include <QFileInfo>

namespace tl::updater {

namespace downinfo {

// Deleting first drops every other key, such as a version left by an earlier run. The chain stops
// at the first write that fails.
bool reset(const QString &path)
{
    QFile::remove(path);
    IniFile ini(path);
    return ini.writeInteger(kSection, kConnected, 0) && ini.writeInteger(kSection, kUpdatePermit, 0)
           && ini.writeInteger(kSection, kUpdateFind, 0);
}

// The find result is written last, as 1 or -1 and so never the 0 that reset leaves, and only once
// the version has been written.
bool writeDecision(const QString &path, const QString &newVer, bool newer)
{
    IniFile ini(path);
    return ini.writeInteger(kSection, kUpdatePermit, 0) && ini.writeString(kSection, kNewVer, newVer)
           && ini.writeInteger(kSection, kUpdateFind, newer ? 1 : -1);
}

} // namespace downinfo

namespace {
const QString kParameter = QStringLiteral("parameter");
}

ParaSettings readParaSettings(const QString &paraIni)
{
    ParaSettings s;
    if (!QFileInfo(paraIni).isFile())
        return s;
    const IniFile ini(paraIni);
    s.lan = ini.readInteger(kParameter, QStringLiteral("lan"), 0);
    s.ver = ini.readString(kParameter, QStringLiteral("ver"));
    s.hospitalname = ini.readString(kParameter, QStringLiteral("hospitalname"));
    s.hospaddr = ini.readString(kParameter, QStringLiteral("hospaddr"));
    s.hosptel = ini.readString(kParameter, QStringLiteral("hosptel"));
    s.hospfax = ini.readString(kParameter, QStringLiteral("hospfax"));
    return s;
}

// The version in s is deliberately not written, so the new file keeps its own; lan gets the
// language passed in, not s.lan.
bool carryOverParaSettings(const QString &newParaIni, const ParaSettings &s, int language)
{
    IniFile ini(newParaIni);
    return ini.writeInteger(kParameter, QStringLiteral("lan"), language)
           && ini.writeString(kParameter, QStringLiteral("hospitalname"), s.hospitalname)
           && ini.writeString(kParameter, QStringLiteral("hospaddr"), s.hospaddr)
           && ini.writeString(kParameter, QStringLiteral("hosptel"), s.hosptel)
           && ini.writeString(kParameter, QStringLiteral("hospfax"), s.hospfax);
}

// 0 means no choice was stored. Other values are returned unchecked, so updaterTexts has to cope
// with unknown numbers.
int updaterLanguage(int lanSetting, const platform::ISystemLanguage &system)
{
    if (lanSetting != 0)
        return lanSetting;
    const QString abbreviation = system.abbreviation();
    if (abbreviation == QLatin1String("CHS"))
        return 1;
    if (abbreviation == QLatin1String("CHT"))
        return 3;
    return 2;
}

UpdaterTexts updaterTexts(int language, const QString &lanDir)
{
    UpdaterTexts t;
    QString languageFile;
    switch (language) {
    case 1:
        t.caption = QStringLiteral("Tessaloom -检查更新");
        t.failure = QStringLiteral("连接服务器失败 !");
        t.noteName = QStringLiteral("MerravinNoteCN.txt");
        languageFile = QStringLiteral("/Chinese.ini");
        break;
    case 3:
        t.caption = QStringLiteral("Tessaloom -檢查更新");
        t.failure = QStringLiteral("連接服務器失敗 !");
        t.noteName = QStringLiteral("MerravinNoteTW.txt");
        languageFile = QStringLiteral("/Tw.ini");
        break;
    default:
        t.caption = kUpdaterTitle;
        t.failure = QStringLiteral("Fail to connect server !");
        t.noteName = QStringLiteral("MerravinNoteEN.txt");
        // An unknown number such as 9 gets the English texts but no language file, so its success
        // text stays the built-in one.
        if (language == 2)
            languageFile = QStringLiteral("/English.ini");
        break;
    }
    t.success = QStringLiteral("The software has been updated successfully!");
    const QString varDef = QStringLiteral("Var_def");
    if (!languageFile.isEmpty() && QFileInfo(lanDir + languageFile).isFile())
        t.success = IniFile(lanDir + languageFile).readString(varDef, QStringLiteral("updateOk"), t.success);

    // Keeps the array index in range: 0, negative or too large numbers use entry 2.
    const int number = language >= 1 && language < int(kLanguageFileNames.size()) ? language : 2;
    const QString texts = lanDir + QLatin1Char('/') + kLanguageFileNames[size_t(number)];
    const bool found = QFileInfo(texts).isFile();
    const IniFile ini(texts);
    // Appended in key order, because the list is indexed by Refusal below.
    for (const QString &key : refusalKeys())
        t.refusals.append(found ? ini.readString(varDef, key, t.failure) : t.failure);
    // Not a failure: without its text the Part's failure text would mislead.
    QString &newest = t.refusals[int(Refusal::NothingNewer)];
    if (newest == t.failure)
        newest = QStringLiteral("No newer version is available.");
    t.languageFile = texts;
    return t;
}

// The order must match the Refusal values: updNothingNewer sits at index 4, where updaterTexts
// looks up Refusal::NothingNewer.
QStringList refusalKeys()
{
    return {QStringLiteral("updNoConnection"),  QStringLiteral("updBadSignature"), QStringLiteral("updDamaged"),
            QStringLiteral("updUnsafe"),        QStringLiteral("updNothingNewer"), QStringLiteral("updNoSpace"),
            QStringLiteral("updNotConfigured"), QStringLiteral("updInstallFailed")};
}

// Takes the first free number from 0 to 3: with testu0 and testu1 present, it opens testu2.
bool UpdateLog::open(const QString &tempDir)
{
    auto name = [&](int k) { return tempDir + QStringLiteral("/testu") + QString::number(k) + QStringLiteral(".txt"); };
    int k = 0;
    while (k < 4 && QFileInfo::exists(name(k)))
        ++k;
    if (k == 4) {
        for (int i = 0; i < 3; ++i) {
            // With all four taken, the oldest content is dropped as 1, 2 and 3 move down to 0, 1
            // and 2, and 3 is then truncated for this run. The remove is needed because
            // QFile::copy does not overwrite.
            QFile::remove(name(i));
            QFile::copy(name(i + 1), name(i));
        }
        k = 3;
    }
    m_file.setFileName(name(k));
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void UpdateLog::line(const QString &text)
{
    if (!m_file.isOpen())
        return;
    m_file.write(text.toUtf8() + '\n');
    // Flushed per line, so the log is current even if the process ends abruptly.
    m_file.flush();
}

void UpdateLog::close() { m_file.close(); }

} // namespace tl::updater
