/*
 * Searches the port slots in number order from 1 and copies them out for the slot file; a search
 * result of 0 means no slot matched.
 */
#include "tl/workers/portslots.h"

namespace tl::workers {

int PortSlots::firstFree() const
{
    for (int n = 1; n <= kCount; ++n) {
        if (at(n).isFree())
            return n;
    }
    return 0;
}

int PortSlots::openWith(const QString &address) const
{
    for (int n = 1; n <= kCount; ++n) {
        // The COM test keeps an empty address from matching a free slot.
        if (at(n).com > 0 && at(n).address == address)
            return n;
    }
    return 0;
}

workerfiles::OpenSlots PortSlots::entries() const
{
    workerfiles::OpenSlots out{};
    for (int n = 1; n <= kCount; ++n)
        out[n - 1] = workerfiles::DeviceEntry{at(n).name, at(n).com, at(n).address};
    return out;
}

} // namespace tl::workers
