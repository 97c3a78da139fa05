#pragma once

#include "core/texts/textengine.h"

#include <vector>

namespace tl::core {

// Every (section, key) the three device windows read: the download window,
// the device-selection window and the sleep-screener set-up window, with
// the shared texts their messages use.
std::vector<TextKey> deviceTextKeys();

} // namespace tl::core
