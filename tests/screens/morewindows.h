#pragma once
// The screens program's windows that stand apart from the main program's
// start-up: a bed's alarm-limit dialog, the monitor note's print preview,
// and the helper programs' windows (the serial tool, the install launcher,
// the updater).

#include <QString>

namespace tl::core {
struct AppGlobals;
}

namespace tl::screens {

// Draws each of them in the language of `g` to `<out>/<tag><name>.png`.
void drawMoreWindows(const core::AppGlobals &g, const QString &out, const QString &tag);

} // namespace tl::screens
