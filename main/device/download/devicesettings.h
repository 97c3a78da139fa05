#pragma once

#include "device/download/downloadcommand.h"
#include "device/download/downloadobserver.h"
#include "device/download/downloadstate.h"
#include "device/download/requestline.h"

#include <QByteArray>

#include <functional>

namespace tl::download {

// What the clock and erase requests use of the download session that runs
// them: its state, its line, its requests, its timers and its observer.
class DownloadSessionHost : public DownloadTimers
{
public:
    virtual DownloadRunState &runState() = 0;
    virtual PortSearchState &searchState() = 0;
    virtual RequestLine &requestLine() = 0;
    virtual const DownloadTexts &texts() const = 0;
    virtual DownloadObserver &downloadObserver() = 0;
    virtual void beginRequest(int state, const QByteArray &command) = 0;
    virtual void answered() = 0;
    virtual void reconnect() = 0;
    virtual void startTimer(TimerId id) = 0;
    virtual void stopTimer(TimerId id) = 0;
    virtual bool isTimerActive(TimerId id) const = 0;
    virtual void notify(std::function<void()> call) = 0;
    virtual void post(const QString &text) = 0;
    virtual void setLinkState(LinkState state) = 0;

protected:
    ~DownloadSessionHost() = default;
};

// The device's clock and memory: the probes of a run (does it have a clock,
// may it be erased), reading and setting the clock, and erasing, with the
// short answers (Ack, Nak, clock) they get.
class DeviceSettings : private DownloadTimers
{
public:
    explicit DeviceSettings(DownloadSessionHost &host);

    void readClock();
    void setClock(TDateTime date, TDateTime time);
    void eraseDevice();

    // First sends and give-ups of their request timers.
    void askProbeClock();
    void askProbeDelete();
    void askDelete();
    void askDeleteAll();
    void askSetDate();
    void askSetTime();
    void askClock();
    void probeClockGaveUp();
    void probeDeleteGaveUp();
    void shortGaveUp();
    void deleteAllGaveUp();
    void clockGaveUp();

    // The answers the line attributed to the request now awaited.
    void shortAnswered(const AnswerFrame &frame);
    void clockAnswered(const AnswerFrame &frame);

private:
    DownloadSessionHost &m_host;
    QByteArray m_setDateFrame;
    QByteArray m_setTimeFrame;
};

} // namespace tl::download
