/*
 * Copies the review window's texts from the language file into a sink, and lists the keys that
 * file has to hold. LoadReviewTexts opens the file, sends the rows of the kReview table through
 * the core text engine, then adds by hand what a plain row cannot express: padded tab captions,
 * the joined recount question and the grid titles. reviewTextKeys walks the same two tables and
 * appends otherOwnKeys, which repeats the remaining key names by hand. A key newly read outside
 * the tables therefore has to be added there too, or a check based on the list will not notice its
 * absence.
 */
#include "review/reviewwindow/reviewtexts.h"

#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"

namespace tl::review {

namespace {

using core::TextBinding;
using core::TextTarget;
// CH gives one text to both the caption and the hint of an object; the table uses H alone where
// the caption is to stay untouched.
constexpr TextTarget C = TextTarget::Caption, H = TextTarget::Hint, CH = TextTarget::CaptionAndHint;
// The language file section of the window itself. In one table row the same string is also key and
// object, because the window's title is stored under its own name.
constexpr const char *R = "Form_Review";

// Each row reads section, key, object, target. Key and object differ where one text serves several
// objects: SBtn_delcur labels four delete buttons, and lblTotal of Var_def captions four count
// labels. Rows may borrow from other windows' sections. A row added here is both loaded and listed
// by reviewTextKeys without further change.
constexpr TextBinding kReview[] = {
    {"Form_Patient", "lblPatiCnt", "lblPatiCntT", C},
    {"Var_def", "lblTotal", "lblSpo2CntT", C},
    {"Var_def", "lblTotal", "lblSpo2DotCntT", C},
    {"Var_def", "lblTotal", "lblTempCntT", C},
    {"Var_def", "lblTotal", "lblSnoreCntT", C},
    {R, "Form_Review", "Form_Review", C},
    {"Form_Bat", "Form_Bat", "SBtn_Spo2DM", CH},
    {"Form_Bat", "Form_Bat", "sbtn_Spo2DotDM", CH},
    {"Form_Bat", "Form_Bat", "SBtn_TempDM", CH},
    {"Form_Bat", "Form_Bat", "SBtn_SnoreDM", CH},
    {R, "Sbtn_Restore", "SBtn_RestoreSpo2", CH},
    {R, "SBtn_delcur", "SBtn_delSpo2", CH},
    {R, "SBtn_delcur", "sbtn_delSpo2Dot", CH},
    {R, "SBtn_delcur", "SBtn_DelTemp", CH},
    {R, "SBtn_delcur", "SBtn_SnoreDel", CH},
    {R, "SBtn_export", "SBtn_exportSpo2", CH},
    {R, "SBtn_export", "SBtn_exportSnu", H},
    {R, "SBtn_import", "SBtn_importSpo2", CH},
    {R, "SBtn_draw", "SBtn_Spo2ADraw", CH},
    {R, "SBtn_draw", "SBtn_snuDraw", CH},
    {R, "SBtn_Report", "SBtn_Spo2APrt", CH},
    {R, "SBtn_Report", "SBtn_snorePrt", CH},
    {R, "SBtn_prt", "sbtn_prtSpo2Dot", CH},
    {R, "SBtn_prt", "SBtn_PrtTemp", CH},
    {"Form_Report", "Duration", "lblSnuDur", C},
    {R, "chartRecord", "lblSnuSel", C},
    {R, "Sbtn_snuGrid", "SBtn_snuGrid", H},
    {R, "Lab_scale", "lblScaleSpo2A", C},
    {R, "Lab_scale", "lblScaleSpo2Dot", C},
    {R, "Lab_scale", "lblScaleTemp", C},
    {R, "Lab_scale", "lblScaleSpo2R", C},
    {R, "Lab_scale", "lblScaleSnu", C},
    {R, "Lab_Pr", "Lab_Pr", C},
    {R, "Lab_Pr", "lblPr", C},
    {R, "Lab_Spo2", "Lab_Spo2", C},
    {R, "Lab_Spo2", "lblSpo2", C},
    {R, "SBtn_return", "SBtn_Quit", CH},
    {"Form_snuEvent", "lblSnoreCnt", "lblSnoreT", C},
    {"Form_snuEvent", "lblIndex", "lblSnoreI", C},
    {"Form_snuEvent", "lblIndex", "lblApnI", C},
    {"Form_snuEvent", "lblIndex", "lblHypI", C},
    {"Form_PrtTemp", "lblMin", "lblLrr", H},
    {"Form_PrtTemp", "lblMax", "lblHrr", H},
    {"Form_PrtTemp", "lblAve", "lblMrr", H},
    {"Form_Patient", "lblField", "lblField", C},
    {"Form_Patient", "Form_Patient", "SBtn_file", CH},
    {"Form_Patient", "btnList", "SBtn_List", CH},
    {R, "Lab_time", "Lab_time", C},
    {R, "lblMode", "lblMode", C},
    {R, "lblIntv", "lblIntv", C},
    {R, "lblDays", "lblDays", C},
    {R, "lblTime", "lblTime", C},
    {R, "lblSpo2Ex", "lblSpo2Ex", C},
    {R, "lblPrEx", "lblPrEx", C},
    {R, "lblTrendMin", "lblTrendMin", C},
    {R, "lblTrendHour", "lblTrendHour", C},
    {R, "lblLackData", "lblLackData", C},
    {R, "lblRefreshOk", "lblRefreshOk", C},
    {R, "GBox_user", "GBox_user", C},
    {R, "SBtn_Search", "SBtn_Search", CH},
    {R, "SBtn_refresh", "SBtn_refresh", CH},
    {R, "SBtn_snuSelect", "SBtn_snuSelect", H},
    {R, "SBtn_snuRemove", "SBtn_snuRemove", H},
    {R, "Sbtn_snuRefresh", "Sbtn_snuRefresh", H},
    {R, "Lab_Spo2", "lblSnuSpo2T", C},
    {R, "Lab_Pr", "lblSnuPrT", C},
    {R, "snuRespT", "lblRespT", C},
    {R, "snuSnoreT", "lblSnoreAT", C},
    {R, "snuRrT", "lblRrT", C},
    {R, "snuSeT", "lblSnuSeT", C},
    {R, "snuSeT", "lblSeCntT", C},
    {R, "snuPeT", "lblSnuPeT", C},
    {R, "snuPeT", "lblPeCntT", C},
    {R, "snuHypT", "lblHypT", C},
    {R, "snuApnT", "lblApnT", C},
    {R, "snuLrrT", "lblLrrT", C},
    {R, "snuHrrT", "lblHrrT", C},
    {R, "snuMrrT", "lblMrrT", C},
};

// Each name is at once the key in the window's section and the object that gets the caption. They
// stand apart from kReview since their text is padded before it is set.
const char *const kTabs[] = {"Tab_InfoAll", "Tab_Spo2Rec", "Tab_Spo2Dot", "Tab_Temp", "Tab_Snore"};

// Both ends are included and the number follows the prefix directly, so ("DBGrid2", 0, 3) gives
// DBGrid20, DBGrid21, DBGrid22 and DBGrid23.
QStringList numberedKeys(const char *prefix, int from, int to)
{
    QStringList keys;
    for (int i = from; i <= to; ++i)
        keys.append(QLatin1String(prefix) + QString::number(i));
    return keys;
}

// Keys of the window's own section that neither table holds. The ranges must match the loops in
// LoadReviewTexts. The DBGrid_snore titles and the chart and message names are not read there;
// they are listed so that a key check covers them as well, and reviewText can fetch them singly.
QStringList otherOwnKeys()
{
    QStringList keys{QStringLiteral("lblRefInfo1"), QStringLiteral("lblRefInfo2")};
    keys += numberedKeys("DBGrid1", 0, 9);
    keys += numberedKeys("DBGrid2", 0, 3);
    keys += numberedKeys("DBGrid_Spo2Dot", 0, 5);
    keys += numberedKeys("DBGrid_Temp", 0, 4);
    keys += numberedKeys("DBGrid_snore", 0, 6);
    for (const char *k : {"chartTiL", "chartTiB", "chartEvL", "chartEvB", "chartTiTitle", "chartEvTitle", "recReadErr",
                          "snuOverlap", "recOverlap"})
        keys.append(QLatin1String(k));
    return keys;
}

} // namespace

// A grid name without a branch of its own falls through to recordTitles, which is how DBGrid2 gets
// there. Another grid needs its own branch, or its titles overwrite those of the record list.
void ReviewTextSink::setColumnTitle(const QString &grid, int column, const QString &text)
{
    QStringList &list = grid == QLatin1String("DBGrid1")          ? patientTitles
                        : grid == QLatin1String("DBGrid_Spo2Dot") ? spotTitles
                        : grid == QLatin1String("DBGrid_Temp")    ? tempTitles
                                                                  : recordTitles;
    // Grows the list just far enough for the column, so titles may arrive in any order and skipped
    // columns stay empty. The first DBGrid2 title comes for column 1: two empty entries are
    // appended and the second is then replaced.
    while (list.size() <= column)
        list.append(QString());
    list[column] = text;
}

// The span refers to the static table, so it stays valid for the whole run and nothing is copied.
std::span<const TextBinding> reviewBindings() { return kReview; }

// Captions and hints are appended to the sink, not replaced, so a sink used for a second load
// holds both sets. When the file cannot be opened, neither the sink nor the settings are touched.
bool LoadReviewTexts(core::AppGlobals &g, ReviewTextSink &sink)
{
    const auto file = core::openLanguageFile(g);
    if (!file)
        return false;
    const QString own = QLatin1String(R);
    g.para.unit_tempC = file->boolean(QStringLiteral("Parameter"), QStringLiteral("unit_tempC"), true);
    // This text comes from the global texts, not from the file opened above, so they have to be
    // filled before this call.
    sink.setCaption(QStringLiteral("lblStatus"), g.texts.loadHint);
    core::applyTexts(core::planBindings(*file, kReview), sink);
    // The space on either side becomes part of the caption; code comparing a tab's caption has to
    // allow for it.
    for (const char *tab : kTabs)
        sink.setCaption(QLatin1String(tab), QLatin1Char(' ') + file->text(own, QLatin1String(tab)) + QLatin1Char(' '));
    sink.refInfo = file->text(own, QStringLiteral("lblRefInfo1")) + QStringLiteral("\r\n\r\n")
                   + file->text(own, QStringLiteral("lblRefInfo2"));
    for (int i = 0; i <= 9; ++i)
        sink.setColumnTitle(QStringLiteral("DBGrid1"), i, file->text(own, QStringLiteral("DBGrid1%1").arg(i)));
    // The keys count from 0 but the columns from 1, because column 0 is the hidden IndexNo:
    // DBGrid20 titles column 1 and DBGrid23 column 4.
    for (int i = 0; i <= 3; ++i)
        sink.setColumnTitle(QStringLiteral("DBGrid2"), i + 1, file->text(own, QStringLiteral("DBGrid2%1").arg(i)));
    for (int i = 0; i <= 5; ++i)
        sink.setColumnTitle(QStringLiteral("DBGrid_Spo2Dot"), i,
                            file->text(own, QStringLiteral("DBGrid_Spo2Dot%1").arg(i)));
    for (int i = 0; i <= 4; ++i)
        sink.setColumnTitle(QStringLiteral("DBGrid_Temp"), i, file->text(own, QStringLiteral("DBGrid_Temp%1").arg(i)));
    // The patient grid shares its hint with the download window, hence the foreign section.
    sink.setHint(QStringLiteral("DBGrid1"), file->text(QStringLiteral("Form_Download"), QStringLiteral("lblHint")));
    return true;
}

// Asks for the language file anew on each call and gives an empty string when there is none, so a
// caller cannot tell a missing file from an empty text.
QString reviewText(const core::AppGlobals &g, const QString &key)
{
    const auto file = core::openLanguageFile(g);
    return file ? file->text(QLatin1String(R), key) : QString();
}

std::vector<core::TextKey> reviewTextKeys()
{
    std::vector<core::TextKey> keys;
    core::addBindingKeys(kReview, keys);
    const QString own = QLatin1String(R);
    for (const char *tab : kTabs)
        keys.push_back({own, QLatin1String(tab)});
    for (const QString &k : otherOwnKeys())
        keys.push_back({own, k});
    // These two lie outside the window's own section, so otherOwnKeys cannot carry them.
    keys.push_back({QStringLiteral("Parameter"), QStringLiteral("unit_tempC")});
    keys.push_back({QStringLiteral("Form_Download"), QStringLiteral("lblHint")});
    return keys;
}

} // namespace tl::review
