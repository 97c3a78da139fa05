#include "tl/platform/sharedticks.h"

#include <algorithm>
#include <map>
#include <vector>

namespace tl::platform {

namespace {
class SharedTimer;
}

struct SharedTicks::State {
    explicit State(IScheduler &b) : base(b) { }

    struct Group {
        std::unique_ptr<ITimer> timer; // of the scheduler below
        std::vector<SharedTimer *> members;
    };

    IScheduler &base;
    std::map<int, Group> groups; // by interval

    void join(int interval, SharedTimer *timer);
    void leave(int interval, SharedTimer *timer);
    void tick(int interval);
    bool has(int interval, const SharedTimer *timer) const
    {
        const auto it = groups.find(interval);
        return it != groups.end()
               && std::find(it->second.members.begin(), it->second.members.end(), timer) != it->second.members.end();
    }
};

namespace {

class SharedTimer final : public ITimer
{
public:
    SharedTimer(std::shared_ptr<SharedTicks::State> state, std::function<void()> callback)
        : m_state(std::move(state)), m_callback(std::move(callback))
    { }
    ~SharedTimer() override { stop(); }

    void setInterval(int ms) override
    {
        ms = std::max(ms, 0);
        if (ms == m_interval)
            return;
        const bool wasActive = isActive();
        stop();
        m_interval = ms;
        if (wasActive)
            start();
    }
    int interval() const override { return m_interval; }
    void setSingleShot(bool singleShot) override
    {
        if (singleShot == m_singleShot)
            return;
        stop();
        m_singleShot = singleShot;
    }
    bool isSingleShot() const override { return m_singleShot; }

    void start() override
    {
        if (m_singleShot) {
            if (!m_once)
                m_once = m_state->base.createTimer(m_callback);
            m_once->setSingleShot(true);
            m_once->start(m_interval);
            return;
        }
        if (!m_joined) {
            m_joined = true;
            m_state->join(m_interval, this);
        }
    }

    void stop() override
    {
        if (m_once)
            m_once->stop();
        if (m_joined) {
            m_joined = false;
            m_state->leave(m_interval, this);
        }
    }

    bool isActive() const override { return m_joined || (m_once && m_once->isActive()); }

    void fire()
    {
        // The callback may destroy this timer; keep it alive for the call.
        auto keep = m_callback;
        keep();
    }

private:
    std::shared_ptr<SharedTicks::State> m_state;
    std::function<void()> m_callback;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_joined = false;
    std::unique_ptr<ITimer> m_once;
};

} // namespace

void SharedTicks::State::join(int interval, SharedTimer *timer)
{
    Group &g = groups[interval];
    g.members.push_back(timer);
    if (!g.timer) {
        g.timer = base.createTimer([this, interval] { tick(interval); });
        g.timer->setSingleShot(false);
        g.timer->setInterval(interval);
    }
    if (!g.timer->isActive())
        g.timer->start();
}

void SharedTicks::State::leave(int interval, SharedTimer *timer)
{
    const auto it = groups.find(interval);
    if (it == groups.end())
        return;
    std::vector<SharedTimer *> &members = it->second.members;
    members.erase(std::remove(members.begin(), members.end(), timer), members.end());
    if (members.empty())
        it->second.timer->stop();
}

void SharedTicks::State::tick(int interval)
{
    // A callback may stop, start or destroy timers of this interval: each
    // of the timers there at the tick runs only while it is still there.
    const std::vector<SharedTimer *> due = groups[interval].members;
    for (SharedTimer *timer : due) {
        if (has(interval, timer))
            timer->fire();
    }
}

SharedTicks::SharedTicks(IScheduler &base) : m_base(base), m_state(std::make_shared<State>(base)) { }

SharedTicks::~SharedTicks() = default;

std::unique_ptr<ITimer> SharedTicks::createTimer(std::function<void()> callback)
{
    return std::make_unique<SharedTimer>(m_state, std::move(callback));
}

int SharedTicks::runningTimers() const
{
    int n = 0;
    for (const auto &[interval, group] : m_state->groups)
        n += group.timer && group.timer->isActive() ? 1 : 0;
    return n;
}

} // namespace tl::platform
