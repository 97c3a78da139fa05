/*
 * Each callback turns into plain public state: a flag, a list entry or the latest value, which a
 * test reads after driving the engine. The flags stay set once raised, so a test that needs a
 * fresh start needs a fresh observer; the link state and the two button states follow the engine
 * instead. Time comes from the scheduler given at construction. A helper fills the engine's texts
 * with recognisable words.
 */
#pragma once

// An observer of the download engine that keeps what it was told, with the
// virtual time of each message, for tests.

#include "device/download/downloadobserver.h"

#include <tl/platform/scheduler.h>

#include <QList>
#include <QStringList>

namespace tl::sim {

class RecordingObserver : public download::DownloadObserver
{
public:
    // The clock is borrowed, so it must outlive the observer; without one, recorded times are 0.
    explicit RecordingObserver(const platform::IScheduler *clock = nullptr) : m_clock(clock) { }

    struct Message {
        QString text;
        QString caption;
        qint64 atMs = 0;
    };

    // Only the answer, the end of the listing and the end of reading are logged here, in call
    // order, so a test can compare the sequence; the other callbacks leave no entry.
    QStringList events;
    QList<download::RecordListRow> rows;
    QList<Message> messages;
    QList<int> selectedIndexes;
    // Port and baud of each answer; the date passed along is dropped.
    QList<QPair<int, qint32>> answeredPorts;
    bool answered = false;
    bool listed = false;
    bool noRecordsSeen = false;
    bool noDataPanel = false;
    bool erased = false;
    bool clockWasSet = false;
    int readDone = 0; // 0 running, 1 finished, -1 failed
    bool closeAsked = false;
    bool clockVisible = false;
    bool deleteVisible = false;
    bool clockRefused = false;
    QString clockText;
    // -1 until the panel falls due, which keeps "never" apart from a panel due at time 0.
    qint64 noDataPanelAtMs = -1;
    // The window's view of the link: busy cursor, record buttons.
    download::LinkState link = download::LinkState::Searching;
    bool busy() const { return link == download::LinkState::Working; }
    QList<int> recordsRead;

    QStringList messageTexts() const
    {
        QStringList t;
        for (const auto &m : messages)
            t << m.text;
        return t;
    }

    void deviceAnswered() override
    {
        answered = true;
        events << QStringLiteral("answered");
    }
    void searchPortSelected(int index) override { selectedIndexes << index; }
    void portAnswered(int port, qint32 baud, TDateTime) override { answeredPorts.append({port, baud}); }
    void recordListed(const download::RecordListRow &row) override { rows.append(row); }
    void listingFinished() override
    {
        listed = true;
        events << QStringLiteral("listed");
    }
    void noRecords() override { noRecordsSeen = true; }
    void noDataPanelDue() override
    {
        noDataPanel = true;
        noDataPanelAtMs = now();
    }
    void linkStateChanged(download::LinkState state) override
    {
        link = state;
        // Going back to searching hides both buttons until the features are probed again; other
        // states leave them alone.
        if (state == download::LinkState::Searching)
            clockVisible = deleteVisible = false;
    }
    void featureProbed(download::DeviceFeature feature, bool offered) override
    {
        if (feature == download::DeviceFeature::Clock)
            clockVisible = offered;
        if (feature == download::DeviceFeature::Erase)
            deleteVisible = offered;
    }
    void clockAnswered(const download::ClockEvent &answer) override
    {
        // Only a Read answer replaces the text; Set and Refused just raise their flags, so a
        // refusal leaves the last text read in place.
        switch (answer.kind) {
        case download::ClockEvent::Kind::Read:
            clockText = answer.text;
            break;
        case download::ClockEvent::Kind::Set:
            clockWasSet = true;
            break;
        case download::ClockEvent::Kind::Refused:
            clockRefused = true;
            break;
        }
    }
    void deviceErased() override { erased = true; }
    void recordRead(int recordNo, int, int) override { recordsRead << recordNo; }
    void readFinished(bool ok) override
    {
        readDone = ok ? 1 : -1;
        events << (ok ? QStringLiteral("read") : QStringLiteral("read failed"));
    }
    void closeRequested() override { closeAsked = true; }
    void message(const QString &text, const QString &caption) override { messages.append({text, caption, now()}); }

private:
    qint64 now() const { return m_clock ? m_clock->nowMs() : 0; }
    const platform::IScheduler *m_clock;
};

// Texts that name themselves, so tests can tell messages apart.
inline download::DownloadTexts namedTexts()
{
    download::DownloadTexts t;
    t.sysInfo = QStringLiteral("sysInfo");
    t.comErr = QStringLiteral("comErr");
    t.noData = QStringLiteral("noData");
    t.failConn = QStringLiteral("failConn");
    t.lblDelOk = QStringLiteral("lblDelOk");
    t.lblTimeSet = QStringLiteral("lblTimeSet");
    // Keeps a %1 place marker, so a value put in with QString::arg shows up in the recorded
    // message.
    t.recordLimit = QStringLiteral("recordLimit %1");
    t.ModeNames[0] = QStringLiteral("Spot");
    t.ModeNames[1] = QStringLiteral("Continuous");
    t.ModeNames[2] = QStringLiteral("Sleep");
    return t;
}

} // namespace tl::sim
