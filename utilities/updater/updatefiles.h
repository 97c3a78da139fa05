#pragma once

#include "installjournal.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QString>

#include <functional>

namespace tl::platform {
class ISystemLanguage;
}

namespace tl::updater {

// Titles by which the suite's programs find each other.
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

// Why an update was refused or stopped; each has its own text in the
// language files ([Var_def]) so the user learns what happened and what to
// do, while the log keeps the detail.
enum class Refusal {
    NoConnection,  // the server did not answer or the transfer stopped
    BadSignature,  // the version file's signature does not verify
    Damaged,       // the package differs from the signed digest or is unreadable
    Unsafe,        // links, devices or paths leading out of the program folder
    NothingNewer,  // the server offers no newer version
    NoSpace,       // too little free space ("%1" MB needed, "%2" MB free)
    NotConfigured, // no update server address or key is set
    InstallFailed, // the files could not be put in place; the old ones stay
};

struct UpdaterTexts {
    QString caption;
    QString failure;
    QString success;
    QString noteName; // the release note the server holds for the language
    // By Refusal; the failure text where the language file has none.
    QList<QString> refusals;
    // The language file of the refusal texts (and of the recovery's).
    QString languageFile;

    QString refusal(Refusal why) const { return refusals.value(int(why), failure); }
};
// updateOk comes from Chinese.ini, English.ini or Tw.ini for languages 1-3;
// the refusal and recovery texts from the language file of any of the
// seven languages (English for other numbers).
UpdaterTexts updaterTexts(int language, const QString &lanDir);
// The [Var_def] keys of the refusal texts, in Refusal order.
QStringList refusalKeys();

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
