#pragma once

// The loaders of the wireless receive path's windows' texts.

#include "core/texts/textengine.h"

namespace tl::core {

struct AppGlobals;

inline constexpr int kBtPatiReferenceDesignWidth = 130; // BitBtn_file

std::span<const TextBinding> btPatiBindings();

// The patient choice: title, grid titles and hint, buttons, then the grid's
// column widths scaled by the current width of BitBtn_file.
TextPlan btPatiTextPlan(const LanguageFile &file, int referenceWidth);
bool LoadBTPatiTexts(const AppGlobals &g, ITextSink &sink, int referenceWidth);

inline constexpr int kBtConnReferenceDesignWidth = 120; // SBtn_receive

std::span<const TextBinding> btConnBindings();

// The Bluetooth connection window: title, the name list, the buttons, the
// device grid's titles, then its column widths scaled by the current width
// of SBtn_receive.
TextPlan btConnTextPlan(const LanguageFile &file, int referenceWidth);
bool LoadBTConnTexts(const AppGlobals &g, ITextSink &sink, int referenceWidth);

// Every (section, key) the wireless loaders read.
std::vector<TextKey> wirelessTextKeys();

} // namespace tl::core
