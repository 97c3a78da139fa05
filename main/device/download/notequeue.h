#pragma once

#include <tl/notequeue.h>

namespace tl::download {
using tl::NoteQueue;
} // namespace tl::download
