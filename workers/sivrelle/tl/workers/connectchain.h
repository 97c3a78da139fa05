#pragma once

#include "tl/workers/multiworkerstate.h"

#include <functional>
#include <memory>

namespace tl::platform {
class ITimer;
} // namespace tl::platform

namespace tl::workers {

class SlotCloser;

// Connecting one device into a port slot: check the request and choose the
// slot, pair (or find the device paired), take its name, set up the slot's
// port, open it a second later, test-open it and fill the slot. One attempt
// at a time; the state says which step or answer it is at. The "Pair" and
// "Port" buttons take the pairing and the opening steps alone.
class ConnectChain
{
public:
    enum class State {
        Idle,     // no attempt under way
        Checking, // connectDevice checks, chooses the slot and asks the pairing
        Pairing,  // the pairing was asked; its answer takes the attempt on
        Opening,  // the slot's port is set up; it opens after the delay and its answer fills the slot
    };
    static constexpr int kPortOpenDelayMs = 1000;

    ConnectChain(MultiWorkerState &shared, SlotCloser &closer);
    ~ConnectChain();

    State state() const { return m_state; }
    // Checking or pairing: a second connectDevice is refused.
    bool busy() const { return m_state == State::Checking || m_state == State::Pairing; }
    // The start steps: no attempt is under way.
    void reset();
    void stopTimers();

    // slot 1..7 names the slot, anything else takes the first free one; row
    // -1 finds the list row by address. after runs once the attempt's own
    // steps end (its port may still be opening).
    void connectDevice(const QString &address, const QString &name, int slot, int row,
                       std::function<void()> after = {});
    void connectSelected(); // "PairOpen"
    void connectFields();   // "ConnectPort" (edAddr, edName)
    void pairSelected();    // "Pair"
    void openSelected();    // "Port"
    // The exit steps: a pairing still under way is recorded as ours, so
    // that it is undone with the others.
    void recordPendingPairings();

    void pairingFinished(const QString &address, platform::BtError error);
    void portOpened(const QString &address, int comNumber, platform::BtError error);

private:
    void afterPairing(platform::BtError error);
    void portSetUp(const QString &name);
    void pairingFailed();
    void endAttempt(State next);
    void finishAttempt();
    void portOpenTick();

    MultiWorkerState &m_shared;
    SlotCloser &m_closer;
    std::unique_ptr<platform::ITimer> m_portOpenTimer; // opens the current slot's port after the delay

    State m_state = State::Idle;
    QString m_address;             // the device of the attempt
    int m_row = -1;                // its list row
    std::function<void()> m_after; // the caller's next step, once the attempt ends
    QString m_openingAddress;      // the port the delay opened, whose answer is awaited
    QString m_lastPairOpenAddress; // the row "PairOpen" took last
    int m_handPairRow = -1;        // the row "Pair" awaits the answer for; -1 none
};

} // namespace tl::workers
