/*
 * Builds and applies the texts of the bed list window. The binding table is turned into a plan
 * first, the scaled column widths are appended to it, and the finished plan goes to the sink in
 * one call. The same table also supplies the list of keys, so a row added to it reaches both the
 * window and that list.
 */
#include "core/texts/bedinfotexts.h"

#include "core/texts/coreloaders.h"

namespace tl::core {
namespace {

using T = TextTarget;

// One key may feed several targets: DBGrid_BT0 titles column 0 and also captions lblBed. Rows
// without a kind use the default one.
constexpr TextBinding kBtInfo[] = {
    {"Form_BtInfo", "Title", "Form_BtInfo"},
    {"Form_BtInfo", "DBGrid_BT0", "DBGrid_BT", T::ColumnTitle, 0},
    {"Form_BtInfo", "DBGrid_BT1", "DBGrid_BT", T::ColumnTitle, 1},
    {"Form_BtInfo", "DBGrid_BT2", "DBGrid_BT", T::ColumnTitle, 2},
    {"Form_BtInfo", "DBGrid_BT3", "DBGrid_BT", T::ColumnTitle, 3},
    {"Form_BtInfo", "DBGrid_BT4", "DBGrid_BT", T::ColumnTitle, 4},
    {"Form_BtInfo", "DBGrid_BT5", "DBGrid_BT", T::ColumnTitle, 5},
    {"Form_BtInfo", "DBGrid_BT6", "DBGrid_BT", T::ColumnTitle, 6},
    {"Form_BtInfo", "DBGrid_BT7", "DBGrid_BT", T::ColumnTitle, 7},
    {"Form_BtInfo", "DBGrid_BT8", "DBGrid_BT", T::ColumnTitle, 8},
    {"Form_BtInfo", "DBGrid_BT9", "DBGrid_BT", T::ColumnTitle, 9},
    {"Form_BtInfo", "DBGrid_BT10", "DBGrid_BT", T::ColumnTitle, 10},
    {"Form_BtInfo", "DBGrid_BT0", "lblBed"},
    {"Form_BtInfo", "DBGrid_BT9", "lblID"},
    {"Form_BtInfo", "DBGrid_BT10", "lblName"},
    {"Form_BtInfo", "lblDisplay", "lblDispay"},
    {"Form_BtInfo", "btnSave", "SBtnSave", T::CaptionAndHint},
    {"Form_BtInfo", "btnDel", "SBtnDel", T::CaptionAndHint},
    {"Form_BtInfo", "GBox_userInfo", "GBox_userInfo"},
    {"Form_BtInfo", "SBtn_User", "SBtn_User", T::Hint},
    {"Form_BtInfo", "SBtn_refresh", "SBtn_refresh", T::CaptionAndHint},
    {"Form_Bat", "SBtn_quit", "SBtn_exit", T::CaptionAndHint},
};

// Design widths of the grid's columns (BedN, DevName, VerS, VerH, Address0,
// PortN, ProductID, SerialN, ConnectDesc, CaseID, Name).
constexpr int kBtInfoBase[11] = {50, 90, 105, 105, 110, 50, 80, 60, 80, 110, 130};

} // namespace

std::span<const TextBinding> btInfoBindings() { return kBtInfo; }

TextPlan btInfoTextPlan(const LanguageFile &file, int referenceWidth)
{
    TextPlan plan = planBindings(file, kBtInfo);
    // The bound must match the size of kBtInfoBase. With a reference width of 60 against the
    // design width of 40, column 1 goes from 90 to 135.
    for (int col = 0; col < 11; ++col)
        plan.push_back(TextOp::columnWidth(
            QStringLiteral("DBGrid_BT"), col,
            scaleColumn(kBtInfoBase[col], referenceWidth, kBtInfoReferenceDesignWidth, ColumnRounding::Round)));
    return plan;
}

bool LoadBtInfoTexts(const AppGlobals &g, ITextSink &sink, int referenceWidth)
{
    const auto file = openLanguageFile(g);
    // Nothing has reached the sink yet, so a failed load leaves the window's texts as they were.
    if (!file)
        return false;
    applyTexts(btInfoTextPlan(*file, referenceWidth), sink);
    return true;
}

std::vector<TextKey> btInfoTextKeys()
{
    std::vector<TextKey> keys;
    addBindingKeys(kBtInfo, keys);
    return keys;
}

} // namespace tl::core
