#pragma once

// The language files shipped with the program: lan/ of the source tree.
// This is the only place that names the folder, in a source of its own, so
// the tests that read the shipped texts compile the same in every checkout
// and a fresh clone finds them in the compile cache.

#include <QString>

namespace tl::testing {

QString shippedLanDir();

} // namespace tl::testing
