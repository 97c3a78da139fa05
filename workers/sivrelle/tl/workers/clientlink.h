#pragma once

#include "tl/workers/multiworkerstate.h"

namespace tl::workers {

// The window's dial-up link ("Connect", "Disconnect"): a client connection
// to the selected device's Dial-up Networking service, whose events only
// show in the status line.
class ClientLink
{
public:
    enum class State {
        Down,       // no link
        Connecting, // asked; the service answers
        Connected,
    };
    static constexpr int kConnectTimeoutMs = 20000;
    static constexpr char kDialUpUuid[] = "00001103-0000-1000-8000-00805f9b34fb";

    explicit ClientLink(MultiWorkerState &shared) : m_shared(shared) { }

    State state() const { return m_state; }
    void connectSelected(); // "Connect"
    void disconnect();      // "Disconnect"

    void connected(platform::BtError error);
    void received(int bytes);
    void disconnected();

private:
    void showRefusal(platform::BtError error);

    MultiWorkerState &m_shared;
    State m_state = State::Down;
};

} // namespace tl::workers
