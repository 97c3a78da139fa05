/*
 * Runs a session's clock and erase requests as chains of timers, sends and answers. A request
 * starts a timer, an ask method sends the command under a state number, and shortAnswered picks
 * the next step from that number. Setting the clock goes date, Ack, time, Ack; erasing goes
 * permission, Ack, erase, Ack. Probes and user requests share states, so DeleteAllRequested and a
 * running Timer_time tell them apart. Progress is kept in the host; this class holds just the two
 * clock frames.
 */
#include "device/download/devicesettings.h"

#include "device/download/recordlist.h"

namespace tl::download {

DeviceSettings::DeviceSettings(DownloadSessionHost &host) : m_host(host) { }

// A running Timer_time marks a reading that was asked for: clockAnswered tests it to decide
// whether the link goes back to Ready.
void DeviceSettings::readClock()
{
    m_host.runState().AwaitingReply = false;
    m_host.setLinkState(LinkState::Working);
    m_host.startTimer(Timer_time);
}

// Both frames are built now and kept, because they go out in two requests: the time is sent after
// the date's Ack, with the value passed in here.
void DeviceSettings::setClock(TDateTime date, TDateTime time)
{
    const DateTimeParts d = decodeDateTime(date);
    const DateTimeParts t = decodeDateTime(time);
    m_setDateFrame = DownloadCommand::setDate(d.year, d.month, d.day);
    m_setTimeFrame = DownloadCommand::setTime(t.hour, t.minute, t.second);
    m_host.runState().AwaitingReply = false;
    m_host.startTimer(Timer_setDate);
    m_host.setLinkState(LinkState::Working);
}

// Sends no erase yet. With DeleteAllRequested set, an Ack to the permission request leads on to
// Timer_Delfd instead of ending there, so the flag must stand before that answer arrives.
void DeviceSettings::eraseDevice()
{
    m_host.searchState().DeleteAllRequested = true;
    m_host.runState().DeleteChecked = true;
    m_host.runState().AwaitingReply = false;
    m_host.startTimer(Timer_del);
    m_host.setLinkState(LinkState::Working);
}

void DeviceSettings::askProbeClock() { askClock(); }

// Uses the same state as a permission request made for an erase, so both answers end in one case
// of shortAnswered.
void DeviceSettings::askProbeDelete() { m_host.beginRequest(StateAskDelete, DownloadCommand::askDelete()); }

void DeviceSettings::askDelete() { askProbeDelete(); }

void DeviceSettings::askDeleteAll() { m_host.beginRequest(StateDeleteAll, DownloadCommand::deleteAll()); }

void DeviceSettings::askSetDate() { m_host.beginRequest(StateSetDate, m_setDateFrame); }

void DeviceSettings::askSetTime() { m_host.beginRequest(StateSetTime, m_setTimeFrame); }

void DeviceSettings::askClock() { m_host.beginRequest(StateReadClock, DownloadCommand::readClock()); }

// Reports the clock as absent and lets the search go on. ClockChecked must be true from here on,
// since clockGaveUp reads it to tell a probe from a later request.
void DeviceSettings::probeClockGaveUp()
{
    m_host.runState().ClockChecked = true;
    m_host.notify([this] { m_host.downloadObserver().featureProbed(DeviceFeature::Clock, false); });
    m_host.startTimer(Timer_Search);
}

void DeviceSettings::probeDeleteGaveUp()
{
    m_host.notify([this] { m_host.downloadObserver().featureProbed(DeviceFeature::Erase, false); });
    m_host.startTimer(Timer_Search);
}

// Ends a request that got no answer: back to idle, link failed, message posted.
void DeviceSettings::shortGaveUp()
{
    m_host.runState().DownloadState = StateIdle;
    m_host.setLinkState(LinkState::Failed);
    m_host.post(m_host.texts().comErr);
}

void DeviceSettings::deleteAllGaveUp()
{
    m_host.stopTimer(Timer_del);
    shortGaveUp();
}

// Silence means two things. Before the clock was checked it means the device has none, and the run
// reconnects; afterwards it is a communication error.
void DeviceSettings::clockGaveUp()
{
    if (!m_host.runState().ClockChecked) {
        m_host.notify([this] { m_host.downloadObserver().featureProbed(DeviceFeature::Clock, false); });
        m_host.runState().ClockChecked = true;
        m_host.reconnect();
        return;
    }
    m_host.runState().DownloadState = StateIdle;
    m_host.setLinkState(LinkState::Failed);
    m_host.post(m_host.texts().comErr);
}

void DeviceSettings::shortAnswered(const AnswerFrame &frame)
{
    // An answer nobody waits for, or one of another form, changes nothing.
    if (!m_host.runState().AwaitingReply || frame.form != AnswerForm::Short)
        return;
    // Verdict and state are taken before the request is closed, because the state is set to idle
    // before the switch that needs it.
    const bool ack = frame.isAck();
    const int state = m_host.runState().DownloadState;
    m_host.answered();
    m_host.runState().DownloadState = StateIdle;
    switch (state) {
    case StateAskDelete: {
        m_host.stopTimer(Timer_del);
        m_host.stopTimer(Timer_chkDel);
        // Here an Ack grants permission to erase; nothing has been erased yet.
        m_host.runState().DeviceAllowsDelete = ack;
        m_host.startTimer(Timer_viDel);
        // Copied and cleared at once, so that a later probe's Ack cannot start an erase.
        const bool erase = m_host.searchState().DeleteAllRequested;
        m_host.searchState().DeleteAllRequested = false;
        if (ack && erase) {
            m_host.startTimer(Timer_Delfd);
            break;
        }
        if (erase)
            m_host.setLinkState(LinkState::Ready);
        m_host.runState().DeleteChecked = true;
        m_host.reconnect();
        break;
    }
    case StateDeleteAll:
        m_host.stopTimer(Timer_Delfd);
        if (!ack) {
            m_host.setLinkState(LinkState::Failed);
            m_host.post(m_host.texts().comErr);
        } else {
            // The window says so in its own box.
            m_host.setLinkState(LinkState::Ready);
            m_host.notify([this] { m_host.downloadObserver().deviceErased(); });
        }
        break;
    case StateSetDate:
    case StateSetTime:
        // Date and time share this case; the saved state tells which timer to stop and, on Ack,
        // whether the time is still to be sent.
        m_host.stopTimer(state == StateSetDate ? Timer_setDate : Timer_setTime);
        if (!ack) {
            // The device refused the setting.
            m_host.notify([this] {
                m_host.downloadObserver().clockAnswered({ClockEvent::Kind::Refused, 0, QString()});
            });
            m_host.setLinkState(LinkState::Failed);
            m_host.post(m_host.texts().comErr);
        } else if (state == StateSetDate) {
            // The clock counts as set only after the second Ack, so nothing is reported here.
            m_host.startTimer(Timer_setTime);
        } else {
            // One box: the window shows lblTimeSet when told the clock is set.
            m_host.notify([this] { m_host.downloadObserver().clockAnswered({ClockEvent::Kind::Set, 0, QString()}); });
            m_host.setLinkState(LinkState::Ready);
        }
        break;
    default:
        break;
    }
}

void DeviceSettings::clockAnswered(const AnswerFrame &frame)
{
    if (!m_host.runState().AwaitingReply)
        return;
    // Must be read before Timer_time is stopped below, or an asked reading would look like a
    // probe.
    const bool asked = m_host.isTimerActive(Timer_time);
    if (frame.isNak()) {
        // No clock on this device.
        m_host.answered();
        m_host.runState().ClockChecked = true;
        m_host.stopTimer(Timer_time);
        m_host.stopTimer(Timer_chkTime);
        m_host.runState().DeviceHasClock = false;
        m_host.startTimer(Timer_viTime);
        if (asked)
            m_host.setLinkState(LinkState::Ready);
        m_host.reconnect();
        return;
    }
    // A frame that holds no clock answer leaves the request open, with its timers still running.
    const auto clock = frame.form == AnswerForm::Clock ? findClockAnswer(frame.bytes) : std::nullopt;
    if (!clock)
        return;
    m_host.answered();
    m_host.stopTimer(Timer_time);
    m_host.stopTimer(Timer_chkTime);
    m_host.runState().DeviceHasClock = true;
    m_host.startTimer(Timer_viTime);
    // An invalid date still proves that there is a clock; only the time is neither stored nor
    // shown.
    if (clock->valid) {
        m_host.runState().DeviceClockTime = clock->time;
        const ClockEvent shown{ClockEvent::Kind::Read, clock->time, clockText(m_host.texts(), clock->time)};
        m_host.notify([this, shown] { m_host.downloadObserver().clockAnswered(shown); });
    }
    m_host.runState().ClockChecked = true;
    m_host.reconnect();
    if (asked)
        m_host.setLinkState(LinkState::Ready);
}

} // namespace tl::download
