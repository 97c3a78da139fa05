/*
 * Turns language files into window texts. Constant tables pair a section and key with a target and
 * a kind of text; a plan is built from a table and an opened language file, extended where a
 * window needs computed titles, lists or widths, and then applied to the sink in one call. The
 * Load functions share openLanguageFile and leave the sink untouched when it yields nothing.
 * coreTextKeys gathers the keys for the same windows, so a key read by name outside the tables
 * needs its own entry there.
 */
#include "core/texts/coreloaders.h"

#include "core/settings/globals.h"

namespace tl::core {
namespace {

using T = TextTarget;

// The program title and the two version labels are absent because aboutTextPlan fills them from
// its arguments, not from the language file.
constexpr TextBinding kAbout[] = {
    {"Form_About", "Form_About", "Form_About"},   {"Form_About", "Lbl_void", "Lbl_void"},
    {"Form_About", "Lab_Warning", "Lab_Warning"}, {"Form_About", "lblVerH1", "lblVerH1"},
    {"Form_About", "lblVerH2", "lblVerH2"},       {"Form_About", "Button1", "Button1"},
};

// The key and the target are separate names and may differ in case, as with label4 and Label4.
// Tab_Resp is used twice, for the tab and for the label lblResp.
constexpr TextBinding kEventset[] = {
    {"Form_Eventset", "Form_Eventset", "Form_eventset"},
    {"Form_Eventset", "label4", "Label4"},
    {"Form_Eventset", "label5", "Label5"},
    {"Form_Eventset", "label2", "Label2"},
    {"Form_Eventset", "label3", "Label3"},
    {"Form_Eventset", "Label8", "Label8"},
    {"Form_Eventset", "Label9", "Label9"},
    {"Form_Eventset", "Label10", "Label10"},
    {"Form_Eventset", "Label11", "Label11"},
    {"Form_Eventset", "btn_ok", "Btn_ok", T::CaptionAndHint},
    {"Form_Eventset", "Btn_cancel", "Btn_cancel", T::CaptionAndHint},
    {"Form_Eventset", "Btn_default", "Btn_default", T::CaptionAndHint},
    {"Form_Eventset", "Tab_SE", "Tab_SE"},
    {"Form_Eventset", "Tab_PE", "Tab_PE"},
    {"Form_Eventset", "Tab_Spo2Sta", "Tab_Spo2Sta"},
    {"Form_Eventset", "Tab_Resp", "Tab_Resp"},
    {"Form_Eventset", "Tab_Resp", "lblResp"},
    {"Form_Eventset", "lblRespD", "lblRespD"},
    {"Form_Eventset", "lblApnea", "lblApnea"},
    {"Form_Eventset", "lblHypopnea", "lblHypopnea"},
    {"Form_Eventset", "lblSnore", "lblSnore"},
};

// The unit labels take two rows each, as caption and hint come from different keys. The alarm page
// reads its own section, Form_AlertSet, where lblPrLow captions both the SpO2 and the pulse rate
// lower limit.
constexpr TextBinding kSysset[] = {
    {"Form_sysset", "Form_sysset", "Form_sysset"},
    {"Form_sysset", "TabSheet1", "TabSheet1"},
    {"Form_sysset", "TabSheet2", "TabSheet2"},
    {"Form_sysset", "Tab_lan", "Tab_lan"},
    {"Form_sysset", "Label_height", "Label_height"},
    {"Form_sysset", "Label_weight", "Label_weight"},
    {"Form_sysset", "Label_spo2", "Label_spo2"},
    {"Form_sysset", "Label_pr", "Label_pr"},
    {"Form_sysset", "Label_trend", "Label_trend"},
    {"Form_sysset", "Label_report", "Label_report"},
    {"Form_sysset", "Btn_cancel", "Btn_cancel", T::CaptionAndHint},
    {"Form_sysset", "Btn_default", "Btn_default", T::CaptionAndHint},
    {"Form_sysset", "btn_ok", "Btn_ok", T::CaptionAndHint},
    {"Form_sysset", "Label_hospital", "Label_hospital"},
    {"Form_sysset", "Label_hospaddr", "Label_hospaddr"},
    {"Form_sysset", "Label_hosptel", "Label_hosptel"},
    {"Form_sysset", "Label_hospfax", "Label_hospfax"},
    {"Form_sysset", "GroupBox_Unit", "GroupBox_Unit"},
    {"Form_sysset", "gBox_Temp", "gBox_Temp"},
    {"Form_sysset", "GroupBox1", "GroupBox1"},
    {"Form_sysset", "lblLenUnit1", "lblLenUnit1"},
    {"Form_sysset", "lblLenUnit2", "lblLenUnit2"},
    {"Form_sysset", "lblWeiUnit1", "lblWeiUnit1"},
    {"Form_sysset", "lblWeiUnit2", "lblWeiUnit2"},
    {"Form_sysset", "lblLenUnit1_hint", "lblLenUnit1", T::Hint},
    {"Form_sysset", "lblLenUnit2_hint", "lblLenUnit2", T::Hint},
    {"Form_sysset", "lblWeiUnit1_hint", "lblWeiUnit1", T::Hint},
    {"Form_sysset", "lblWeiUnit2_hint", "lblWeiUnit2", T::Hint},
    {"Form_AlertSet", "Title", "Tab_Alert"},
    {"Form_AlertSet", "gboxOverLimit0", "gboxOverLimit"},
    {"Form_AlertSet", "gboxSpo2", "gboxSpo2"},
    {"Form_AlertSet", "gboxPr", "gboxPr"},
    {"Form_AlertSet", "lblPrLow", "lblSpo2Low"},
    {"Form_AlertSet", "lblPrLow", "lblPrLow"},
    {"Form_AlertSet", "lblPrHigh", "lblPrHigh"},
    {"Form_AlertSet", "chkSndWarn0", "chkSndWarn"},
    {"Form_AlertSet", "chkSndPulse", "chkSndPulse"},
};

// The grid titles come from Form_Review, where the key is DBGrid1 followed by the column number:
// DBGrid110 is column 10 and DBGrid111 is column 11. patientTextPlan later reads the planned
// titles of columns 0, 1 and 4 to 7, so moving a column here means changing the indexes there too.
constexpr TextBinding kPatient[] = {
    {"Form_Patient", "Form_Patient", "Form_Patient"},
    {"Form_Patient", "SText_CHNO", "lblID"},
    {"Form_Patient", "lblName", "lblName"},
    {"Form_Patient", "SText_sex", "lblSex"},
    {"Form_Patient", "Stext_birthday", "lblBirth"},
    {"Form_Patient", "SText_height", "lblHeight"},
    {"Form_Patient", "SText_weight", "lblWeight"},
    {"Form_Patient", "SText_telephone", "lblTel"},
    {"Form_Patient", "SText_address", "lblAddress"},
    {"Form_Patient", "SText_Erethism", "lblErethism"},
    {"Form_Patient", "SText_diagnoses", "lblDiag"},
    {"Form_Patient", "lblField", "lblField"},
    {"Form_Patient", "lblPatiCnt", "lblPatiCnt"},
    {"Form_Patient", "btnSearch", "SBtnSearch"},
    {"Form_Patient", "btnList", "SBtnList", T::CaptionAndHint},
    {"Form_Patient", "btnExport", "SBtnExport", T::CaptionAndHint},
    {"Form_Patient", "Button_add", "SBtnAdd", T::CaptionAndHint},
    {"Form_Patient", "Button_del", "SBtnDel", T::CaptionAndHint},
    {"Form_Patient", "Button_OK", "SBtnOk", T::CaptionAndHint},
    {"Form_Patient", "Button_exit", "SBtnExit", T::CaptionAndHint},
    {"Form_Patient", "Panel_Record", "Panel_Record"},
    {"var_def", "dblClickClose", "DBGrid_pati", T::Hint},
    {"Form_Review", "DBGrid10", "DBGrid_pati", T::ColumnTitle, 0},
    {"Form_Review", "DBGrid11", "DBGrid_pati", T::ColumnTitle, 1},
    {"Form_Review", "DBGrid12", "DBGrid_pati", T::ColumnTitle, 2},
    {"Form_Review", "DBGrid13", "DBGrid_pati", T::ColumnTitle, 3},
    {"Form_Review", "DBGrid14", "DBGrid_pati", T::ColumnTitle, 4},
    {"Form_Review", "DBGrid15", "DBGrid_pati", T::ColumnTitle, 5},
    {"Form_Review", "DBGrid16", "DBGrid_pati", T::ColumnTitle, 6},
    {"Form_Review", "DBGrid17", "DBGrid_pati", T::ColumnTitle, 7},
    {"Form_Review", "DBGrid18", "DBGrid_pati", T::ColumnTitle, 8},
    {"Form_Review", "DBGrid19", "DBGrid_pati", T::ColumnTitle, 9},
    {"Form_Review", "DBGrid110", "DBGrid_pati", T::ColumnTitle, 10},
    {"Form_Review", "DBGrid111", "DBGrid_pati", T::ColumnTitle, 11},
    {"Form_Review", "Tab_Spo2Rec", "DBGrid_InfoAll", T::ColumnTitle, 1},
    {"Form_Review", "Tab_Spo2Dot", "DBGrid_InfoAll", T::ColumnTitle, 2},
    {"Form_Review", "Tab_Temp", "DBGrid_InfoAll", T::ColumnTitle, 3},
    {"Form_Review", "Tab_Snore", "DBGrid_InfoAll", T::ColumnTitle, 4},
};

// Design widths of the register's grid columns.
constexpr int kPatiBase[12] = {125, 250, 65, 90, 75, 75, 75, 75, 89, 73, 73, 73};
// The leading 0 keeps the array index equal to the column number; the width loop starts at 1 and
// does not read it.
constexpr int kInfoAllBase[5] = {0, 110, 150, 150, 80}; // column 0 (IndexNo) is hidden

} // namespace

// The code page is derived from LanguageIndex, so the index has to fit the file that
// languageFilePath names. The English file is passed as the fallback. An empty result makes the
// Load functions return false.
std::optional<LanguageFile> openLanguageFile(const AppGlobals &g)
{
    return LanguageFile::loadWithFallback(g.languageFilePath(), legacyCodePage(g.LanguageIndex),
                                          g.englishLanguageFilePath());
}

// These spans view constant tables with static lifetime, so callers may keep them.
std::span<const TextBinding> aboutBindings() { return kAbout; }
std::span<const TextBinding> eventsetBindings() { return kEventset; }
std::span<const TextBinding> syssetBindings() { return kSysset; }
std::span<const TextBinding> patientBindings() { return kPatient; }

// Keeps what stands before the first dot: 3.2.1 gives V3. Without a dot the number is dropped
// entirely and just V remains.
QString majorVersionText(const QString &appVersion)
{
    const int dot = appVersion.indexOf(QLatin1Char('.'));
    return QStringLiteral("V") + (dot < 0 ? QString() : appVersion.left(dot));
}

// For version 3.2.1, lblVersion2 shows V3.2.1 and lblVersion1 shows V3.
TextPlan aboutTextPlan(const LanguageFile &file, const QString &mainTitle, const QString &appVersion)
{
    TextPlan plan = planBindings(file, kAbout);
    plan.push_back(TextOp::caption(QStringLiteral("lblTitle"), mainTitle));
    plan.push_back(TextOp::caption(QStringLiteral("lblVersion2"), QStringLiteral("V") + appVersion));
    plan.push_back(TextOp::caption(QStringLiteral("lblVersion1"), majorVersionText(appVersion)));
    return plan;
}

// The order of the steps matters. The table must be planned first, because the unit suffixes and
// the search box are made from column titles already in the plan.
TextPlan patientTextPlan(const LanguageFile &file, const PatientTextContext &c)
{
    const QString pati = QStringLiteral("DBGrid_pati");
    const QString infoAll = QStringLiteral("DBGrid_InfoAll");
    TextPlan plan = planBindings(file, kPatient);

    // Item positions follow the indexes of sexNames, which must hold at least three entries.
    plan.push_back(TextOp::itemList(QStringLiteral("cboSex"), {c.sexNames[0], c.sexNames[1], c.sexNames[2]}, -1));

    // Columns 4 and 5 get the length unit, 6 and 7 the weight unit, so a title Height with the
    // unit cm becomes Height(cm). The new title is appended after the bound one rather than
    // replacing it in the plan.
    for (int col = 4; col <= 7; ++col) {
        const QString unit = col <= 5 ? c.lengthUnit : c.weightUnit;
        plan.push_back(TextOp::columnTitle(
            pati, col, plannedColumnTitle(plan, pati, col) + QLatin1Char('(') + unit + QLatin1Char(')')));
    }

    // The items are in reverse column order: item 0 names column 1 and item 1 names column 0.
    // Neither column is touched by the unit loop, so the names carry no suffix.
    plan.push_back(TextOp::itemList(QStringLiteral("CBox_qry"),
                                    {plannedColumnTitle(plan, pati, 1), plannedColumnTitle(plan, pati, 0)}, 0));

    // This grid truncates while DBGrid_InfoAll below rounds: a scaled width of 157.5 gives 157
    // here and 158 there. Keep the two modes apart when merging the loops.
    for (int col = 0; col < 12; ++col)
        plan.push_back(TextOp::columnWidth(
            pati, col,
            scaleColumn(kPatiBase[col], c.referenceWidth, kPatientReferenceDesignWidth, ColumnRounding::Truncate)));
    for (int col = 1; col <= 4; ++col)
        plan.push_back(TextOp::columnWidth(
            infoAll, col,
            scaleColumn(kInfoAllBase[col], c.referenceWidth, kPatientReferenceDesignWidth, ColumnRounding::Round)));
    return plan;
}

// MainTitle and AppVersion must be set in the globals before this runs, since they are copied into
// the plan as they stand.
bool LoadAboutTexts(const AppGlobals &g, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(aboutTextPlan(*file, g.MainTitle, g.AppVersion), sink);
    return true;
}

bool LoadEventsetTexts(const AppGlobals &g, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(planBindings(*file, kEventset), sink);
    return true;
}

// Takes the globals as non-const because it also refreshes para.paraunit from the language file.
// When no file opens, the previous value of paraunit stays.
bool LoadSyssetTexts(AppGlobals &g, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(planBindings(*file, kSysset), sink);
    // A missing key gives false. The texts are applied before this, so a sink that looks at
    // paraunit meanwhile still sees the old value.
    g.para.paraunit = file->boolean(kParaSection, QStringLiteral("paraunit"), false);
    return true;
}

// Returns one name per entry of kChartColours in the same order, even when no language file opens,
// so a position in the list identifies the same colour in every language.
QStringList chartColourNames(const AppGlobals &g)
{
    const auto file = openLanguageFile(g);
    QStringList names;
    for (const char *colour : kChartColours) {
        const QString english = QLatin1String(colour);
        // The key is col plus the English name, so an entry spelled Red would be looked up as
        // colRed.
        const QString named =
            file ? file->text(QStringLiteral("Form_sysset"), QStringLiteral("col") + english) : QString();
        // An empty translation counts as missing and falls back to the English name, so no entry
        // goes blank.
        names << (named.isEmpty() ? english : named);
    }
    return names;
}

// The sex names and units come from g.texts, not from the file opened here, so the globals must
// already hold the current language's texts or the window would mix two languages.
bool LoadPatientTexts(const AppGlobals &g, ITextSink &sink, int referenceWidth)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    PatientTextContext context;
    context.sexNames = g.texts.SexNames;
    context.lengthUnit = g.texts.LengthUnitText;
    context.weightUnit = g.texts.WeightUnitText;
    context.referenceWidth = referenceWidth;
    applyTexts(patientTextPlan(*file, context), sink);
    return true;
}

