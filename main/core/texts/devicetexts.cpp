/*
 * Turns language file entries into text changes for three device windows. Constant tables pair a
 * section and key with a window object and the part of it that shows the text; planBindings makes
 * a TextPlan from a table, and the plan functions append what a table can't express, such as
 * titles copied from other columns and scaled widths. Each loader opens the language file, builds
 * the whole plan and only then applies it to the sink, so a missing file leaves the window
 * untouched. The key list at the end is drawn from the same tables, which keeps it in step with
 * what the loaders read.
 */
#include "core/texts/devicetexts.h"

#include "core/texts/coreloaders.h"
#include "device/datafiles/datafilenames.h"

#include <algorithm>

namespace tl::core {

namespace {

using T = TextTarget;

// A row reads: section, key, object, then the part that takes the text and, for column titles, the
// zero-based column. One key may serve several objects: CkBox_ckall labels five check boxes.
// Sections other than Form_Download appear where a text is shared. The ListViewId rows for columns
// 1 to 4 have a second use, as downloadTextPlan copies those titles to the record list and the
// tabs; changing them changes those places too.
constexpr TextBinding kDownload[] = {
    {"Form_Download", "Form_Download", "Form_download"},
    {"Form_Download", "Form_Download", "Btn_Arrow", T::Hint},
    {"Form_Download", "GBox_explain", "GBox_explain"},
    {"Form_Download", "Lab_explain", "Lab_explain"},
    {"Form_Download", "CkBox_ckall", "chkSpo2Cont"},
    {"Form_Download", "CkBox_ckall", "chkSpo2"},
    {"Form_Download", "CkBox_ckall", "chkTemp"},
    {"Form_Download", "CkBox_ckall", "chkRecAll"},
    {"Form_Download", "CkBox_ckall", "chkIdAll"},
    {"Var_def", "N_Select", "N_Select"},
    {"Var_def", "N_Select", "mnuIdSelect"},
    {"Var_def", "N_Unselect", "N_Unselect"},
    {"Var_def", "N_Unselect", "mnuIdUnselect"},
    {"Form_Download", "listKeysHint", "ListViewId", T::Hint},
    {"Form_Download", "listKeysHint", "ListView1", T::Hint},
    {"Form_Download", "listKeysHint", "ListViewSpo2", T::Hint},
    {"Form_Download", "listKeysHint", "ListViewTemp", T::Hint},
    {"Form_Download", "listKeysHint", "lblHint"},
    {"Form_Download", "listview_0", "ListView1", T::ColumnTitle, 0},
    {"Form_Download", "listview_1", "ListView1", T::ColumnTitle, 1},
    {"Form_Download", "listview_2", "ListView1", T::ColumnTitle, 2},
    {"Form_Download", "listview_3", "ListView1", T::ColumnTitle, 3},
    {"Form_Download", "listview_4", "ListView1", T::ColumnTitle, 4},
    {"Form_Download", "listview_5", "ListView1", T::ColumnTitle, 5},
    {"Form_Download", "listviewSpo2_0", "ListViewSpo2", T::ColumnTitle, 0},
    {"Form_Download", "listviewSpo2_1", "ListViewSpo2", T::ColumnTitle, 1},
    {"Form_Download", "listviewSpo2_2", "ListViewSpo2", T::ColumnTitle, 2},
    {"Form_Download", "listviewSpo2_3", "ListViewSpo2", T::ColumnTitle, 3},
    {"Form_Download", "listviewSpo2_4", "ListViewSpo2", T::ColumnTitle, 4},
    {"Form_Download", "listviewSpo2_5", "ListViewSpo2", T::ColumnTitle, 5},
    {"Form_Download", "listviewSpo2_6", "ListViewSpo2", T::ColumnTitle, 6},
    {"Form_Download", "listviewTemp_0", "ListViewTemp", T::ColumnTitle, 0},
    {"Form_Download", "listviewTemp_1", "ListViewTemp", T::ColumnTitle, 1},
    {"Form_Download", "listviewTemp_2", "ListViewTemp", T::ColumnTitle, 2},
    {"Form_Download", "listviewTemp_3", "ListViewTemp", T::ColumnTitle, 3},
    {"Form_Download", "listviewTemp_4", "ListViewTemp", T::ColumnTitle, 4},
    {"Form_Download", "listviewTemp_5", "ListViewTemp", T::ColumnTitle, 5},
    {"Form_Download", "listview2_0", "ListView2", T::ColumnTitle, 0},
    {"Form_Download", "listview2_1", "ListView2", T::ColumnTitle, 1},
    {"Form_Download", "listview2_2", "ListView2", T::ColumnTitle, 2},
    {"Form_Download", "listview2_3", "ListView2", T::ColumnTitle, 3},
    {"Form_Download", "listview2_4", "ListView2", T::ColumnTitle, 4},
    {"Form_Download", "listviewId_0", "ListViewId", T::ColumnTitle, 0},
    {"Form_Download", "listviewId_1", "ListViewId", T::ColumnTitle, 1},
    {"Form_Download", "listviewId_2", "ListViewId", T::ColumnTitle, 2},
    {"Form_Download", "listviewId_3", "ListViewId", T::ColumnTitle, 3},
    {"Form_Download", "listviewId_4", "ListViewId", T::ColumnTitle, 4},
    {"Form_Download", "Lab_recordlist", "GBox_recList"},
    {"Form_Download", "Lab_userlist", "Lab_userlist"},
    {"Form_Download", "Lab_idlist", "GBox_idList"},
    {"Form_Download", "DBGrid_Pati0", "DBGrid_Pati", T::ColumnTitle, 0},
    {"Form_Download", "DBGrid_Pati1", "DBGrid_Pati", T::ColumnTitle, 1},
    {"Form_Download", "DBGrid_Pati2", "DBGrid_Pati", T::ColumnTitle, 2},
    {"Form_Download", "DBGrid_Pati3", "DBGrid_Pati", T::ColumnTitle, 3},
    {"Form_Download", "DBGrid_Pati4", "DBGrid_Pati", T::ColumnTitle, 4},
    {"Form_Download", "DBGrid_Pati5", "DBGrid_Pati", T::ColumnTitle, 5},
    {"Form_Download", "DBGrid_Pati6", "DBGrid_Pati", T::ColumnTitle, 6},
    {"Form_Download", "DBGrid_Pati7", "DBGrid_Pati", T::ColumnTitle, 7},
    {"Form_Download", "DBGrid_Pati8", "DBGrid_Pati", T::ColumnTitle, 8},
    {"Form_Download", "lblHint", "DBGrid_Pati", T::Hint},
    {"Form_Download", "BitBtn_time", "BitBtn_time", T::CaptionAndHint},
    {"Form_Download", "BitBtn_deldev", "BitBtn_deldev", T::CaptionAndHint},
    {"Form_Download", "BitBtn_file", "BitBtn_file", T::CaptionAndHint},
    {"Form_Download", "BitBtn_quit", "BitBtn_quit", T::CaptionAndHint},
    {"Form_Download", "lblDelDev", "lblDelDev"},
    {"Form_Download", "lblDelOk", "lblDelOk"},
    {"Form_Download", "lblDataExist", "lblDataExist"},
    {"Form_Download", "lblPanel_ts1", "lblPanel_ts1"},
    {"Form_Download", "lblPanel_ts10", "lblPanel_ts10"},
    {"Form_Download", "lblPanel_ts10", "lblRespPrc"},
    {"Form_Download", "lblPanel_ts2", "lblPanel_ts2"},
    {"Form_Download", "lblPanel_ts3", "lblPanel_ts3"},
    {"Form_Download", "lblFailWrite", "lblFailWrite"},
    {"Form_Download", "lblTimeSet", "lblTimeSet"},
    {"Form_Download", "lblNoData", "Panel_noData"},
    {"Form_recAll", "SBtn_Start", "SBtn_respStart", T::Hint},
    {"Form_recAll", "SBtn_Stop", "SBtn_respStop", T::Hint},
    {"Form_devset", "Form_devset", "GBox_setTime"},
    {"Form_devset", "GroupBox_date", "GroupBox_date"},
    {"Form_devset", "Lab_date", "Lab_date"},
    {"Form_devset", "Lab_time", "Lab_time"},
    {"Form_devset", "button2", "lblDateTimeT"},
    {"Form_devset", "button1", "SBtn_TimeOk", T::CaptionAndHint},
    {"Form_devset", "bitbtn2", "SBtn_TimeCancel", T::CaptionAndHint},
};

// The SBtnTest row must keep setting a caption, because selectTextPlan reads it back for the hint
// of Image1. The text of chkWireless comes from Form_recAll, not from this window's own section.
constexpr TextBinding kSelect[] = {
    {"Form_Select", "Form_Select", "Form_Select"},
    {"Form_Select", "Label3", "Label3"},
    {"Form_Select", "Label4", "Label4"},
    {"Form_Select", "CBox_auto", "ChkAuto"},
    {"Form_recAll", "SBtn_Tavrosk", "chkWireless"},
    {"Form_Select", "Button1", "SBtnOk", T::CaptionAndHint},
    {"Form_Select", "Button2", "SBtnCancel", T::CaptionAndHint},
    {"Form_Select", "lblInfo", "lblInfo"},
    {"Form_Select", "DBGrid_com0", "DBGrid_com", T::ColumnTitle, 0},
    {"Form_Select", "DBGrid_com1", "DBGrid_com", T::ColumnTitle, 1},
    {"Form_Select", "DBGrid_com2", "DBGrid_com", T::ColumnTitle, 2},
    {"Form_Select", "DBGrid_com3", "DBGrid_com", T::ColumnTitle, 3},
    {"Form_Select", "DBGrid_com4", "DBGrid_com", T::ColumnTitle, 4},
    {"Form_Select", "btnTest", "SBtnTest", T::CaptionAndHint},
    {"Form_Select", "btnSelect", "SBtnSelect", T::CaptionAndHint},
    {"Form_Select", "lblTestCnt", "lblTestCnt"},
    {"Form_Select", "lblConnCnt", "lblConnCnt"},
};

// Nothing is derived from this table, so it is the window's full plan. Its texts come from five
// sections, and several keys are shared: SBtn_Set gives a hint to three buttons and both caption
// and hint to SBtn_setAlert, and lblPrLow labels the lower limit for both Spo2 and Pr. A new
// wording for such a key therefore shows in more than one place.
constexpr TextBinding kHid[] = {
    {"Form_Hid", "Title", "Form_Hid"},
    {"Form_Hid", "SBtn_Search", "SBtn_Search", T::CaptionAndHint},
    {"Form_Hid", "SBtn_DelRec", "SBtn_DelRec", T::CaptionAndHint},
    {"Form_Main", "Btn_download", "SBtn_Upload", T::Hint},
    {"Form_Main", "Btn_download", "SBtn_Upload"},
    {"Form_Hid", "GBox_UserId", "GBox_UserId"},
    {"Form_Hid", "GBox_Time", "GBox_Time"},
    {"Form_Hid", "GBox_Light", "GBox_Light"},
    {"Form_Hid", "SBtn_Set", "SBtn_setUserId", T::Hint},
    {"Form_Hid", "SBtn_Set", "SBtn_SetTime", T::Hint},
    {"Form_Hid", "SBtn_Set", "SBtn_SetLight", T::Hint},
    {"Form_Hid", "SBtn_Set", "SBtn_setAlert", T::CaptionAndHint},
    {"Form_Hid", "SBtn_Get", "SBtn_getUserId", T::Hint},
    {"Form_Hid", "SBtn_Get", "SBtn_GetTime", T::Hint},
    {"Form_Hid", "SBtn_Get", "SBtn_GetLight", T::Hint},
    {"Form_Hid", "SBtn_Get", "SBtn_getAlert", T::CaptionAndHint},
    {"Form_sysset", "btn_default", "SBtn_AlertDef", T::CaptionAndHint},
    {"Form_AlertSet", "gboxOverLimit", "gboxOverLimit"},
    {"Form_AlertSet", "gboxSpo2", "gboxSpo2"},
    {"Form_AlertSet", "gboxPr", "gboxPr"},
    {"Form_AlertSet", "lblPrLow", "lblSpo2Low"},
    {"Form_AlertSet", "lblPrLow", "lblPrLow"},
    {"Form_AlertSet", "lblPrHigh", "lblPrHigh"},
    {"Form_Hid", "chkSndWarn", "chkSndWarn"},
    {"Form_Hid", "lblNote", "SBar_Note"},
    {"Form_Hid", "lblSearch", "lblSearch"},
    {"Form_Hid", "lblInfo", "lblInfo"},
    {"Form_RealWaveN", "lblIdname", "lblID"},
    {"Form_RealWaveN", "lblVerS", "lblVerS"},
    {"Form_RealWaveN", "lblVerH", "lblVerH"},
};

// DBGrid_Pati design widths; column 2 (the hidden sex index) keeps its own.
constexpr int kDevicePatiBase[9] = {120, 150, -1, 60, 75, 57, 57, 57, 57};

// Walks the whole plan without stopping at the first match, so the last caption planned for the
// object wins, as a later operation is meant to replace an earlier one. Object names are compared
// with case. The result is empty when the plan holds no caption for the object.
QString plannedCaption(const TextPlan &plan, const QString &object)
{
    QString text;
    for (const TextOp &op : plan)
        if (op.kind == TextOp::Kind::Caption && op.object == object)
            text = op.text;
    return text;
}

} // namespace

// The spans point into constant tables with static storage, so callers may keep them for as long
// as the program runs.
std::span<const TextBinding> downloadBindings() { return kDownload; }
std::span<const TextBinding> selectBindings() { return kSelect; }
std::span<const TextBinding> hidBindings() { return kHid; }

// The order matters here. The bindings go first because the later steps read titles back out of
// the plan, and because the operations for columns 4 and 5 must come after the ordinary titles
// that they replace.
TextPlan downloadTextPlan(const LanguageFile &file, const DownloadTextContext &c)
{
    TextPlan plan = planBindings(file, kDownload);
    const QString list1 = QStringLiteral("ListView1");
    // An exact match, case included. Any other name, or an empty one, keeps the table's titles for
    // columns 4 and 5.
    if (c.datName == datafiles::kKv71DatName) {
        plan.push_back(TextOp::columnTitle(list1, 4, c.secondsWord));
        // The question mark is added in code and isn't part of the language file's text: "Snore"
        // becomes "Snore?". A translation that ends in its own question mark would show two.
        plan.push_back(TextOp::columnTitle(
            list1, 5, file.text(QStringLiteral("Form_Download"), QStringLiteral("listviewSn_4")) + QLatin1Char('?')));
    }
    // The titles are taken from the plan rather than from the file, so the copies can't differ
    // from what the device list shows. Column 1 goes to the record list, and columns 2, 3 and 4 go
    // to the continuous, spot and temperature tabs.
    const QString ids = QStringLiteral("ListViewId");
    // Column 6 has no row in the binding table, which stops at column 5 for ListView1; this is the
    // one place that titles it.
    plan.push_back(TextOp::columnTitle(list1, 6, plannedColumnTitle(plan, ids, 1)));
    plan.push_back(TextOp::caption(QStringLiteral("tabSpo2Cont"), plannedColumnTitle(plan, ids, 2)));
    plan.push_back(TextOp::caption(QStringLiteral("tabSpo2"), plannedColumnTitle(plan, ids, 3)));
    plan.push_back(TextOp::caption(QStringLiteral("tabTemp"), plannedColumnTitle(plan, ids, 4)));
    // Widths grow with BitBtn_file, whose design width is 110. At a current width of 165, column 0
    // goes from 120 to 180, and column 5 from 57 to 85, since 85.5 is truncated. The -1 of column
    // 2 fails the test, so no width is planned for it. Scaling starts from the design widths and
    // not from the grid's current ones, so running the loader again doesn't add up. The bound 9
    // must match the size of the array.
    for (int col = 0; col < 9; ++col)
        if (kDevicePatiBase[col] > 0)
            plan.push_back(TextOp::columnWidth(QStringLiteral("DBGrid_Pati"), col,
                                               scaleColumn(kDevicePatiBase[col], c.referenceWidth,
                                                           kDownloadReferenceDesignWidth, ColumnRounding::Truncate)));
    return plan;
}

TextPlan selectTextPlan(const LanguageFile &file)
{
    TextPlan plan = planBindings(file, kSelect);
    // Reading the caption back from the plan makes the hint follow the button's text: with "Test
    // ports" it reads "TZ-87E Test ports". The prefix is fixed and isn't translated.
    plan.push_back(TextOp::hint(QStringLiteral("Image1"),
                                QStringLiteral("TZ-87E ") + plannedCaption(plan, QStringLiteral("SBtnTest"))));
    return plan;
}

TextPlan hidTextPlan(const LanguageFile &file) { return planBindings(file, kHid); }

// The context is used as it stands at the call: the caller has to fill in the data file name and
// the button's current width beforehand, and call again when either changes, since nothing here
// watches them.
bool LoadDownloadTexts(const AppGlobals &g, ITextSink &sink, const DownloadTextContext &context)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(downloadTextPlan(*file, context), sink);
    return true;
}

