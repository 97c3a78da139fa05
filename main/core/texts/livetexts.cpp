#include "core/texts/livetexts.h"

#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"

#include <algorithm>

namespace tl::core {
namespace {

using T = TextTarget;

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
    {"Form_RealWaveN", "BitBtn_sndStop", "BitBtn_sndStop", T::CaptionAndHint},
    {"Form_RealWaveN", "BitBtn_sndStart", "BitBtn_sndStart", T::CaptionAndHint},
};

constexpr TextBinding kBTshow[] = {
    {"Form_BTshow", "Title", "Form_BTshow"},
    {"Form_BTshow", "lblStartAt", "lblStartAt"},
    {"Form_BTshow", "BitBtn_quit", "BitBtn_quit", T::CaptionAndHint},
    {"Form_BTshow", "Label1", "Label1"},
    {"Form_BTshow", "Label2", "Label2"},
};

} // namespace

std::span<const TextBinding> realWaveNBindings() { return kRealWaveN; }
std::span<const TextBinding> btShowBindings() { return kBTshow; }

bool LoadBTshowTexts(const AppGlobals &g, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(planBindings(*file, kBTshow), sink);
    return true;
}

TextPlan realWaveNTextPlan(const LanguageFile &file, const RealWaveNTextContext &context)
{
    TextPlan plan = planBindings(file, kRealWaveN);
    const QString own = QStringLiteral("Form_RealWaveN");
    plan.push_back(
        TextOp::caption(QStringLiteral("GBoxAlert"),
                        file.text(QStringLiteral("Form_Hid"), QStringLiteral("Title")) + QStringLiteral(" : ")));
    plan.push_back(TextOp::hint(QStringLiteral("lblTemp"), file.text(own, QStringLiteral("lblTemp0"))
                                                               + QStringLiteral("  ")
                                                               + file.text(own, QStringLiteral("lblUnitHint"))));
    for (const auto &[object, word] : {std::pair{QStringLiteral("sBtn_Ok"), context.okWord},
                                       std::pair{QStringLiteral("sBtn_Cancel"), context.cancelWord}}) {
        plan.push_back(TextOp::caption(object, word));
        plan.push_back(TextOp::hint(object, word));
    }
    return plan;
}

bool LoadRealWaveNTexts(const AppGlobals &g, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    applyTexts(realWaveNTextPlan(*file, {g.texts.stOk, g.texts.stCancel}), sink);
    return true;
}

std::vector<TextKey> liveTextKeys()
{
    std::vector<TextKey> keys;
    addBindingKeys(kRealWaveN, keys);
    addBindingKeys(kBTshow, keys);
    const TextKey hidTitle{QStringLiteral("Form_Hid"), QStringLiteral("Title")};
    if (std::find(keys.begin(), keys.end(), hidTitle) == keys.end())
        keys.push_back(hidTitle);
    return keys;
}

} // namespace tl::core
