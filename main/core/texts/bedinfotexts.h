#pragma once

// The loader of the bed list's texts (the multi-bed monitor's patient
// assignment).

#include "core/texts/textengine.h"

namespace tl::core {

struct AppGlobals;

inline constexpr int kBtInfoReferenceDesignWidth = 40; // SBtn_User

std::span<const TextBinding> btInfoBindings();

// The bed list: title, grid titles, the labels over the patient fields, the
// buttons (refresh and exit borrowed from the review and record windows),
// then the grid's column widths scaled by the current width of SBtn_User.
TextPlan btInfoTextPlan(const LanguageFile &file, int referenceWidth);
bool LoadBtInfoTexts(const AppGlobals &g, ITextSink &sink, int referenceWidth);

// Every (section, key) the loader reads.
std::vector<TextKey> btInfoTextKeys();

} // namespace tl::core
