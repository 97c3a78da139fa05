/*
 * Stands between the download engine and the next observer: commands go down to the engine, events
 * come back up and are handed on in the same call. The only state kept from the events is
 * m_answered, which start clears, deviceAnswered sets and stop consults. Engine and next observer
 * may both be null; commands and events then have no effect beyond that flag.
 */
#include "device/download/ui/enginelinksearch.h"

#include "device/download/downloadengine.h"

namespace tl::downloadui {

void EngineLinkSearch::start()
{
    // Cleared before the search starts, so that an answer reported from within startSearch is not
    // wiped out.
    m_answered = false;
    if (m_engine)
        m_engine->startSearch();
}

void EngineLinkSearch::stop()
{
    // Once a device answered, the link belongs to the download window.
    if (m_engine && !m_answered)
        m_engine->stop();
}

// Zero rounds are reported as long as no engine is set.
int EngineLinkSearch::searchRounds() const { return m_engine ? m_engine->search().SearchRounds : 0; }

void EngineLinkSearch::deviceAnswered()
{
    // Set before the event is passed on, so a receiver that calls stop while handling it does not
    // close the link.
    m_answered = true;
    if (m_next)
        m_next->deviceAnswered();
}

// The parentheses of the forwarded call shield its commas, so even a call with three arguments is
// one macro argument. The semicolon is part of the macro.
#define TL_PASS(call)                                                                                                  \
    if (m_next)                                                                                                        \
        m_next->call;

void EngineLinkSearch::linkStateChanged(download::LinkState state) { TL_PASS(linkStateChanged(state)) }
void EngineLinkSearch::searchPortSelected(int index) { TL_PASS(searchPortSelected(index)) }
void EngineLinkSearch::portAnswered(int port, qint32 baud, TDateTime at) { TL_PASS(portAnswered(port, baud, at)) }
void EngineLinkSearch::portCounted(int port, int count, TDateTime at) { TL_PASS(portCounted(port, count, at)) }
void EngineLinkSearch::featureProbed(download::DeviceFeature feature, bool offered)
{
    TL_PASS(featureProbed(feature, offered))
}
void EngineLinkSearch::headerProgress(int position, int maximum) { TL_PASS(headerProgress(position, maximum)) }
void EngineLinkSearch::recordListed(const download::RecordListRow &row) { TL_PASS(recordListed(row)) }
void EngineLinkSearch::listingFinished() { TL_PASS(listingFinished()) }
void EngineLinkSearch::noRecords() { TL_PASS(noRecords()) }
void EngineLinkSearch::noDataPanelDue() { TL_PASS(noDataPanelDue()) }
void EngineLinkSearch::clockAnswered(const download::ClockEvent &answer) { TL_PASS(clockAnswered(answer)) }
void EngineLinkSearch::deviceErased() { TL_PASS(deviceErased()) }
// Reads come after the search but still pass through here, as the engine keeps this object as its
// observer.
void EngineLinkSearch::recordRead(int recordNo, int position, int maximum)
{
    TL_PASS(recordRead(recordNo, position, maximum))
}
void EngineLinkSearch::readFinished(bool ok) { TL_PASS(readFinished(ok)) }
void EngineLinkSearch::closeRequested() { TL_PASS(closeRequested()) }
void EngineLinkSearch::message(const QString &text, const QString &caption) { TL_PASS(message(text, caption)) }

#undef TL_PASS

} // namespace tl::downloadui
