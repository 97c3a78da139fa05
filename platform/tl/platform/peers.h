#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tl::platform {

// The suite's programs find and close each other by a title ("Tessaloom",
// "Tessaloom Update", "Wireless Device", "Wireless Device_<n>"). A program
// that must be found registers a presence under its title; only our own
// programs can be reached this way.

// A registered presence: while it lives, peers see the title as running and
// can ask it to close. It also keeps the program single: registering a title
// that is already held fails.
class IPresence
{
public:
    virtual ~IPresence() = default;
    // Called (on the owner's thread) when a peer asks this program to close.
    virtual void setCloseHandler(std::function<void()> handler) = 0;
};

class IPeers
{
public:
    enum class Claim { Acquired, AlreadyRunning, Failed };

    virtual ~IPeers() = default;
    // Claims the title for this process. On Acquired, *presence holds it
    // until destroyed; a holder that dies frees it.
    virtual Claim claim(const QString &title, std::unique_ptr<IPresence> *presence) = 0;
    // Whether a program holds the title now.
    virtual bool isRunning(const QString &title) = 0;
    // Asks the program holding the title to close; false when none was found.
    virtual bool sendClose(const QString &title) = 0;
};

} // namespace tl::platform
