#pragma once

#include <QString>

#include <cstdint>

namespace tl::core {

struct AppGlobals;

// The settings of "lan/para.ini" section [parameter] and the four display
// settings of the language file's [parameter] section (`ParaSettings`).
// Each member carries its key's name and default.
struct ParaSettings {
    // Start-up keys (read by InitLanguage).
    int lan = 0;
    QString ver;
    int csvf = 0;
    bool dlTxt = false;
    bool test_flag = false;

    // Display and alarm keys (ReadParaSettings).
    int32_t spo2color = 255;
    int32_t prcolor = 32768;
    uint8_t trendline = 3;
    uint8_t reportline = 3;
    QString hospitalName;
    QString hospaddr;
    QString hosptel;
    QString hospfax;
    int spo2Low = 85;
    int prLow = 50;
    int prHigh = 120;
    // Alarm sounds are on unless the settings turned them off: a fresh
    // install (no key) must not alarm silently.
    bool sound_warn = true;
    bool sound_pulse = false;

    // Event thresholds (ReadEventSettings); 0 until it has run once.
    int spo2drop = 0;
    int spo2time = 0;
    int prchange = 0;
    int prtime = 0;
    int eventtime = 0;
    int eventcnt = 0;
    int eventlevel = 0;
    int respdur = 0;
    int apnea = 0;
    int hypopnea = 0;
    int snore = 0;

    // Language file [parameter].
    bool paraunit = false;
    QString FormatDate = QStringLiteral("yyyy/MM/dd");
    int FormatDateI = 0;
    bool unit_tempC = true;
};

// Defaults of the event thresholds when a key is missing.
struct EventDefaults {
    static constexpr int spo2drop = 4, spo2time = 10, prchange = 6, prtime = 8, eventtime = 1, eventcnt = 5,
                         eventlevel = 88, respdur = 10, apnea = 20, hypopnea = 50, snore = 400;
};

inline const QString kParaSection = QStringLiteral("parameter");

// Loads the display and alarm keys of para.ini (when it exists) and the
// language file's [parameter] keys (when that file exists).
void ReadParaSettings(AppGlobals &g);
// Loads the event thresholds of para.ini when it exists; else keeps them.
void ReadEventSettings(AppGlobals &g);

} // namespace tl::core
