#pragma once

#include <QString>

namespace tl::platform {

// Why a file is no PCM WAV file we can play (empty when it is one); checks
// the file itself, not the sound output.
QString wavProblem(const QString &path);

} // namespace tl::platform
