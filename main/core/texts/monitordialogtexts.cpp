/*
 * Plans the texts of the alarm-limit dialog and supplies those of the printed note. The dialog's
 * caption is composed from the file and the caller's context, its other controls come from a
 * table, and the button words come from the globals when the loader is used. The key lists name
 * what is looked up here, so language files can be checked for gaps.
 */
#include "core/texts/monitordialogtexts.h"

#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"

#include <algorithm>

namespace tl::core {
namespace {

using T = TextTarget;

// Serves both as the section name and as the name of the dialog object that receives the caption.
constexpr const char *kOwn = "Form_AlertSet";

// The SpO2 and pulse low limits share the key lblPrLow, so one translation fills both labels.
constexpr TextBinding kAlertSet[] = {
    {"Form_AlertSet", "GBoxAlert", "GBoxAlert"},     {"Form_AlertSet", "gboxOverLimit", "gboxOverLimit"},
    {"Form_AlertSet", "gboxSpo2", "gboxSpo2"},       {"Form_AlertSet", "gboxPr", "gboxPr"},
    {"Form_AlertSet", "lblPrLow", "lblSpo2Low"},     {"Form_AlertSet", "lblPrLow", "lblPrLow"},
    {"Form_AlertSet", "lblPrHigh", "lblPrHigh"},     {"Form_AlertSet", "chkSndWarn", "chkSndWarn"},
    {"Form_AlertSet", "chkSndPulse", "chkSndPulse"}, {"Form_AlertSet", "chkProbeOff", "chkProbeOff"},
};

} // namespace

TextPlan alertSetTextPlan(const LanguageFile &file, const AlertSetTextContext &context)
{
    TextPlan plan;
    // Title is read here and not through the table, because the bed and device may have to be
    // added to it.
    QString caption = file.text(QLatin1String(kOwn), QStringLiteral("Title"));
    // Bed 3 with serial SN0042 turns "Alarms" into "Alarms -> 3- UID : SN0042". With the monitor
    // hidden, bed and serial are ignored even if set.
    if (context.monitorVisible) {
        caption += QStringLiteral(" -> ") + QString::number(context.bedNo);
        if (!context.serialNumber.isEmpty())
            caption += QStringLiteral("- UID : ") + context.serialNumber;
    }
    plan.push_back(TextOp::caption(QLatin1String(kOwn), caption));
    // This overload appends, so the caption already planned is kept.
    planBindings(file, kAlertSet, plan);
    for (const auto &[object, word] : {std::pair{QStringLiteral("sBtn_Ok"), context.okWord},
                                       std::pair{QStringLiteral("sBtn_Cancel"), context.cancelWord}}) {
        plan.push_back(TextOp::caption(object, word));
        plan.push_back(TextOp::hint(object, word));
    }
    return plan;
}

bool LoadAlertSetTexts(const AppGlobals &g, const AlertSetTextContext &context, ITextSink &sink)
{
    const auto file = openLanguageFile(g);
    if (!file)
        return false;
    // The caller's context is const, so the words are set in a copy; whatever words the caller
    // passed are replaced by those of the globals.
    AlertSetTextContext withWords = context;
    withWords.okWord = g.texts.stOk;
    withWords.cancelWord = g.texts.stCancel;
    applyTexts(alertSetTextPlan(*file, withWords), sink);
    return true;
}

QString alertSetNotWholeText(const LanguageFile &file)
{
    return file.text(QLatin1String(kOwn), QStringLiteral("wNotWhole"));
}

std::vector<TextKey> alertSetTextKeys()
{
    // These two keys are read outside the table and must be listed by hand.
    std::vector<TextKey> keys{{QLatin1String(kOwn), QStringLiteral("Title")},
                              {QLatin1String(kOwn), QStringLiteral("wNotWhole")}};
    addBindingKeys(kAlertSet, keys);
    return keys;
}

NotePrintTexts notePrintTexts(const LanguageFile &file)
{
    const QString section = QStringLiteral("Form_PrtNote");
    // Filled by position: lblSummary becomes the title and lblDoctor the doctor's line. Missing
    // keys give empty strings.
    return {file.text(section, QStringLiteral("lblSummary")), file.text(section, QStringLiteral("lblDoctor"))};
}

std::vector<TextKey> notePrintTextKeys()
{
    const QString section = QStringLiteral("Form_PrtNote");
    return {{section, QStringLiteral("lblSummary")}, {section, QStringLiteral("lblDoctor")}};
}

} // namespace tl::core
