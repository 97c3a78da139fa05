/*
 * Keeps two tables of running titles: those set by hand and those held by live presences. A claim
 * is refused while either table has the title; a successful one enters a presence, whose
 * destructor takes the title out again. claim, isRunning and sendClose log their title before
 * deciding anything, so refused and unanswered requests are recorded too.
 */
#include "tl/platform/fakepeers.h"

namespace tl::platform {

class FakePeers::Presence final : public IPresence
{
public:
    Presence(FakePeers *peers, QString title) : m_peers(peers), m_title(std::move(title)) { }
    ~Presence() override { m_peers->m_presences.remove(m_title); }

    void setCloseHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

    void close()
    {
        if (m_handler) {
            // Runs a copy, since the handler may destroy this presence or replace itself while
            // running.
            auto handler = m_handler;
            handler();
        }
    }

private:
    FakePeers *m_peers;
    QString m_title;
    std::function<void()> m_handler;
};

IPeers::Claim FakePeers::claim(const QString &title, std::unique_ptr<IPresence> *presence)
{
    claims.append(title);
    if (claimFails)
        return Claim::Failed;
    if (running(title))
        return Claim::AlreadyRunning;
    auto held = std::make_unique<Presence>(this, title);
    m_presences.insert(title, held.get());
    // With a null pointer the new presence dies on return, so the title is free again although the
    // answer is Acquired.
    if (presence)
        *presence = std::move(held);
    return Claim::Acquired;
}

bool FakePeers::isRunning(const QString &title)
{
    runningAsked.append(title);
    return running(title);
}

bool FakePeers::sendClose(const QString &title)
{
    closesSent.append(title);
    if (!running(title))
        return false;
    closesFound.append(title);
    if (closeEndsProgram)
        m_external.remove(title);
    if (Presence *presence = m_presences.value(title))
        presence->close();
    return true;
}

void FakePeers::setRunning(const QString &title, bool isRunning)
{
    if (isRunning)
        m_external.insert(title, 1);
    else
        m_external.remove(title);
}

bool FakePeers::running(const QString &title) const
{
    return m_external.contains(title) || m_presences.contains(title);
}

} // namespace tl::platform
