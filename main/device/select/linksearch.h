#pragma once

namespace tl::select {

// The serial and HID search the window runs beside the volume search
// (the download engine's port search and the HID bridge).
class ILinkSearch
{
public:
    virtual ~ILinkSearch() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // A device answered on a port or through the bridge.
    virtual bool answered() const = 0;
    // Full passes over the ports so far (SearchRounds).
    virtual int searchRounds() const = 0;
};

} // namespace tl::select
