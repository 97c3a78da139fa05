/*
 * Checks the plans of the live window and the multi-bed monitor against small language files held
 * in memory, with no window or sink involved. Each test parses a text, builds one plan and
 * compares selected controls with a table of expected texts, using a helper that reads the plan as
 * a sink would end up showing it.
 */
#include "core/texts/livetexts.h"

#include <gtest/gtest.h>

using namespace tl::core;

namespace {

QString planned(const TextPlan &plan, const QString &object, TextOp::Kind kind = TextOp::Kind::Caption)
{
    QString text = QStringLiteral("<none>");
    for (const TextOp &op : plan)
        if (op.kind == kind && op.object == object)
            text = op.text;
    return text;
}

} // namespace

TEST(LiveTexts, RealWaveNBorrowedAndBuiltTexts)
{
    // The Title in [Form_Hid] is a decoy: it would show up if the device alarm group took its
    // caption from there.
    const LanguageFile file = LanguageFile::fromText(
        QStringLiteral("[Form_RealWaveN]\nTitle=Live\nlblTemp0=Body temperature\nlblUnitHint=Unit\nlblBackground=Back\n"
                       "lblPr_hint=Pulse rate\n[Form_AlertSet]\nlblPrLow=Low\nlblPrHigh=High\nchkProbeOff=Probe alarm\n"
                       "GBoxAlert=Device alarms\n[Form_Hid]\nTitle=Set-up\n"));
    // "Abort" differs from the default word "Cancel", so the test fails if the context is ignored.
    const TextPlan plan = realWaveNTextPlan(file, {QStringLiteral("OK"), QStringLiteral("Abort")});
    using K = TextOp::Kind;
    // The kind is part of each row because one control can have a caption and a hint of different
    // origin.
    const struct {
        const char *object;
        K kind;
        const char *text;
    } expected[] = {
        {"Form_RealWaveN", K::Caption, "Live"},
        {"lblTemp2", K::Caption, "Body temperature"},
        {"lblTemp", K::Hint, "Body temperature  Unit"},
        {"lblTempUnit", K::Hint, "Unit"},
        {"ColorBox1", K::Hint, "Back"},
        {"lblSpo2Low2", K::Caption, "Low"},
        {"lblPrHigh2", K::Caption, "High"},
        {"lblPr", K::Hint, "Pulse rate"},
        {"chkProbeOff", K::Caption, "Probe alarm"},
        {"GBoxAlert", K::Caption, "Device alarms"}, // its own key, not the set-up window's title
        {"sBtn_Ok", K::Hint, "OK"},
        {"sBtn_Cancel", K::Caption, "Abort"},
        {"lblRR", K::Caption, ""}, // a missing key empties its control
    };
    for (const auto &e : expected)
        EXPECT_EQ(planned(plan, QString::fromLatin1(e.object), e.kind), QString::fromUtf8(e.text)) << e.object;
}

TEST(LiveTexts, RecAllBorrowedBuiltAndFixedTexts)
{
    // The file writes SBtn_Quit while the code asks for Sbtn_quit, so the "Close ..." row also
    // relies on key names matching without regard to case.
    const LanguageFile file = LanguageFile::fromText(
        QStringLiteral("[Form_RealWaveN]\nTitle=Beds\nFillColorS=Fill\nchkFillColor=Fill the wave\nlblTemp0=Body\n"
                       "lblUnitHint=Unit\n[Form_Bat]\nSBtn_Quit=Close\n[Form_recAll]\nSBtn_List=Patient\n"
                       "SBtn_addrLock=Lock\nDBGrid_LsBT2=Seen\n[Form_BTConn]\nlblTimeOut=Timed out\n"));
    // A button width other than 90 is needed here, as 90 would leave the column widths at their
    // bases and prove no scaling.
    const TextPlan plan = recAllTextPlan(file, 120);
    using K = TextOp::Kind;
    const struct {
        const char *object;
        K kind;
        const char *text;
    } expected[] = {
        {"Form_recAll", K::Caption, "Beds"},
        {"chkFillColor", K::Caption, "Fill"},
        {"chkFillColor", K::Hint, "Fill the wave"},
        {"lblStatus", K::Caption, "Close ..."},
        {"lblVerS", K::Caption, "SW:"},
        {"lblUID", K::Caption, "UID:"},
        {"lblTemp", K::Hint, "Body  Unit"},
        {"lblIndex", K::Hint, "Patient"},
        {"SBtn_AddrLock", K::Hint, "Lock"},
        {"SBtn_AddrLock", K::Caption, ""},
        {"lblTimeOut", K::Caption, "Timed out"},
        {"lblDoctor", K::Caption, "<none>"}, // without the note print's section it keeps its own
    };
    for (const auto &e : expected)
        EXPECT_EQ(planned(plan, QString::fromLatin1(e.object), e.kind), QString::fromUtf8(e.text)) << e.object;
    // Titles carry a column number, which the helper above ignores, so the engine's own lookup is
    // used.
    EXPECT_EQ(plannedColumnTitle(plan, QStringLiteral("DBGrid_LsBT"), 2), QStringLiteral("Seen"));
    // 85, 100 and 110 at a 90 wide button, scaled and rounded: 113, 133, 147.
    std::vector<int> widths;
    // Gathers the widths in plan order, so the comparison also fails on a fourth width or a
    // changed order.
    for (const TextOp &op : plan)
        if (op.kind == K::ColumnWidth)
            widths.push_back(op.value);
    // The last value tells rounding from truncation: 110 * 120 / 90 is 146.67, which truncation
    // would turn into 146.
    EXPECT_EQ(widths, (std::vector<int>{113, 133, 147}));
}
