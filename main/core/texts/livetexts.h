#pragma once

// The loaders of the live-monitoring windows' texts.

#include "core/texts/textengine.h"

namespace tl::core {

struct AppGlobals;

std::span<const TextBinding> realWaveNBindings();

// The words the live window borrows from LanguageTexts.
struct RealWaveNTextContext {
    QString okWord = QStringLiteral("Ok");         // stOk
    QString cancelWord = QStringLiteral("Cancel"); // stCancel
};

// The live window: its bindings (its own section, the alarm dialog's and the
// set-up window's title), then the built texts: the temperature hint (body
// temperature, two blanks, the unit hint), the alarm group's caption (the
// set-up window's title + " : ") and the Ok and Cancel buttons.
TextPlan realWaveNTextPlan(const LanguageFile &file, const RealWaveNTextContext &context);

bool LoadRealWaveNTexts(const AppGlobals &g, ITextSink &sink);

// The simple wireless display: caption, start label, quit button (caption
// and hint) and the captions of its two numbers.
std::span<const TextBinding> btShowBindings();
bool LoadBTshowTexts(const AppGlobals &g, ITextSink &sink);

// The multi-bed monitor: the window's texts and those of every bed frame
// (the same plan goes to each), the status text, the fixed "SW:", "HW:",
// "UID:", the temperature hint, and the device list's column widths from
// the note button's width.
std::span<const TextBinding> recAllBindings();
TextPlan recAllTextPlan(const LanguageFile &file, int noteButtonWidth);

// Every (section, key) the live loaders read.
std::vector<TextKey> liveTextKeys();

} // namespace tl::core
