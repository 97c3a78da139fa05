#pragma once

// The sleep page's export: the loaded sleep series (every point, not only the
// visible window) as up to five CSV files beside each other, named after one
// base the user chooses in the save dialog.

#include "charts/model/sampleseries.h"
#include "tl/datetime.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace tl::core {
struct AppGlobals;
struct TextKey;
} // namespace tl::core
namespace tl::platform {
class IFileDialogs;
class IMessages;
} // namespace tl::platform

namespace tl::sleepexport {

// The files in the order they are checked, written and listed.
enum class SleepFile { Body, Resp, Snore, RR, SpO2 };
inline constexpr int kSleepFileCount = 5;

struct SleepExportPatient {
    QString caseId;
    QString name;
};

// Texts the export writes and shows, all from the language file.
struct SleepExportTexts {
    QString caseIdTitle, nameTitle;        // titles of patient grid columns 0 and 1
    QString timeTitle, spo2Title, prTitle; // lblTime, lblSpo2Ex, lblPrEx
    QString FormatDate = QStringLiteral("yyyy/MM/dd");
    QString sysInfo, sysWarn, fExistRep;
    QString exportHint; // the export button's hint, heading the done box
    QString writeFail;  // a file that cannot be written; its name follows
};

// The texts in the current language: the titles from the review window's
// section, the captions and the date format from the loaded settings.
SleepExportTexts sleepExportTexts(const core::AppGlobals &g);
// Every (section, key) sleepExportTexts reads from the language file.
std::vector<core::TextKey> sleepExportTextKeys();

// CaseID + "_" + start "YYYYMMDD_hhmmss" + "to" + end + "_" + SpO2 points + "SpO2".
QString proposedSleepExportName(const QString &caseId, TDateTime selStart, TDateTime selEnd, int spo2Points);

// The five paths for a name chosen in the dialog. The SpO2 file keeps the
// chosen name (without its trailing ".csv"s); the others are built from a
// base without the "_<n>SpO2" tail the proposal carries, or a bare "SpO2".
std::array<QString, kSleepFileCount> sleepExportPaths(const QString &chosen, const charts::SleepViewSeries &series);

// The file's whole text: patient line, column line, blank line, one row per
// point (gap points included, their value 0), CR LF line ends.
QByteArray sleepFileText(SleepFile file, const charts::SleepViewSeries &series, const SleepExportPatient &patient,
                         const SleepExportTexts &texts);

// Writes the file under a temporary name, then renames it over the target,
// so a failed export never leaves half a file under the target's name.
bool writeSleepFile(const QString &path, SleepFile file, const charts::SleepViewSeries &series,
                    const SleepExportPatient &patient, const SleepExportTexts &texts, QString *error);

struct SleepExportOutcome {
    enum class Kind { NothingLoaded, Cancelled, Declined, Written, Failed };
    Kind kind = Kind::NothingLoaded;
    QStringList written; // paths, in the order written
    QString proposed;    // the name the dialog was given
};

// The export button: proposes a name, asks for one, asks once before
// replacing any of the five files, writes the files whose series have
// points and lists them in a done box. A file that cannot be written ends
// the export with a message; the files written before it stay.
SleepExportOutcome runSleepExport(const charts::SleepViewSeries &series, const SleepExportPatient &patient,
                                  TDateTime selStart, TDateTime selEnd, const SleepExportTexts &texts,
                                  platform::IFileDialogs &dialogs, platform::IMessages &messages);

} // namespace tl::sleepexport
