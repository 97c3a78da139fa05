#include "device/download/devicesettings.h"

#include "device/download/recordlist.h"

namespace tl::download {

DeviceSettings::DeviceSettings(DownloadSessionHost &host) : m_host(host) { }

void DeviceSettings::readClock()
{
    m_host.runState().AwaitingReply = false;
    m_host.setLinkState(LinkState::Working);
    m_host.startTimer(Timer_time);
}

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

void DeviceSettings::eraseDevice()
{
    m_host.searchState().DeleteAllRequested = true;
    m_host.runState().DeleteChecked = true;
    m_host.runState().AwaitingReply = false;
    m_host.startTimer(Timer_del);
    m_host.setLinkState(LinkState::Working);
}

void DeviceSettings::askProbeClock() { askClock(); }

void DeviceSettings::askProbeDelete()
{
    m_collectorSize = 10;
    m_host.beginRequest(StateAskDelete, DownloadCommand::askDelete());
}

void DeviceSettings::askDelete() { askProbeDelete(); }

void DeviceSettings::askDeleteAll()
{
    m_collectorSize = 10;
    m_host.beginRequest(StateDeleteAll, DownloadCommand::deleteAll());
}

void DeviceSettings::askSetDate()
{
    m_collectorSize = 10;
    m_host.beginRequest(StateSetDate, m_setDateFrame);
}

void DeviceSettings::askSetTime()
{
    m_collectorSize = 10;
    m_host.beginRequest(StateSetTime, m_setTimeFrame);
}

void DeviceSettings::askClock()
{
    m_collectorSize = 20;
    m_host.beginRequest(StateReadClock, DownloadCommand::readClock());
}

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

void DeviceSettings::parseShortAnswer()
{
    if (!m_host.runState().AwaitingReply)
        return;
    const int take = m_collectorSize - int(m_host.requestLine().collector().size());
    if (take > 0)
        m_host.requestLine().collector().append(m_host.requestLine().assembly().takeFront(take));
    if (m_host.requestLine().collector().size() < kAckSize)
        return;
    const int answer = findShortAnswer(m_host.requestLine().collector());
    if (answer < 0) {
        if (m_host.requestLine().collector().size() >= m_collectorSize)
            m_host.requestLine().collector().clear();
        return;
    }
    const bool ack = answer == 0;
    const int state = m_host.runState().DownloadState;
    m_host.answered();
    m_host.runState().DownloadState = StateIdle;
    m_host.requestLine().empty();
    switch (state) {
    case StateAskDelete: {
        m_host.stopTimer(Timer_del);
        m_host.stopTimer(Timer_chkDel);
        m_host.runState().DeviceAllowsDelete = ack;
        m_host.startTimer(Timer_viDel);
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
            m_host.setLinkState(LinkState::Ready);
            m_host.post(m_host.texts().lblDelOk);
            m_host.notify([this] { m_host.downloadObserver().deviceErased(); });
        }
        break;
    case StateSetDate:
    case StateSetTime:
        m_host.stopTimer(state == StateSetDate ? Timer_setDate : Timer_setTime);
        if (!ack) {
            // The device refused the setting.
            m_host.notify([this] {
                m_host.downloadObserver().clockAnswered({ClockEvent::Kind::Refused, 0, QString()});
            });
            m_host.setLinkState(LinkState::Failed);
            m_host.post(m_host.texts().comErr);
        } else if (state == StateSetDate) {
            m_host.startTimer(Timer_setTime);
        } else {
            m_host.notify([this] { m_host.downloadObserver().clockAnswered({ClockEvent::Kind::Set, 0, QString()}); });
            m_host.setLinkState(LinkState::Ready);
            m_host.post(m_host.texts().lblTimeSet);
        }
        break;
    default:
        break;
    }
}

void DeviceSettings::parseClock()
{
    if (!m_host.runState().AwaitingReply)
        return;
    const int take = m_collectorSize - int(m_host.requestLine().collector().size());
    if (take > 0)
        m_host.requestLine().collector().append(m_host.requestLine().assembly().takeFront(take));
    const bool asked = m_host.isTimerActive(Timer_time);
    if (findPattern(m_host.requestLine().collector(), downloadNak()) >= 0) {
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
    if (m_host.requestLine().collector().size() <= 12)
        return;
    const auto clock = findClockAnswer(m_host.requestLine().collector());
    if (!clock) {
        // A full collector without an answer starts again.
        if (m_host.requestLine().collector().size() >= m_collectorSize)
            m_host.requestLine().collector().clear();
        return;
    }
    m_host.answered();
    m_host.stopTimer(Timer_time);
    m_host.stopTimer(Timer_chkTime);
    m_host.runState().DeviceHasClock = true;
    m_host.startTimer(Timer_viTime);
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
