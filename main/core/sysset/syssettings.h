#pragma once

#include <QString>

#include <array>
#include <optional>
#include <cstdint>

namespace tl::db {
class Database;
}

namespace tl::core {

struct AppGlobals;

// The date formats of the settings dialog's list; FormatDateI is the index.
inline const std::array<QString, 3> kDateFormats{QStringLiteral("yyyy/MM/dd"), QStringLiteral("MM/dd/yyyy"),
                                                 QStringLiteral("dd/MM/yyyy")};

// What the system settings dialog shows and edits.
struct SyssetValues {
    int dateIndex = 0;           // into kDateFormats
    std::optional<bool> inches;  // unit radio buttons; nothing when neither is checked
    std::optional<bool> celsius; // temperature radio buttons; likewise
    QString hospitalName, hospaddr, hosptel, hospfax;
    int32_t spo2color = 255;
    int32_t prcolor = 32768;
    int trendline = 3;
    int reportline = 3;
    std::array<QString, 3> limits; // Edit_Spo2Low, Edit_PrLow, Edit_PrHigh as typed
    bool soundWarn = false;
    bool soundPulse = false;
    int language = 2; // ChosenLanguage
};

SyssetValues syssetFromSettings(const AppGlobals &g);
// Btn_default: "yyyy/MM/dd" in language 1, else "MM/dd/yyyy"; the language
// taken from the system.
SyssetValues syssetDefaults(const AppGlobals &g);

// The alarm-limit check of OK. Each limit is trimmed and written back as
// its integer (a leading zero goes); the first that is not an integer, or is
// out of its range, stops the check: the edit shows the value to correct
// (the nearest bound for a range fault) and nothing is written.
struct LimitCheck {
    enum class Result { Ok, NotInteger, OutOfRange };
    Result result = Result::Ok;
    int edit = -1; // 0 Spo2Low, 1 PrLow, 2 PrHigh
};
LimitCheck checkAlarmLimits(std::array<QString, 3> &limits);

// Steps 3 to 6 of OK after the check passed: the settings taken into the
// globals, para.ini and the language file of the language in effect before
// the change written, each in one piece. Returns the language in effect
// before.
int saveSysset(AppGlobals &g, const SyssetValues &values);

// The sex texts stored with the patients follow the language: rewritten when
// the language changed or a patient's text differs from the current
// language's. Rows with SexIdx 0 keep their empty text. Returns whether the
// update ran.
bool rewriteSexNames(db::Database &db, const std::array<QString, 3> &sexNames, bool languageChanged);

} // namespace tl::core
