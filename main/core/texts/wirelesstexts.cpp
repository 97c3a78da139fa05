/*
 * Ties language file keys to the controls of two windows and turns each table into a plan: the
 * texts in table order, then the scaled column widths of one grid. The load functions open the
 * language file, build the plan and write it to a sink. The same tables supply the list of keys
 * for the completeness check.
 */
#include "core/texts/wirelesstexts.h"

#include "core/texts/coreloaders.h"

namespace tl::core {
namespace {

using T = TextTarget;

// The grid's hint is borrowed from Form_Download; the other rows read Form_BTPati. The title goes
// to the object named like the window.
constexpr TextBinding kBtPati[] = {
    {"Form_BTPati", "Title", "Form_BTPati"},
    {"Form_BTPati", "DBGrid_Pati0", "DBGrid_Pati", T::ColumnTitle, 0},
    {"Form_BTPati", "DBGrid_Pati1", "DBGrid_Pati", T::ColumnTitle, 1},
    {"Form_BTPati", "DBGrid_Pati2", "DBGrid_Pati", T::ColumnTitle, 2},
    {"Form_BTPati", "DBGrid_Pati3", "DBGrid_Pati", T::ColumnTitle, 3},
    {"Form_BTPati", "DBGrid_Pati4", "DBGrid_Pati", T::ColumnTitle, 4},
    {"Form_BTPati", "DBGrid_Pati5", "DBGrid_Pati", T::ColumnTitle, 5},
    {"Form_BTPati", "DBGrid_Pati6", "DBGrid_Pati", T::ColumnTitle, 6},
    {"Form_BTPati", "DBGrid_Pati7", "DBGrid_Pati", T::ColumnTitle, 7},
    {"Form_BTPati", "DBGrid_Pati8", "DBGrid_Pati", T::ColumnTitle, 8},
    {"Form_Download", "lblHint", "DBGrid_Pati", T::Hint},
    {"Form_BTPati", "BitBtn_file", "BitBtn_file", T::CaptionAndHint},
    {"Form_BTPati", "BitBtn_Rec", "BitBtn_Rec", T::CaptionAndHint},
    {"Form_BTPati", "BitBtn_quit", "BitBtn_quit", T::CaptionAndHint},
    {"Form_BTPati", "lblNoPatient", "lblNoPatient"},
};

// Keys and objects often differ in name, and some texts are borrowed from other sections:
// Btn_download of Form_Main becomes the caption and hint of SBtn_upload. The widget sink matches
// object names with their case, so spellings such as Sbtn_Scan and SBtn_refresh must stay as they
// are.
constexpr TextBinding kBtConn[] = {
    {"Form_BTConn", "Title", "frmBT_n"},
    {"Form_BTConn", "lblDevice", "gbox_Dev"},
    {"Form_BTConn", "chkSelectAll", "chkSelectAll"},
    {"Form_recAll", "SBtn_BTclose", "Sbtn_CloseBtAll", T::Hint},
    {"Form_BTConn", "SBtn_Scan", "Sbtn_Scan", T::CaptionAndHint},
    {"Form_BTConn", "SBtn_Stop", "Sbtn_StopScan", T::CaptionAndHint},
    {"Form_BTConn", "SBtn_refresh", "SBtn_refresh", T::CaptionAndHint},
    {"Form_Main", "Btn_download", "SBtn_upload", T::CaptionAndHint},
    {"Form_BTConn", "SBtn_Receive", "SBtn_receive", T::CaptionAndHint},
    {"Form_BTConn", "SBtn_Exit", "SBtn_exit", T::CaptionAndHint},
    {"Form_recAll", "lblScan", "lblScan"},
    {"Form_BTConn", "lblNothingFound", "lblNothingFound"},
    {"Form_BTConn", "ListV_dev0", "ListV_dev", T::ColumnTitle, 0},
    {"Form_BTConn", "ListV_dev1", "ListV_dev", T::ColumnTitle, 1},
    {"Form_BTConn", "ListV_dev2", "ListV_dev", T::ColumnTitle, 2},
    {"Form_recAll", "DBGrid_LsBT0", "DBGrid_LsBT", T::ColumnTitle, 0},
    {"Form_recAll", "DBGrid_LsBT1", "DBGrid_LsBT", T::ColumnTitle, 1},
    {"Form_recAll", "DBGrid_LsBT2", "DBGrid_LsBT", T::ColumnTitle, 2},
    {"Form_recAll", "DBGrid_LsBT3", "DBGrid_LsBT", T::ColumnTitle, 3},
    {"Form_recAll", "DBGrid_LsBT4", "DBGrid_LsBT", T::ColumnTitle, 4},
};

// Design widths of DBGrid_LsBT, indexed by column; ListV_dev gets titles but no widths.
constexpr int kBtConnBase[5] = {130, 130, 130, 50, 100};

// Design widths of the grid's columns; column 2 (the hidden sex index) keeps its own.
constexpr int kBtPatiBase[9] = {125, 260, -1, 65, 91, 65, 65, 65, 65};

} // namespace

std::span<const TextBinding> btPatiBindings() { return kBtPati; }

TextPlan btPatiTextPlan(const LanguageFile &file, int referenceWidth)
{
    TextPlan plan = planBindings(file, kBtPati);
    // The -1 entry is passed over, so no width is written for column 2. With a reference width of
    // 195 against the design's 130, column 1 becomes 390 and column 3 becomes 97, cut from 97.5.
    for (int col = 0; col < 9; ++col)
        if (kBtPatiBase[col] > 0)
            plan.push_back(TextOp::columnWidth(
                QStringLiteral("DBGrid_Pati"), col,
                scaleColumn(kBtPatiBase[col], referenceWidth, kBtPatiReferenceDesignWidth, ColumnRounding::Truncate)));
    return plan;
}

bool LoadBTPatiTexts(const AppGlobals &g, ITextSink &sink, int referenceWidth)
{
    const auto file = openLanguageFile(g);
    // Without a language file nothing reaches the sink; keys missing from an opened file still
    // give true.
    if (!file)
        return false;
    applyTexts(btPatiTextPlan(*file, referenceWidth), sink);
    return true;
}

std::span<const TextBinding> btConnBindings() { return kBtConn; }

TextPlan btConnTextPlan(const LanguageFile &file, int referenceWidth)
{
    TextPlan plan = planBindings(file, kBtConn);
    // Here each column has a base width. At a reference width of 150 against 120, column 0 becomes
    // 162, cut from 162.5, and column 4 becomes 125.
    for (int col = 0; col < 5; ++col)
        plan.push_back(TextOp::columnWidth(
            QStringLiteral("DBGrid_LsBT"), col,
            scaleColumn(kBtConnBase[col], referenceWidth, kBtConnReferenceDesignWidth, ColumnRounding::Truncate)));
    return plan;
}

bool LoadBTConnTexts(const AppGlobals &g, ITextSink &sink, int referenceWidth)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(btConnTextPlan(*file, referenceWidth), sink);
    return true;
}

std::vector<TextKey> wirelessTextKeys()
{
    // A new binding table has to be added here as well, or the check does not learn of its keys.
    std::vector<TextKey> keys;
    addBindingKeys(kBtPati, keys);
    addBindingKeys(kBtConn, keys);
    return keys;
}

} // namespace tl::core
