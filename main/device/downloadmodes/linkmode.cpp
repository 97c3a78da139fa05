/*
 * Passes the window's actions on a linked device to a download engine it does not own, and keeps
 * the flags for a waiting save and for what the device offers. A save takes two steps: readForSave
 * starts the read, and readEnded later tells the caller whether to store the records.
 */
#include "device/downloadmodes/linkmode.h"

#include "device/download/downloadengine.h"

#include <tl/platform/bytestream.h>

#include <QDateTime>

namespace tl::downloadmodes {

void LinkModeController::setLink(download::DownloadEngine *engine, platform::IByteStream *bridge)
{
    m_engine = engine;
    m_bridge = bridge;
}

download::RecordSlots &LinkModeController::recordSlots() { return m_engine->recordSlots(); }

QStringList LinkModeController::listRow(const download::RecordListRow &row)
{
    return {
        QString::number(row.recordNo), row.startText, row.endText, row.modeText, row.speedText, QString(), QString()};
}

void LinkModeController::featureProbed(download::DeviceFeature feature, bool offered)
{
    (feature == download::DeviceFeature::Clock ? m_clockOffered : m_eraseOffered) = offered;
}

void LinkModeController::readForSave(const QList<int> &records)
{
    if (!m_engine)
        return;
    // Set before the read starts, so an end reported during the call still finds the save waiting.
    m_savePending = true;
    m_engine->readRecords(records);
}

// The exchange clears the flag even when ok is false, so a failed read uses up its save and a
// second call returns false.
bool LinkModeController::readEnded(bool ok) { return std::exchange(m_savePending, false) && ok; }

void LinkModeController::readClock()
{
    if (m_engine)
        m_engine->readClock();
}

void LinkModeController::setClock(const QDate &date, const QTime &time)
{
    if (!m_engine)
        return;
    // The time goes out as the distance from midnight of the same date: 06:00 becomes a quarter of
    // a day.
    const TDateTime day = fromQDateTime(QDateTime(date, QTime(0, 0)));
    m_engine->setClock(day, fromQDateTime(QDateTime(date, time)) - day);
}

void LinkModeController::cancelClock()
{
    if (m_engine)
        m_engine->cancelClock();
}

void LinkModeController::erase()
{
    if (m_engine)
        m_engine->eraseDevice();
}

void LinkModeController::stop()
{
    m_savePending = false;
    m_clockOffered = m_eraseOffered = false;
    // The engine stops while the bridge is still open; only then is the bridge closed.
    if (m_engine)
        m_engine->stop();
    if (m_bridge && m_bridge->isOpen())
        m_bridge->close();
}

void LinkModeController::closeBridge()
{
    if (m_bridge)
        m_bridge->close();
}

} // namespace tl::downloadmodes
