#pragma once

#include "core/settings/globals.h"

#include <QString>

#include <array>

namespace tl::platform {
class ISystemLanguage;
}

namespace tl::core {

// DefaultLanguage for a system language abbreviation; the match is exact
// ("chs" in lower case is not Chinese).
int languageForAbbreviation(const QString &abbreviation);

// Chooses the language, reads the start-up keys of para.ini (writing `lan`
// back, which creates the file on the first start) and loads the texts of the
// language file. Returns false when the language file is missing: the texts
// then keep the values they had.
bool InitLanguage(AppGlobals &g, const platform::ISystemLanguage &systemLanguage);

// What the main window shows, as LoadMainFormTexts computes it.
struct MainFormTexts {
    struct Button {
        QString button;  // object name of the picture button
        QString label;   // object name of its label
        QString text;    // its hint, its label's caption and hint
        QString caption; // the button's own caption: blanks
    };
    bool loaded = false; // false when the language file is missing
    QString caption;
    QString mnu_update, mnu_manual, mnu_USBdrv, mnu_about;
    std::array<Button, 10> buttons;
    bool usbDriverEnabled = false;
};

// Takes the program version from the main window's version label, writes it
// to para.ini as `ver` (when the file exists) and returns the main window's
// texts.
MainFormTexts LoadMainFormTexts(AppGlobals &g, const QString &versionLabelCaption);

} // namespace tl::core