// The plan is complete before the sink sees its first operation, and false means that the sink was
// not called at all.
bool LoadSelectTexts(const AppGlobals &g, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(selectTextPlan(*file), sink);
    return true;
}

bool LoadHidTexts(const AppGlobals &g, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(hidTextPlan(*file), sink);
    return true;
}

// Rows added to the three tables reach this list by themselves. A key that code reads directly,
// outside the tables, has to be added to the extra list by hand.
std::vector<TextKey> deviceTextKeys()
{
    std::vector<TextKey> keys;
    addBindingKeys(kDownload, keys);
    addBindingKeys(kSelect, keys);
    addBindingKeys(kHid, keys);
    // The first entry is the title that downloadTextPlan looks up itself for KV-71.DAT; no table
    // row names it.
    const TextKey extra[] = {
        {QStringLiteral("Form_Download"), QStringLiteral("listviewSn_4")},
        // Messages of the device windows.
        {QStringLiteral("Var_def"), QStringLiteral("fileErr")},
        {QStringLiteral("Var_def"), QStringLiteral("sysWarn")},
        {QStringLiteral("Var_def"), QStringLiteral("sysInfo")},
        {QStringLiteral("Var_def"), QStringLiteral("comErr")},
        {QStringLiteral("Var_def"), QStringLiteral("noData")},
        {QStringLiteral("Var_def"), QStringLiteral("selUser")},
        {QStringLiteral("Var_def"), QStringLiteral("lblSelId")},
        {QStringLiteral("Var_def"), QStringLiteral("selData")},
    };
    // An extra key is skipped when a table has already supplied it, so a message text may later
    // gain a table row without being listed twice. The test covers only the extra keys and leaves
    // alone what the tables added.
    for (const TextKey &k : extra)
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    return keys;
}

} // namespace tl::core
