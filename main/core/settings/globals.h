#pragma once

#include "core/settings/languagetexts.h"
#include "core/settings/parasettings.h"
#include "device/datafiles/datafilenames.h"
#include "tl/apppaths.h"
#include "tl/languagefiles.h"

#include <QString>

#include <array>
#include <functional>

namespace tl::core {

// The product title: names the single-instance claim and the application.
inline const QString kProductTitle = QStringLiteral("Tessaloom");
// The program version shown by the main window's hidden version label.
inline const QString kProgramVersion = QStringLiteral("6.1.0.0");

inline constexpr int kLanguageCount = 7;
// Language files by LanguageIndex 1..7 (index 0 unused).
inline const std::array<QString, 8> &LanguageFiles = kLanguageFileNames;

// Device data files on a USB volume and the matching volume labels.
inline const std::array<QString, 3> DataFileNames{datafiles::kOximeterDatName, datafiles::kRm44DatName,
                                                  datafiles::kKv71DatName};
inline const std::array<QString, 3> DeviceVolumeLabels{QStringLiteral("Oximeter"), QStringLiteral("RM-44"),
                                                       QStringLiteral("KV-71")};

inline constexpr int RxRingSize = 3000;

// The state every window of the main program shares for the whole run.
struct AppGlobals {
    AppPaths paths;

    int LanguageIndex = 2;
    int DefaultLanguage = 2;
    int LanguageCount = kLanguageCount;
    QString MainTitle;
    QString AppVersion;
    LanguageTexts texts;
    ParaSettings para;

    int UpdatePermit = 0;
    int LiveSampleCount = 0;
    int SelPatientIndexNo = 0;
    int PatientCount = 0;
    int RxPatientIndexNo = 0;
    QString RxPatientName;
    QString RxPatientCaseID;
    QString BTName;
    int BTComm = 0;
    QString DataFileFilter;
    QString downDatName;
    // The start has told the user that the database is open for reading only
    // (write-protected medium, full disk): the boxes after it do not repeat
    // what that box said.
    bool readOnlyStartSaid = false;

    // Set by the main window once it exists, so a language change can retitle it.
    std::function<void(const QString &)> setMainCaption;

    QString paraIniPath() const { return paths.lan(QStringLiteral("/para.ini")); }
    QString languageFilePath() const;
    // The shipped English file: the source of every text another file lacks.
    QString englishLanguageFilePath() const { return paths.lanDir + QLatin1Char('/') + LanguageFiles[2]; }
};

// The process-wide instance the windows read.
AppGlobals &globals();

// The legacy code page of a language's older files.
const char *legacyCodePage(int languageIndex);

} // namespace tl::core
