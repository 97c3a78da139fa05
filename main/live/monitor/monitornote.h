#pragma once

// The monitor's free-text note: at most 11,000 characters and 200 lines.

#include <QString>

#include <optional>

namespace tl::live {

inline constexpr int kNoteMaxChars = 11000;
inline constexpr int kNoteMaxLines = 200;

// The note cut to its limits (characters first, as typing stops there,
// then the first 200 lines); nothing when it is within them.
std::optional<QString> limitNote(const QString &text);

} // namespace tl::live
