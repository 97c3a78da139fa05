#pragma once

// The sleep screener's set-up link: find it among the HID interfaces, read
// and write its settings, erase its memory and switch it to its USB-disk
// mode. Every exchange is one DeviceFrame in an output report and, where the
// device answers, one in an input report. Reads run on a worker thread with
// a time-out; the answers are applied on the owner thread.

#include "deviceframe.h"

#include <tl/platform/hidreports.h>
#include <tl/platform/scheduler.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace tl::hidsetup {

inline constexpr uint16_t kSleepScreenerVendorId = 0x8888;
inline constexpr int kLastInterfaceIndex = 100;
inline constexpr int kReadTimeoutMs = 1000;
inline constexpr int kEraseSeconds = 50;
inline constexpr int kUserIdMax = 20;

// The frame of a reply: it must start at the first data byte and be an
// accepted answer (start, Len, CRC, a known token and command).
std::optional<frames::DeviceFrame> replyFrame(const QByteArray &data);

// The output report of a request: report ID 0, the frame, zeros up to the
// device's output report length.
QByteArray requestReport(const frames::DeviceFrame &frame, int outputLength);

// The user ID as sent: printable ASCII only, at most 20 characters, trimmed;
// one blank when nothing is left.
QByteArray userIdToSend(const QString &text);

// The alarm limits as the edits hold them, corrected into their ranges:
// SpO2 low 85..99, pulse-rate low 30..99, pulse-rate high 100..240; an empty
// edit takes the lower bound. `firstCorrected` is the edit to focus (0, 1, 2)
// or -1.
struct AlarmLimits {
    QString spo2Low, prLow, prHigh;
    int firstCorrected = -1;
};
AlarmLimits correctAlarmLimits(const QString &spo2Low, const QString &prLow, const QString &prHigh);

// What the device told us.
struct SleepScreenerInfo {
    QString softwareVersion; // "a.b.c.d"
    QString hardwareVersion; // "h.l"
    QString productId;
    QString serialNumber;
    QString userId;
    QString statusText;
    std::optional<QDateTime> clock;
    std::optional<int> backlight;
    std::optional<bool> soundAlarm;
    std::optional<int> spo2Low, prLow, prHigh;
};

class SleepScreenerSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Searching, Ready, Busy, Erasing, DiskMode };
    Q_ENUM(State)

    SleepScreenerSession(platform::IHidReports &hid, platform::IScheduler &scheduler, QObject *parent = nullptr);
    // Stops and joins the worker before the device is closed.
    ~SleepScreenerSession() override;

    // The first interface of vendor 0x8888 among indexes 0..100; on success
    // its information is read.
    void search();
    void readInfo();
    void readUserId();
    void writeUserId(const QString &text); // then reads it back
    void readClock();
    void writeClock(const QDateTime &now); // then reads it back
    void readBacklight();
    void writeBacklight(int level);
    void readAlarms();
    // Items 1..4 in order: sound alarm, SpO2 low, PR low, PR high.
    void writeAlarms(bool soundAlarm, int spo2Low, int prLow, int prHigh);
    // EraseMemory; the countdown runs 50 s, the answer is awaited on the
    // worker. An unanswered erase ends with the countdown.
    void erase();
    void enterDiskMode();
    // Stops the worker and closes the device.
    void close();

    State state() const { return m_state; }
    bool found() const { return m_device != nullptr; }
    const SleepScreenerInfo &info() const { return m_info; }
    int eraseSecondsLeft() const { return m_eraseLeft; }

signals:
    void stateChanged(tl::hidsetup::SleepScreenerSession::State state);
    void searchFinished(bool found);
    void infoChanged();
    // A request got no answer within the time-out (or the device failed);
    // once per group of requests.
    void noAnswer();
    void eraseCountdown(int secondsLeft);
    // answered: the device reported the erase complete; else the countdown ran out.
    void eraseFinished(bool answered);
    // The device now presents itself as a USB disk.
    void diskMode();

private:
    struct Step {
        frames::DeviceFrame request;
        bool awaitReply = true;
        int timeoutMs = kReadTimeoutMs;
        // Requests whose answer nobody evaluates read one but do not
        // complain about silence.
        bool complainOnSilence = true;
    };
    void run(std::vector<Step> steps, State during);
    void replyArrived(const QByteArray &data, bool timedOut);
    void stepsDone();
    void apply(const frames::DeviceFrame &frame);
    void setState(State s);
    void joinWorker();
    void eraseTick();

    platform::IHidReports &m_hid;
    std::unique_ptr<platform::ITimer> m_eraseTimer;
    // The device is shared with the worker only while a run is in progress
    // (the owner thread does not touch it then); closed after the join.
    std::unique_ptr<platform::IHidReportDevice> m_device;
    QThread *m_worker = nullptr;
    State m_state = State::Idle;
    SleepScreenerInfo m_info;
    int m_eraseLeft = 0;
    bool m_eraseAnswered = false;
    bool m_diskMode = false;
    bool m_silenceReported = false;
};

} // namespace tl::hidsetup
