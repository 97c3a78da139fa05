#pragma once

#include "tl/platform/porttester.h"
#include "tl/platform/scheduler.h"

#include <QHash>
#include <QList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tl::platform {

// A port tester in virtual time. Each port has a scripted outcome: opened
// or failed after a delay, or blocking (no result until release()). Results
// arrive from a scheduler timer, as a queued signal would.
class FakePortTester final : public IPortTester
{
    Q_OBJECT

public:
    struct Outcome {
        bool opened = true;
        int delayMs = 200; // < 0: blocks until release()
    };

    explicit FakePortTester(IScheduler &scheduler, QObject *parent = nullptr)
        : IPortTester(parent), m_scheduler(scheduler)
    { }

    void script(const QString &devicePath, Outcome outcome) { m_outcomes.insert(devicePath, outcome); }

    quint64 test(const QString &devicePath, qint32 baud) override
    {
        const quint64 sequence = ++m_sequence;
        requests.append({sequence, devicePath, baud});
        const Outcome outcome = m_outcomes.value(devicePath, Outcome());
        if (outcome.delayMs < 0) {
            m_blocked.append({sequence, outcome.opened});
            return sequence;
        }
        deliverLater(sequence, outcome.opened, outcome.delayMs);
        return sequence;
    }

    // Ends every blocked test now (its result delivered at the next
    // millisecond), with its scripted outcome or the one given.
    void release(std::optional<bool> opened = std::nullopt)
    {
        const auto blocked = std::exchange(m_blocked, {});
        for (const auto &[sequence, scripted] : blocked)
            deliverLater(sequence, opened.value_or(scripted), 1);
    }

    // Ends one blocked test now (its result at the next millisecond).
    void finish(quint64 sequence, bool opened)
    {
        m_blocked.removeIf([&](const auto &b) { return b.first == sequence; });
        deliverLater(sequence, opened, 1);
    }

    struct Request {
        quint64 sequence = 0;
        QString devicePath;
        qint32 baud = 0;
    };
    QList<Request> requests;

private:
    void deliverLater(quint64 sequence, bool opened, int delayMs)
    {
        // Finished timers stay until the tester goes: a test makes a few.
        m_pending.push_back(m_scheduler.createTimer([this, sequence, opened] { emit finished(sequence, opened); }));
        m_pending.back()->setSingleShot(true);
        m_pending.back()->start(delayMs);
    }

    IScheduler &m_scheduler;
    QHash<QString, Outcome> m_outcomes;
    QList<std::pair<quint64, bool>> m_blocked;
    std::vector<std::unique_ptr<ITimer>> m_pending;
    quint64 m_sequence = 0;
};

} // namespace tl::platform
