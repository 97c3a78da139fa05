/*
 * Turns language-file entries into the text plans of the live-monitoring windows. Constant tables
 * pair a section and key with a control and the property to fill; planBindings makes operations
 * from a table, and the plan functions append the texts that are composed, fixed or borrowed from
 * the globals. The two Load functions open the language file, build a plan and apply it to the
 * sink, touching nothing when there is no file. The multi-bed plan is only returned, for its
 * caller to apply. liveTextKeys walks the same tables, so tests can check language files against
 * what is read here.
 */
#include "core/texts/livetexts.h"

#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"

#include <algorithm>

namespace tl::core {
namespace {

using T = TextTarget;

// Each row gives section, key, control and, where it is not the caption, the target. Key and
// control names often differ: one lblPrLow text serves four limit labels, and lblBackground also
// supplies the hint of ColorBox1. When renaming a control change only the third field, as the
// second must keep matching the language files.
constexpr TextBinding kRealWaveN[] = {
    {"Form_RealWaveN", "Title", "Form_RealWaveN"},
    {"Form_RealWaveN", "Label1", "lblName"},
    {"Form_RealWaveN", "Label2", "lblCaseID"},
    {"Form_RealWaveN", "Lab_scale", "Lab_scale"},
    {"Form_RealWaveN", "chkFillColor", "chkFillColor", T::CaptionAndHint},
    {"Form_RealWaveN", "lblPort", "lblPort"},
    {"Form_RealWaveN", "lblProbe", "lblProbe"},
    {"Form_RealWaveN", "lblCheckProbe", "lblCheckProbe"},
    {"Form_RealWaveN", "lblStartAt", "lblStartAt"},
    {"Form_RealWaveN", "chkDefault", "chkDefault"},
    {"Form_RealWaveN", "lblBackground", "lblBackground", T::CaptionAndHint},
    {"Form_RealWaveN", "lblBackground", "ColorBox1", T::Hint},
    {"Form_RealWaveN", "lblForeground", "lblForeground", T::CaptionAndHint},
    {"Form_RealWaveN", "lblForeground", "ColorBox2", T::Hint},
    {"Form_RealWaveN", "lblIDname", "lblIDname"},
    {"Form_RealWaveN", "lblVerS", "lblVerS"},
    {"Form_RealWaveN", "lblVerH", "lblVerH"},
    {"Form_RealWaveN", "lblBatteryN", "lblBatteryN"},
    {"Form_RealWaveN", "lblUID", "lblUID"},
    {"Form_RealWaveN", "lblUserId", "lblUserId"},
    {"Form_RealWaveN", "lblMode", "lblMode"},
    {"Form_RealWaveN", "lblTemp", "lblTemp"},
    {"Form_RealWaveN", "lblTemp0", "lblTemp2"},
    {"Form_RealWaveN", "SBtn_AlertSet", "SBtn_AlertSet", T::Hint},
    {"Form_RealWaveN", "lblTempLow", "lblTempLow"},
    {"Form_RealWaveN", "lblTempHigh", "lblTempHigh"},
    {"Form_RealWaveN", "lblUnitHint", "lblTempUnit", T::Hint},
    {"Form_AlertSet", "lblPrLow", "lblSpo2Low"},
    {"Form_AlertSet", "lblPrLow", "lblPrLow"},
    {"Form_AlertSet", "lblPrLow", "lblSpo2Low2"},
    {"Form_AlertSet", "lblPrLow", "lblPrLow2"},
    {"Form_AlertSet", "lblPrHigh", "lblPrHigh"},
    {"Form_AlertSet", "lblPrHigh", "lblPrHigh2"},
    {"Form_RealWaveN", "lblSpo22", "lblSpo22"},
    {"Form_RealWaveN", "lblPr2", "lblPr2"},
    {"Form_RealWaveN", "lblPr2_hint", "lblPr2", T::Hint},
    {"Form_RealWaveN", "lblSpo2", "lblSpo2"},
    {"Form_RealWaveN", "lblPr", "lblPr"},
    {"Form_RealWaveN", "lblPr_hint", "lblPr", T::Hint},
    {"Form_RealWaveN", "lblRR", "lblRR"},
    {"Form_RealWaveN", "lblRR_Hint", "lblRR", T::Hint},
    {"Form_AlertSet", "gboxOverLimit", "gboxOverLimit"},
    {"Form_AlertSet", "gboxSpo2", "gboxSpo2"},
    {"Form_AlertSet", "gboxPr", "gboxPr"},
    {"Form_AlertSet", "chkSndWarn", "chkSndWarn"},
    {"Form_AlertSet", "chkSndPulse", "chkSndPulse"},
    {"Form_AlertSet", "chkProbeOff", "chkProbeOff"},
    {"Form_AlertSet", "GBoxAlert", "GBoxAlert"},
    {"Form_RealWaveN", "lblFlow", "lblFlow"},
    {"Form_RealWaveN", "lblSnore", "lblSnore"},
    {"Form_RealWaveN", "BitBtn_sndStop", "BitBtn_sndStop", T::CaptionAndHint},
    {"Form_RealWaveN", "BitBtn_sndStart", "BitBtn_sndStart", T::CaptionAndHint},
};

// These rows need no composed texts, so LoadBTshowTexts applies them without a plan function of
// its own.
constexpr TextBinding kBTshow[] = {
    {"Form_BTshow", "Title", "Form_BTshow"},
    {"Form_BTshow", "lblStartAt", "lblStartAt"},
    {"Form_BTshow", "BitBtn_quit", "BitBtn_quit", T::CaptionAndHint},
    {"Form_BTshow", "Label1", "Label1"},
    {"Form_BTshow", "Label2", "Label2"},
};

// The monitor window and its seven bed frames (each frame gets the same
// texts). Texts that are built from others follow in recAllTextPlan.
constexpr TextBinding kRecAll[] = {
    {"Form_RealWaveN", "Title", "Form_recAll"},
    {"Form_RealWaveN", "Label1", "lblName"},
    {"Form_RealWaveN", "Label1", "lblNameV", T::Hint},
    {"Form_RealWaveN", "Label2", "lblCaseID"},
    {"Form_RealWaveN", "Label2", "lblCaseIdV", T::Hint},
    {"Form_RealWaveN", "Lab_scale", "Lab_scale"},
    {"Form_RealWaveN", "Lab_scale", "Cbox_Time", T::Hint},
    {"Form_RealWaveN", "FillColorS", "chkFillColor"},
    {"Form_RealWaveN", "chkFillColor", "chkFillColor", T::Hint},
    {"Form_RealWaveN", "lblProbe", "lblProbe", T::CaptionAndHint},
    {"Form_RealWaveN", "lblCheckProbe", "lblCheckProbe", T::CaptionAndHint},
    {"Form_RealWaveN", "lblStartAt", "lblStartAt"},
    {"Form_RealWaveN", "chkDefault", "chkDefault", T::CaptionAndHint},
    {"Form_RealWaveN", "lblBackground", "ColorBoxBack", T::Hint},
    {"Form_RealWaveN", "lblForeground", "ColorBoxFore", T::Hint},
    {"Form_RealWaveN", "lblBatteryN", "lblBatteryN"},
    {"Form_RealWaveN", "lblUserId", "lblUserId"},
    {"Form_RealWaveN", "lblRR", "lblRR"},
    {"Form_RealWaveN", "lblMode", "lblMode"},
    {"Form_RealWaveN", "lblTemp", "lblTemp"},
    {"Form_RealWaveN", "lblFlow", "lblFlow"},
    {"Form_RealWaveN", "lblSnore", "lblSnore"},
    {"Form_RealWaveN", "lblRR_hint", "lblRR", T::Hint},
    {"Form_RealWaveN", "lblTemp0", "lblTemp2"},
    {"Form_RealWaveN", "SBtn_AlertSet", "SBtn_AlertSet", T::Hint},
    {"Form_RealWaveN", "lblTempLow", "lblTempLow"},
    {"Form_RealWaveN", "lblTempHigh", "lblTempHigh"},
    {"Form_RealWaveN", "lblUnitHint", "lblTempUnit", T::Hint},
    {"Form_AlertSet", "lblPrLow", "lblSpo2Low"},
    {"Form_AlertSet", "lblPrLow", "lblPrLow"},
    {"Form_AlertSet", "lblPrHigh", "lblPrHigh"},
    {"Form_RealWaveN", "lblSpo22", "lblSpo22"},
    {"Form_RealWaveN", "lblPr2", "lblPr2"},
    {"Form_RealWaveN", "lblSpo2", "lblSpo2"},
    {"Form_RealWaveN", "lblPr", "lblPr"},
    {"Form_RealWaveN", "lblPr_hint", "lblPr", T::Hint},
    {"Form_recAll", "SBtn_Start", "SBtn_Start", T::Hint},
    {"Form_recAll", "SBtn_Stop", "SBtn_Stop", T::Hint},
    {"Form_recAll", "SBtn_List", "SBtn_List", T::Hint},
    {"Form_recAll", "SBtn_List", "Panel_UID", T::Hint},
    {"Form_recAll", "SBtn_List", "Panel_UID0", T::Hint},
    {"Form_recAll", "SBtn_List", "lblIndex", T::Hint},
    {"Form_recAll", "SBtn_Tavrosk", "SBtn_Tavrosk", T::Hint},
    {"Form_recAll", "SBtn_BTclose", "SBtn_BTclose", T::Hint},
    {"Form_recAll", "SBtn_DevScan", "SBtn_DevScan", T::CaptionAndHint},
    {"Form_recAll", "SBtn_AddrSel", "SBtn_AddrSel", T::CaptionAndHint},
    {"Form_recAll", "SBtn_InfoClose", "SBtn_InfoClose", T::CaptionAndHint},
    {"Form_recAll", "SBtn_addrLock", "SBtn_AddrLock", T::Hint},
    {"Form_recAll", "SBtn_addrUnlock", "SBtn_AddrUnlock", T::Hint},
    {"Form_recAll", "DevInfoHint", "GBox_pi", T::Hint},
    {"Form_recAll", "DevInfoHint", "SBtn_Search", T::Hint},
    {"Form_recAll", "DevInfoHint", "lblState", T::Hint},
    {"Form_recAll", "DevInfoHint", "lblStartCnt", T::Hint},
    {"Form_recAll", "lblConnect", "lblConnect"},
    {"Form_recAll", "lblScan", "lblScan"},
    {"Form_recAll", "lblNoRecord", "lblNoRecord"},
    {"Form_recAll", "lblWorkerLost", "lblWorkerLost"},
    {"Form_recAll", "lblWorkerGaveUp", "lblWorkerGaveUp"},
    {"Form_BTConn", "lblTimeOut", "lblTimeOut"},
    {"Form_recAll", "DBGrid_LsBT0", "DBGrid_LsBT", T::ColumnTitle, 0},
    {"Form_recAll", "DBGrid_LsBT1", "DBGrid_LsBT", T::ColumnTitle, 1},
    {"Form_recAll", "DBGrid_LsBT2", "DBGrid_LsBT", T::ColumnTitle, 2},
    {"Form_recAll", "DBGrid_LsBT3", "DBGrid_LsBT", T::ColumnTitle, 3},
    {"Form_recAll", "DBGrid_LsBT4", "DBGrid_LsBT", T::ColumnTitle, 4},
    {"Form_recAll", "lblSummary", "lblSummary"},
    {"Form_recAll", "SBtn_PrtNote", "SBtn_PrtNote", T::CaptionAndHint},
};

// The printed note's two texts; their section comes with the note print.
constexpr TextBinding kRecAllPrint[] = {
    {"Form_PrtNote", "lblDoctor", "lblDoctor"},
    {"Form_PrtNote", "lblSummary", "lblSummaryPrt"},
};

} // namespace

// The span views a constant table with static storage, so callers may keep it for the whole run.
// It covers the plain rows only; the composed texts, column widths and optional print captions
// exist only in the plan from recAllTextPlan.
std::span<const TextBinding> recAllBindings() { return kRecAll; }

// Builds the plan without touching a window, so the same result can be applied to several sinks.
// noteButtonWidth affects nothing but the three column widths.
TextPlan recAllTextPlan(const LanguageFile &file, int noteButtonWidth)
{
    // The table comes first and the special cases are appended. Operations are applied in order,
    // so a later one would win if both set the same property of a control.
    TextPlan plan = planBindings(file, kRecAll);
    const QString own = QStringLiteral("Form_RealWaveN");
    // The status text borrows the quit caption of another section: "Close" becomes "Close ...". If
    // that key is missing, only the blank and the dots remain.
    plan.push_back(
        TextOp::caption(QStringLiteral("lblStatus"),
                        file.text(QStringLiteral("Form_Bat"), QStringLiteral("Sbtn_quit")) + QStringLiteral(" ...")));
    // These three labels are the same in all languages, so they are not looked up and have no key
    // to report in liveTextKeys.
    for (const auto &[object, text] :
         {std::pair{"lblVerS", "SW:"}, std::pair{"lblVerH", "HW:"}, std::pair{"lblUID", "UID:"}})
        plan.push_back(TextOp::caption(QLatin1String(object), QLatin1String(text)));
    // "Body" and "Unit" give the hint "Body  Unit", joined by two blanks. Both keys also serve
    // alone in the table, as the caption of lblTemp2 and the hint of lblTempUnit, so a changed
    // translation shows in both places.
    plan.push_back(TextOp::hint(QStringLiteral("lblTemp"), file.text(own, QStringLiteral("lblTemp0"))
                                                               + QStringLiteral("  ")
                                                               + file.text(own, QStringLiteral("lblUnitHint"))));
    // The lock buttons show pictures only.
    plan.push_back(TextOp::caption(QStringLiteral("SBtn_AddrLock"), QString()));
    // The table gives both lock buttons a hint only, so the empty captions do not overwrite a
    // translated text.
    plan.push_back(TextOp::caption(QStringLiteral("SBtn_AddrUnlock"), QString()));
    // The device list's first three columns follow the note button's width.
    int column = 0;
    // The bases hold for a button 90 wide, where they stay unchanged. At 120 they grow by a third:
    // 85 becomes 113, 100 becomes 133 and 110 becomes 147. The counter advances once per base, so
    // the widths go to columns 0, 1 and 2.
    for (int base : {85, 100, 110})
        plan.push_back(TextOp::columnWidth(QStringLiteral("DBGrid_LsBT"), column++,
                                           scaleColumn(base, noteButtonWidth, 90, ColumnRounding::Round)));
    // Kept only when the language file has them.
    for (const TextBinding &b : kRecAllPrint) {
        // planBindings would plan an empty caption for a missing key and so wipe the control's own
        // text; looking the rows up here lets them be skipped. This loop plans captions only and
        // ignores a row's target.
        const QString text = file.text(QLatin1String(b.section), QLatin1String(b.key));
        if (!text.isEmpty())
            plan.push_back(TextOp::caption(QLatin1String(b.object), text));
    }
    return plan;
}

// Like the plan's starting point, this holds the table rows alone, without the composed
// temperature hint or the button words.
std::span<const TextBinding> realWaveNBindings() { return kRealWaveN; }
std::span<const TextBinding> btShowBindings() { return kBTshow; }

// Returns false, with the sink untouched, when no language file could be opened; the controls then
// keep the texts they had.
bool LoadBTshowTexts(const AppGlobals &g, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(planBindings(*file, kBTshow), sink);
    return true;
}

// Takes the button words through the context instead of reading the globals, so the plan depends
// only on its arguments and can be tested without an AppGlobals.
TextPlan realWaveNTextPlan(const LanguageFile &file, const RealWaveNTextContext &context)
{
    TextPlan plan = planBindings(file, kRealWaveN);
    const QString own = QStringLiteral("Form_RealWaveN");
    // Appended separately because a table row can carry only one key, and this hint joins two. The
    // table sets only the caption of lblTemp, so the two do not collide.
    plan.push_back(TextOp::hint(QStringLiteral("lblTemp"), file.text(own, QStringLiteral("lblTemp0"))
                                                               + QStringLiteral("  ")
                                                               + file.text(own, QStringLiteral("lblUnitHint"))));
    // The same word goes to caption and hint of each button, as CaptionAndHint would do for a
    // table row; a row cannot be used because the words do not come from this file's sections.
    for (const auto &[object, word] : {std::pair{QStringLiteral("sBtn_Ok"), context.okWord},
                                       std::pair{QStringLiteral("sBtn_Cancel"), context.cancelWord}}) {
        plan.push_back(TextOp::caption(object, word));
        plan.push_back(TextOp::hint(object, word));
    }
    return plan;
}

bool LoadRealWaveNTexts(const AppGlobals &g, ITextSink &sink)
{
    // The file is needed only while the plan is built: the loader opens it, plans, applies and
    // lets it go on return.
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    // The context is filled by position, so the Ok word must stay its first member and the Cancel
    // word its second.
    applyTexts(realWaveNTextPlan(*file, {g.texts.stOk, g.texts.stCancel}), sink);
    return true;
}

// Collects the keys from the tables themselves, so a new row is covered without further work. The
// optional print captions are left out here; notePrintTextKeys reports the same two keys.
std::vector<TextKey> liveTextKeys()
{
    std::vector<TextKey> keys;
    // The tables share many keys, and addBindingKeys drops those already in the list, also across
    // calls.
    addBindingKeys(kRealWaveN, keys);
    addBindingKeys(kBTshow, keys);
    addBindingKeys(kRecAll, keys);
    // recAllTextPlan reads this key directly, outside the tables, so it has to be added by hand;
    // another direct lookup of a key that no row holds needs the same. No table here uses
    // Form_Bat, so the entry stays unique although push_back does not check.
    keys.push_back({QStringLiteral("Form_Bat"), QStringLiteral("Sbtn_quit")});
    return keys;
}

} // namespace tl::core
