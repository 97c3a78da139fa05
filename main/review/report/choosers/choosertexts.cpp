/*
 * Fills the captions and hints of the two report choosers from the language file. Each chooser has
 * a binding table; load() opens the file, plans the bindings of one table against it and applies
 * the result to the sink. chooserTextKeys() collects its keys from the same tables, so a new row
 * reaches both uses.
 */
#include "review/report/choosers/choosertexts.h"

#include "core/texts/coreloaders.h"

namespace tl::report {

namespace {

using core::TextBinding;
using core::TextTarget;

constexpr const char *P = "Form_Print";
constexpr const char *S = "Form_snuPrint";

// The two name columns differ in case on some rows, as in comReport and comreport, so one cannot
// be copied from the other.
constexpr TextBinding kPrint[] = {
    {P, "Form_Print", "Form_Print", TextTarget::Caption},  {P, "btnPrtAll", "btnPrtAll", TextTarget::CaptionAndHint},
    {P, "Button1", "Button1", TextTarget::CaptionAndHint}, {P, "Button2", "Button2", TextTarget::CaptionAndHint},
    {P, "GroupBox1", "GroupBox1", TextTarget::Caption},    {P, "chartlist", "chartlist", TextTarget::Caption},
    {P, "timelist", "timelist", TextTarget::Caption},      {P, "comReport", "comreport", TextTarget::Caption},
    {P, "desreport", "DesReport", TextTarget::Caption},
};

// Seven rows repeat those of kPrint under the same Form_Print name, so a change to a shared text
// has to be made in both tables.
constexpr TextBinding kSnuPrint[] = {
    {S, "Form_snuPrint", "Form_snuPrint", TextTarget::Caption},
    {S, "GBox_Snu", "GBox_Snu", TextTarget::Caption},
    {S, "GBox_Spo2", "GBox_Spo2", TextTarget::Caption},
    {S, "rdoSnuReport", "rdoSnuReport", TextTarget::Caption},
    {S, "rdoApnReport", "rdoApnReport", TextTarget::Caption},
    {P, "btnPrtAll", "btnPrtAll", TextTarget::CaptionAndHint},
    {P, "Button1", "Button1", TextTarget::CaptionAndHint},
    {P, "Button2", "Button2", TextTarget::CaptionAndHint},
    {P, "chartlist", "chartlist", TextTarget::Caption},
    {P, "timelist", "timelist", TextTarget::Caption},
    {P, "comReport", "comreport", TextTarget::Caption},
    {P, "desreport", "DesReport", TextTarget::Caption},
    {"Form_Bat", "chkSelectAll", "chkSelectAll", TextTarget::Caption},
};

bool load(const core::AppGlobals &g, core::ITextSink &sink, std::span<const TextBinding> bindings)
{
    const auto file = core::openLanguageFile(g);
    // Without a language file the sink is left untouched, and the caller learns it from the false.
    if (!file)
        return false;
    core::applyTexts(core::planBindings(*file, bindings), sink);
    return true;
}

} // namespace

bool LoadPrintTexts(const core::AppGlobals &g, core::ITextSink &sink) { return load(g, sink, kPrint); }

bool LoadSnuPrintTexts(const core::AppGlobals &g, core::ITextSink &sink) { return load(g, sink, kSnuPrint); }

std::vector<core::TextKey> chooserTextKeys()
{
    std::vector<core::TextKey> keys;
    core::addBindingKeys(kPrint, keys);
    core::addBindingKeys(kSnuPrint, keys);
    return keys;
}

} // namespace tl::report
