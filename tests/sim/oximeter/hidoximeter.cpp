#include "hidoximeter.h"

namespace tl::sim {

HidOximeter::HidOximeter(platform::IScheduler &scheduler, platform::FakeHidInterface &bridge)
    : m_model(scheduler), m_bridge(bridge)
{
    m_model.transmit = [this](const QByteArray &bytes) { m_bridge.push(bytes); };
    // The chip's UART runs at the rate the program configured; the model
    // takes whatever comes.
    m_bridge.onWrite = [this](const QByteArray &bytes) { m_model.receive(bytes, 0); };
}

HidOximeter::~HidOximeter() { m_bridge.onWrite = nullptr; }

} // namespace tl::sim
