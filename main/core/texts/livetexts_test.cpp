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
    const LanguageFile file = LanguageFile::fromText(
        QStringLiteral("[Form_RealWaveN]\nTitle=Live\nlblTemp0=Body temperature\nlblUnitHint=Unit\nlblBackground=Back\n"
                       "lblPr_hint=Pulse rate\n[Form_AlertSet]\nlblPrLow=Low\nlblPrHigh=High\nchkProbeOff=Probe alarm\n"
                       "[Form_Hid]\nTitle=Set-up\n"));
    const TextPlan plan = realWaveNTextPlan(file, {QStringLiteral("OK"), QStringLiteral("Abort")});
    using K = TextOp::Kind;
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
        {"GBoxAlert", K::Caption, "Set-up : "},
        {"sBtn_Ok", K::Hint, "OK"},
        {"sBtn_Cancel", K::Caption, "Abort"},
        {"lblRR", K::Caption, ""}, // a missing key empties its control
    };
    for (const auto &e : expected)
        EXPECT_EQ(planned(plan, QString::fromLatin1(e.object), e.kind), QString::fromUtf8(e.text)) << e.object;
}
