#pragma once

#include "device/download/downloadobserver.h"

namespace tl::core {
struct AppGlobals;
}

namespace tl::download {

// The engine's texts from the loaded language and settings. The two
// captions of the download window (lblDelOk, lblTimeSet) come with the
// window's own texts and are set by it.
DownloadTexts downloadTexts(const core::AppGlobals &g);

} // namespace tl::download
