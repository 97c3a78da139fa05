/*
 * Builds a flat list of the section and key pairs that make up the texts of the device windows.
 * One function fills a local vector through two helpers: one takes key names spelled out in full,
 * the other generates runs of keys that differ only in a trailing number. The vector keeps the
 * order of the calls, and neither helper looks for duplicates or reads a language file.
 */
#include "core/texts/devicetextkeys.h"

namespace tl::core {

namespace {

// Appends one pair per name, all under the same section; names already in the vector are added
// again.
void add(std::vector<TextKey> &keys, const char *section, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        keys.push_back({QLatin1String(section), QLatin1String(name)});
}

// Both ends are included, so the stem "listview_" with 0 and 5 gives six keys, listview_0 to
// listview_5. A last below first adds nothing.
void addNumbered(std::vector<TextKey> &keys, const char *section, const char *stem, int first, int last)
{
    for (int i = first; i <= last; ++i)
        keys.push_back({QLatin1String(section), QLatin1String(stem) + QString::number(i)});
}

} // namespace

std::vector<TextKey> deviceTextKeys()
{
    std::vector<TextKey> keys;
    add(keys, "Form_Download",
        {"Form_Download", "GBox_explain", "Lab_explain", "CkBox_ckall", "listviewSn_4", "Lab_recordlist",
         "Lab_userlist", "Lab_idlist", "lblHint", "BitBtn_time", "BitBtn_deldev", "BitBtn_file", "BitBtn_quit",
         "lblDelDev", "lblDelOk", "lblDataExist", "lblPanel_ts1", "lblPanel_ts10", "lblPanel_ts2", "lblPanel_ts3",
         "lblFailWrite", "lblTimeSet", "lblNoData"});
    addNumbered(keys, "Form_Download", "listview_", 0, 5);
    addNumbered(keys, "Form_Download", "listviewSpo2_", 0, 6);
    addNumbered(keys, "Form_Download", "listviewTemp_", 0, 5);
    addNumbered(keys, "Form_Download", "listview2_", 0, 4);
    addNumbered(keys, "Form_Download", "listviewId_", 0, 4);
    // Nine keys, DBGrid_Pati0 to DBGrid_Pati8: the stem has no underscore, and the number follows
    // it directly.
    addNumbered(keys, "Form_Download", "DBGrid_Pati", 0, 8);
    add(keys, "Var_def",
        {"N_Select", "N_Unselect", "listvHint", "str_sec", "fileErr", "sysWarn", "sysInfo", "comErr", "noData",
         "selUser", "lblSelId", "selData"});
    add(keys, "Form_recAll", {"SBtn_Start", "SBtn_Stop", "SBtn_Tavrosk"});
    add(keys, "Form_devset", {"Form_devset", "GroupBox_date", "Lab_date", "Lab_time", "button2", "button1", "bitbtn2"});

    add(keys, "Form_Select",
        {"Form_Select", "Label3", "Label4", "CBox_auto", "Button1", "Button2", "lblInfo", "btnTest", "btnSelect",
         "lblTestCnt", "lblConnCnt"});
    addNumbered(keys, "Form_Select", "DBGrid_com", 0, 4);

    add(keys, "Form_Hid",
        {"Title", "SBtn_Search", "SBtn_DelRec", "GBox_UserId", "GBox_Time", "GBox_Light", "SBtn_Set", "SBtn_Get",
         "chkSndWarn", "lblNote", "lblSearch", "lblInfo"});
    add(keys, "Form_Main", {"Btn_download"});
    add(keys, "Form_sysset", {"btn_default"});
    add(keys, "Form_AlertSet", {"gboxOverLimit", "gboxSpo2", "gboxPr", "lblPrLow", "lblPrHigh"});
    add(keys, "Form_RealWaveN", {"lblIdname", "lblVerS", "lblVerH"});
    return keys;
}

} // namespace tl::core
