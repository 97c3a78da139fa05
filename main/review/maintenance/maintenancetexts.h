#pragma once

// The texts of the three maintenance windows (backup, restore, batch), read
// from the language file when each window is shown.

#include "core/texts/textengine.h"

#include <QString>

#include <array>
#include <vector>

namespace tl::core {
struct AppGlobals;
}

namespace tl::review::maintenance {

// Texts both list windows share.
struct ListWindowTexts {
    QString caption;
    QString chkSelectAll;
    QString nSelect;   // [Var_def] N_Select
    QString nUnselect; // [Var_def] N_Unselect
    QString listvHint; // [Var_def] listvHint; status panel 0 shows "  " + it
    QString quit;
    QString recSkipped; // the result line of entries passed over
};

struct BackupTexts : ListWindowTexts {
    std::array<QString, 7> columns;
    QString del, backup, restore, import;
};

// The page of the review window a maintenance window works for.
enum class ReviewPage { Spo2Records, SpotChecks, Temperatures, Sleep, Other };

struct RestoreTexts : ListWindowTexts {
    std::array<QString, 6> columns;
    QString restore;
};

struct BatAllTexts : ListWindowTexts {
    QString column0;
    QString chart, unchart, backup, restore, del;
    bool sleepControls = false; // chart buttons, their menu items and the restore button shown
};

// Each returns false and leaves the texts as they were when the language
// file is missing.
bool LoadBackupTexts(const core::AppGlobals &g, BackupTexts &texts);
// On the SpO2 record page and the sleep page the caption becomes the page's
// caption + " -> " + the window's; on the sleep page column 5 says str_sec.
bool LoadRestoreTexts(const core::AppGlobals &g, ReviewPage page, const QString &pageCaption, RestoreTexts &texts);
// Caption: the page's caption + " -> " + [Form_Bat] Form_Bat; the sleep
// page gets the chart and restore controls and the sleep backup caption.
bool LoadBatAllTexts(const core::AppGlobals &g, ReviewPage page, const QString &pageCaption, BatAllTexts &texts);

// Every (section, key) the three loaders read.
std::vector<core::TextKey> maintenanceTextKeys();

} // namespace tl::review::maintenance
