/*
 * Fills the preview window with texts of the chosen language and lists the keys it needs.
 * LoadPreviewTexts applies the binding table first and then the texts that need a default or a
 * suffix, all through the given sink, so it knows objects by name and not by widget. previewText
 * fetches single messages at the moment they are shown. previewTextKeys must name the same keys as
 * the loader, because it serves as the checklist for the language files.
 */
#include "review/report/ui/previewtexts.h"

#include "core/texts/coreloaders.h"

namespace tl::report {

namespace {

constexpr const char *P = "PreviewWin";
using core::TextBinding;
using core::TextTarget;

// Each row gives section, key, object name and the kind of text. Key and object can differ:
// timelist of Form_Print becomes the hint of TBtn_timeReport.
constexpr TextBinding kPreview[] = {
    {P, "PreviewWin", "PreviewWin", TextTarget::Caption},
    {P, "TBtn_ZoomToWidth", "TBtn_ZoomToWidth", TextTarget::Hint},
    {P, "TBtn_ZoomToFit", "TBtn_ZoomToFit", TextTarget::Hint},
    {P, "TBtn_ZoomIn", "TBtn_ZoomIn", TextTarget::Hint},
    {P, "TBtn_ZoomOut", "TBtn_ZoomOut", TextTarget::Hint},
    {P, "ToolButton8", "ToolButton8", TextTarget::Hint},
    {P, "ToolButton10", "ToolButton10", TextTarget::Hint},
    {P, "ToolButton3", "ToolButton3", TextTarget::Hint},
    // The report buttons take the captions of the choosers' radio buttons.
    {"Form_snuPrint", "rdoSnuReport", "TBtn_snuReport", TextTarget::Hint},
    {"Form_snuPrint", "rdoApnReport", "TBtn_apnReport", TextTarget::Hint},
    {"Form_Print", "comReport", "TBtn_comReport", TextTarget::Hint},
    {"Form_Print", "chartlist", "TBtn_listReport", TextTarget::Hint},
    {"Form_Print", "timelist", "TBtn_timeReport", TextTarget::Hint},
    {"Form_Print", "desreport", "TBtn_descReport", TextTarget::Hint},
};

// The window's messages: no design object shows them.
constexpr const char *kMessages[] = {"saveFail", "printFail", "pdfPrinter"};

} // namespace

bool LoadPreviewTexts(const core::AppGlobals &g, core::ITextSink &sink)
{
    const auto file = core::openLanguageFile(g);
    // The sink has not been called yet, so a window without a language file keeps the texts it was
    // built with.
    if (!file)
        return false;
    const QString own = QLatin1String(P);
    core::applyTexts(core::planBindings(*file, kPreview), sink);
    // The third argument of text is used when the key is missing, which the plain binding table
    // has no column for.
    sink.setHint(QStringLiteral("ToolButton2"),
                 file->text(own, QStringLiteral("ToolButton2"), QStringLiteral("PageUp")));
    sink.setHint(QStringLiteral("ToolButton6"),
                 file->text(own, QStringLiteral("ToolButton6"), QStringLiteral("PageDown")));
    sink.setHint(QStringLiteral("ToolButton5"), file->text(own, QStringLiteral("ToolButton5")));
    // The print and save buttons show a word of their own beside the hint;
    // an older file without it keeps the English word rather than a blank
    // button.
    sink.setCaption(QStringLiteral("ToolButton10"),
                    file->text(own, QStringLiteral("btnPrint"), QStringLiteral("Print")));
    sink.setCaption(QStringLiteral("ToolButton3"), file->text(own, QStringLiteral("btnJpg"), QStringLiteral("JPG")));
    // The caption of the other form is reused with a colon added: "Reports" becomes "Reports :".
    sink.setCaption(QStringLiteral("lblReport"),
                    file->text(QStringLiteral("Form_Print"), QStringLiteral("Form_Print")) + QStringLiteral(" :"));
    return true;
}

QString previewText(const core::AppGlobals &g, const QString &key)
{
    // The file is opened anew on each call, so the text follows the language set at that time.
    // Without a file the result is empty.
    const auto file = core::openLanguageFile(g);
    return file ? file->text(QLatin1String(P), key) : QString();
}

std::vector<core::TextKey> previewTextKeys()
{
    std::vector<core::TextKey> keys;
    core::addBindingKeys(kPreview, keys);
    const QString own = QLatin1String(P);
    // These keys are read one by one in LoadPreviewTexts and are not in the table, so a key added
    // there has to be added here as well.
    for (const char *k : {"ToolButton2", "ToolButton6", "ToolButton5", "btnPrint", "btnJpg"})
        keys.push_back({own, QLatin1String(k)});
    for (const char *k : kMessages)
        keys.push_back({own, QLatin1String(k)});
    // Belongs to another section but is needed for lblReport.
    keys.push_back({QStringLiteral("Form_Print"), QStringLiteral("Form_Print")});
    return keys;
}

} // namespace tl::report
