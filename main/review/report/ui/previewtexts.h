#pragma once

#include "core/texts/textengine.h"

#include <vector>

namespace tl::core {
struct AppGlobals;
}

namespace tl::report {

// LoadPreviewTexts: the preview window's caption and its tool-bar hints, by
// the design's object names. The paging buttons keep "PageUp" and "PageDown"
// when their keys are missing; the report buttons take the choosers' radio
// button captions and lblReport the SpO2 chooser's caption and " :". False
// when the language file is missing.
bool LoadPreviewTexts(const core::AppGlobals &g, core::ITextSink &sink);
// One text of the window's own section (its messages).
QString previewText(const core::AppGlobals &g, const QString &key);
// Every (section, key) of the window's own section the shipped files hold.
std::vector<core::TextKey> previewTextKeys();

} // namespace tl::report
