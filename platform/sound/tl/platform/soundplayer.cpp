// The sound module's one entry (see modulesounds.h).
#include "tl/platform/modulesounds.h"
#include "tl/platform/qtsounds.h"

#include <new>
#include <type_traits>

extern "C" Q_DECL_EXPORT tl::platform::ISounds *tl_sound_player_create(int abi)
{
    if (abi != tl::platform::kSoundModuleAbi)
        return nullptr;
    // A failed allocation gives nullptr, the same answer as a wrong abi.
    return new (std::nothrow) tl::platform::QtSounds;
}

// Stops the build if the signature drifts from the type in modulesounds.h.
static_assert(std::is_same_v<decltype(tl_sound_player_create), tl::platform::SoundModuleFactory>);
