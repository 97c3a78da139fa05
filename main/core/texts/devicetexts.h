#pragma once

// The loaders of the device windows' texts: the download window, the
// device-selection window and the sleep-screener set-up window.

#include "core/texts/textengine.h"

namespace tl::core {

struct AppGlobals;

std::span<const TextBinding> downloadBindings();
std::span<const TextBinding> selectBindings();
std::span<const TextBinding> hidBindings();

inline constexpr int kDownloadReferenceDesignWidth = 110; // BitBtn_file

struct DownloadTextContext {
    QString datName;                                    // downDatName: the data file being read, if any
    QString secondsWord = QStringLiteral("sec");        // LanguageTexts str_sec
    int referenceWidth = kDownloadReferenceDesignWidth; // current width of BitBtn_file
};

// The download window: its bindings, then the sleep-screener columns of the
// record list (KV-71.DAT only), the record list's device column and the
// three record-type tabs from the device list's titles, and the patient
// grid's widths.
TextPlan downloadTextPlan(const LanguageFile &file, const DownloadTextContext &context);
// The selection window: its bindings, and the device picture's hint
// "TZ-87E " + the port-test button's caption.
TextPlan selectTextPlan(const LanguageFile &file);
TextPlan hidTextPlan(const LanguageFile &file);

bool LoadDownloadTexts(const AppGlobals &g, ITextSink &sink, const DownloadTextContext &context);
bool LoadSelectTexts(const AppGlobals &g, ITextSink &sink);
bool LoadHidTexts(const AppGlobals &g, ITextSink &sink);

// Every (section, key) the three loaders read, with the shared texts the
// device windows' messages use.
std::vector<TextKey> deviceTextKeys();

} // namespace tl::core
