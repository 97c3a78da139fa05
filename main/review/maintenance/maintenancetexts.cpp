/*
 * Fills the text structures of the backup, restore and batch windows from the language file. Each
 * loader opens the file first and returns false before it touches the target, then reads the
 * caption, the shared texts through loadShared() and the texts of its own window.
 * maintenanceTextKeys() lists the same section and key names by hand, so a text added to a loader
 * has to be added there as well.
 */
#include "review/maintenance/maintenancetexts.h"

#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"

namespace tl::review::maintenance {

namespace {

// The Form_ names serve twice: as the section of a window and, inside that section, as the key of
// its caption.
const QString kVar = QStringLiteral("Var_def");
const QString kBackup = QStringLiteral("Form_Backup");
const QString kRestore = QStringLiteral("Form_Restore");
const QString kBat = QStringLiteral("Form_Bat");

// `own` is the section of the calling window; the selection texts and the hint come from the
// common Var_def section instead. The caption is left to the caller.
void loadShared(const core::LanguageFile &f, const QString &own, ListWindowTexts &t)
{
    t.chkSelectAll = f.text(own, QStringLiteral("chkSelectAll"));
    t.nSelect = f.text(kVar, QStringLiteral("N_Select"));
    t.nUnselect = f.text(kVar, QStringLiteral("N_Unselect"));
    t.listvHint = f.text(kVar, QStringLiteral("listvHint"));
    t.quit = f.text(own, QStringLiteral("SBtn_Quit"));
    t.recSkipped = f.text(own, QStringLiteral("recSkipped"));
}

// Blanks in the page caption are kept: " Sleep " and "Restore records" give " Sleep  -> Restore
// records", with two blanks before the arrow.
QString arrow(const QString &pageCaption, const QString &caption)
{
    return pageCaption + QStringLiteral(" -> ") + caption;
}

} // namespace

bool LoadBackupTexts(const core::AppGlobals &g, BackupTexts &t)
{
    const auto f = core::openLanguageFile(g);
    if (!f)
        return false;
    t.caption = f->text(kBackup, kBackup);
    loadShared(*f, kBackup, t);
    // The array size sets the range of keys, here ListV_Rec0 to ListV_Rec6. Growing the array
    // needs new keys in the language files and in maintenanceTextKeys().
    for (size_t i = 0; i < t.columns.size(); ++i)
        t.columns[i] = f->text(kBackup, QStringLiteral("ListV_Rec%1").arg(i));
    t.del = f->text(kBackup, QStringLiteral("SBtn_Delete"));
    t.backup = f->text(kBackup, QStringLiteral("SBtn_Backup"));
    t.restore = f->text(kBackup, QStringLiteral("Sbtn_Restore"));
    t.import = f->text(kBackup, QStringLiteral("SBtn_import"));
    return true;
}

bool LoadRestoreTexts(const core::AppGlobals &g, ReviewPage page, const QString &pageCaption, RestoreTexts &t)
{
    const auto f = core::openLanguageFile(g);
    if (!f)
        return false;
    t.caption = f->text(kRestore, kRestore);
    loadShared(*f, kRestore, t);
    for (size_t i = 0; i < t.columns.size(); ++i)
        t.columns[i] = f->text(kRestore, QStringLiteral("ListV_Rec%1").arg(i));
    // The prefix goes onto the caption read above, so that read has to come first. Other pages
    // keep the plain caption.
    if (page == ReviewPage::Spo2Records || page == ReviewPage::Sleep)
        t.caption = arrow(pageCaption, t.caption);
    // Must follow the column loop, which would otherwise overwrite it with ListV_Rec5.
    if (page == ReviewPage::Sleep)
        t.columns[5] = f->text(kVar, QStringLiteral("str_sec"));
    t.restore = f->text(kRestore, QStringLiteral("SBtn_Restore"));
    return true;
}

bool LoadBatAllTexts(const core::AppGlobals &g, ReviewPage page, const QString &pageCaption, BatAllTexts &t)
{
    const auto f = core::openLanguageFile(g);
    if (!f)
        return false;
    t.caption = arrow(pageCaption, f->text(kBat, kBat));
    loadShared(*f, kBat, t);
    t.column0 = f->text(kBat, QStringLiteral("ListV_Rec0"));
    // Set before the backup caption is read, because that choice depends on it.
    t.sleepControls = page == ReviewPage::Sleep;
    t.chart = f->text(kBat, QStringLiteral("SBtn_Chart"));
    t.unchart = f->text(kBat, QStringLiteral("SBtn_Unchart"));
    t.backup = f->text(kBat, t.sleepControls ? QStringLiteral("SBtn_Backup0") : QStringLiteral("SBtn_Backup"));
    t.restore = f->text(kBat, QStringLiteral("SBtn_Restore0"));
    t.del = f->text(kBat, QStringLiteral("SBtn_Delete"));
    return true;
}

std::vector<core::TextKey> maintenanceTextKeys()
{
    std::vector<core::TextKey> keys;
    for (const char *k : {"N_Select", "N_Unselect", "listvHint", "str_sec"})
        keys.push_back({kVar, QLatin1String(k)});
    // The spelling of each key, such as the small b in Sbtn_Restore, follows LoadBackupTexts().
    for (const char *k : {"Form_Backup", "chkSelectAll", "SBtn_Delete", "SBtn_Backup", "Sbtn_Restore", "SBtn_import",
                          "SBtn_Quit", "recSkipped"})
        keys.push_back({kBackup, QLatin1String(k)});
    // The bounds here and in the restore loop below mirror the column arrays: 0 to 6 for seven
    // columns, 0 to 5 for six.
    for (int i = 0; i <= 6; ++i)
        keys.push_back({kBackup, QStringLiteral("ListV_Rec%1").arg(i)});
    for (const char *k : {"Form_Restore", "chkSelectAll", "SBtn_Restore", "SBtn_Quit", "recSkipped"})
        keys.push_back({kRestore, QLatin1String(k)});
    for (int i = 0; i <= 5; ++i)
        keys.push_back({kRestore, QStringLiteral("ListV_Rec%1").arg(i)});
    // Both backup keys are listed, since LoadBatAllTexts() reads one or the other depending on the
    // page.
    for (const char *k : {"Form_Bat", "chkSelectAll", "ListV_Rec0", "SBtn_Chart", "SBtn_Unchart", "SBtn_Backup0",
                          "SBtn_Backup", "SBtn_Restore0", "SBtn_Delete", "SBtn_Quit", "recSkipped"})
        keys.push_back({kBat, QLatin1String(k)});
    return keys;
}

} // namespace tl::review::maintenance
