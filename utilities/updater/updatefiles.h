#pragma once

#include <QFile>
#include <QString>

#include <functional>

namespace tl::platform {
class ISystemLanguage;
}

namespace tl::updater {

// Titles by which the suite's programs find each other.
inline const QString kUpdaterTitle = QStringLiteral("Tessaloom Update");
inline const QString kMainTitle = QStringLiteral("Tessaloom");
inline const QString kWorkerTitle = QStringLiteral("Wireless Device");

// The hand-shake file of the updater and the main program: DownInfo.ini in
// the program folder, section [parameter].
namespace downinfo {
inline const QString kFileName = QStringLiteral("DownInfo.ini");
inline const QString kSection = QStringLiteral("parameter");
inline const QString kConnected = QStringLiteral("connected");
inline const QString kUpdatePermit = QStringLiteral("updatePermit");
inline const QString kUpdateFind = QStringLiteral("updateFind");
inline const QString kNewVer = QStringLiteral("newVer");

// The updater's start: the file deleted, then connected, updatePermit and
// updateFind written as 0.
bool reset(const QString &path);
// The version step: updatePermit 0, newVer, and updateFind (1 newer, -1 not)
// last, because the main program acts on updateFind.
bool writeDecision(const QString &path, const QString &newVer, bool newer);
} // namespace downinfo

// Settings from lan/para.ini [parameter].
struct ParaSettings {
    int lan = 0;
    QString ver, hospitalname, hospaddr, hosptel, hospfax;
};
ParaSettings readParaSettings(const QString &paraIni);
// The settings an update keeps: the language number and the hospital texts
// written into the para.ini the package brings.
bool carryOverParaSettings(const QString &newParaIni, const ParaSettings &settings, int language);

// 1 simplified Chinese, 3 traditional Chinese, 2 English: the setting when
// it is not 0, else the system's language.
int updaterLanguage(int lanSetting, const platform::ISystemLanguage &system);

struct UpdaterTexts {
    QString caption;
    QString failure;
    QString success;
    QString noteName; // the release note the server holds for the language
};
UpdaterTexts updaterTexts(int language, const QString &lanDir);

// The log: temp/testu<k>.txt, k the first of 0..3 not there; with all four
// there the files move one place down and testu3 is written anew.
class UpdateLog
{
public:
    bool open(const QString &tempDir);
    void line(const QString &text);
    void close();
    QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
};

} // namespace tl::updater
