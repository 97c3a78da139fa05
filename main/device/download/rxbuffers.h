#pragma once

#include <tl/rxbuffers.h>

namespace tl::download {
using tl::RxAssembly;
using tl::RxAssemblyLimit;
using tl::RxRing;
using tl::RxRingSize;
} // namespace tl::download
