#pragma once

#include "core/texts/textengine.h"

#include <vector>

namespace tl::core {
struct AppGlobals;
}

namespace tl::report {

// LoadPrintTexts: the SpO2 chooser's caption, buttons (caption and hint),
// group box and radio buttons from [Form_Print].
bool LoadPrintTexts(const core::AppGlobals &g, core::ITextSink &sink);
// LoadSnuPrintTexts: the sleep chooser's caption, group boxes and sleep radio
// buttons from [Form_snuPrint], its buttons and SpO2 radio buttons from
// [Form_Print] and chkSelectAll from [Form_Bat].
bool LoadSnuPrintTexts(const core::AppGlobals &g, core::ITextSink &sink);
// Every (section, key) the two loaders read.
std::vector<core::TextKey> chooserTextKeys();

} // namespace tl::report
