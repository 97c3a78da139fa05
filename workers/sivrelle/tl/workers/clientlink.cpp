/*
 * Opens and drops one client connection to the selected device and shows each outcome in the
 * status line. connectSelected only asks for the link; the answer and later events arrive in
 * connected, received and disconnected. A new request is taken only from Down, so a failed answer
 * has to bring the state back there.
 */
#include "tl/workers/clientlink.h"

namespace tl::workers {

using platform::BtError;

void ClientLink::connectSelected()
{
    WorkerPanel &panel = m_shared.panel;
    if (m_state != State::Down) {
        panel.setStatus(m_shared.texts.clientActive);
        return;
    }
    if (panel.selectedRow() < 0) {
        panel.setStatus(m_shared.texts.selectDeviceClient);
        return;
    }
    // A fresh look at the first radio.
    if (!m_shared.hasRadio()) {
        panel.setStatus(m_shared.texts.noClientApi);
        return;
    }
    const BtError error = m_shared.env.bluetooth.connectClient(panel.selected().address,
                                                               QString::fromLatin1(kDialUpUuid), kConnectTimeoutMs);
    if (error != BtError::None) {
        showRefusal(error);
        return;
    }
    // Set only once the service has taken the request, so a refused one leaves the state at Down
    // and can be repeated at once.
    m_state = State::Connecting;
}

void ClientLink::disconnect()
{
    if (m_state != State::Down)
        m_shared.env.bluetooth.disconnectClient();
    // Down at once, without waiting for disconnected().
    m_state = State::Down;
}

void ClientLink::connected(BtError error)
{
    if (error != BtError::None) {
        m_state = State::Down;
        showRefusal(error);
        return;
    }
    // A link the user already ended stays down.
    if (m_state == State::Connecting)
        m_state = State::Connected;
    m_shared.panel.setStatus(QStringLiteral("Connected"));
}

void ClientLink::received(int bytes) { m_shared.panel.setStatus(QStringLiteral("Size = ") + QString::number(bytes)); }

void ClientLink::disconnected()
{
    m_state = State::Down;
    m_shared.panel.setStatus(QStringLiteral("Disconnected"));
}

void ClientLink::showRefusal(BtError error)
{
    m_shared.panel.setStatus(QStringLiteral("Unable connect. Error: ") + QString::number(platform::btErrorCode(error)));
}

} // namespace tl::workers