// Gathers table keys and keys read by name. A new row in one of the four tables is picked up
// without a change here.
std::vector<TextKey> coreTextKeys()
{
    std::vector<TextKey> keys;
    auto add = [&](const char *section, const QString &key) {
        TextKey k{QLatin1String(section), key};
        // Skips a key already in the list, so the first occurrence sets its position.
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            keys.push_back(k);
    };
    // InitLanguage.
    add("Form_Main", QStringLiteral("Form_Main"));
// Expands to one add call per entry of TL_LANGUAGE_TEXTS; the member and the default are ignored.
// QStringLiteral requires the key to be a string literal.
#define TL_ADD_TEXT_KEY(member, section, key, dflt) add(section, QStringLiteral(key));
    TL_LANGUAGE_TEXTS(TL_ADD_TEXT_KEY)
#undef TL_ADD_TEXT_KEY
    for (const char *k : {"SexM",     "SexF",     "Mode_All0", "Mode_All1",    "Mode_All2", "bodySta0", "bodySta1",
                          "bodySta2", "bodySta3", "lblSE1",    "lblSE2",       "lblSE3",    "lblPE1",   "lblPE2",
                          "lblPE3",   "lblSAS1",  "lblSAS2",   "lblSAS3",      "spo2_880",  "spo2_881", "spo2_8e0",
                          "spo2_8e1", "spo2_8t0", "spo2_8t1",  "dblClickClose"})
        add("Var_def", QLatin1String(k));
    for (const char *k : {"paraunit", "FormatDate", "FormatDateI", "unit_tempC"})
        add("parameter", QLatin1String(k));
    // LoadMainFormTexts.
    for (const char *k : {"Btn_update", "Btn_manual", "Btn_usbdrv", "Btn_about", "Btn_user", "Btn_download", "Btn_Wifi",
                          "TBtn_BT", "Btn_review", "Btn_eventset", "Btn_sysset", "Btn_help", "Btn_quit"})
        add("Form_Main", QLatin1String(k));
    addBindingKeys(kAbout, keys);
    addBindingKeys(kEventset, keys);
    addBindingKeys(kSysset, keys);
    addBindingKeys(kPatient, keys);
    add("Form_Patient", QStringLiteral("patiGone"));    // the register's message for a vanished row
    add("Form_Patient", QStringLiteral("unsavedAsk"));  // the register's question before typing is lost
    add("Form_Patient", QStringLiteral("dateLetters")); // the letters of the form a birth date is typed in
    // Must build the key the same way as chartColourNames, or the list would name keys that
    // function does not read.
    for (const char *colour : kChartColours)
        add("Form_sysset", QStringLiteral("col") + QLatin1String(colour));
    return keys;
}

} // namespace tl::core
