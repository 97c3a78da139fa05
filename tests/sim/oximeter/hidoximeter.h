#pragma once

// The oximeter model behind a fake HID bridge: what the program writes to
// the bridge reaches the model, and the model's answers come back through
// the bridge's receive queue to its reader thread.

#include "oximetermodel.h"

#include <tl/platform/fakehidbackend.h>

namespace tl::sim {

class HidOximeter
{
public:
    HidOximeter(platform::IScheduler &scheduler, platform::FakeHidInterface &bridge);
    ~HidOximeter();

    OximeterModel &model() { return m_model; }

private:
    OximeterModel m_model;
    platform::FakeHidInterface &m_bridge;
};

} // namespace tl::sim
