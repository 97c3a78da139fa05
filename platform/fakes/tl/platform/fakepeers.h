#pragma once

#include "tl/platform/peers.h"

#include <QHash>
#include <QStringList>

namespace tl::platform {

// Peers in memory. Titles are running when a test says so or while a
// presence claimed through this fake lives. Every question is recorded in
// order, so tests can check which programs were asked to close and when.
// Presences must not outlive the fake.
class FakePeers final : public IPeers
{
public:
    Claim claim(const QString &title, std::unique_ptr<IPresence> *presence) override;
    bool isRunning(const QString &title) override;
    bool sendClose(const QString &title) override;

    // A program outside the test holds the title (or no longer does).
    void setRunning(const QString &title, bool running);
    // Every claim answers Failed, as when the lock file cannot be made.
    bool claimFails = false;
    // A close request ends the program that receives it (a presence's
    // close handler runs either way).
    bool closeEndsProgram = false;

    QStringList claims;       // every claim, in order
    QStringList runningAsked; // every isRunning, in order
    QStringList closesSent;   // every sendClose, in order, found or not
    QStringList closesFound;  // the sendClose calls that reached a program

    bool running(const QString &title) const;

private:
    class Presence;
    friend class Presence;

    QHash<QString, int> m_external;         // titles held outside the test
    QHash<QString, Presence *> m_presences; // titles held by our presences
};

} // namespace tl::platform
