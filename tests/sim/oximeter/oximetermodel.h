#pragma once

// The device side of the download protocol: a recording oximeter with a
// seeded memory of records, a clock and an erasable memory, and knobs for
// the faults real devices and lines show. Transports (in-memory ports,
// pseudo-terminals, the fake HID bridge) carry its bytes.

#include <tl/datetime.h>
#include <tl/platform/scheduler.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <array>
#include <functional>
#include <memory>

namespace tl::sim {

// One record in the device's memory, as the device sends it.
struct SimRecord {
    std::array<uint8_t, 6> dateBytes{}; // BCD year-2000, month, day, hour, minute, second
    uint8_t speedByte = 1;              // low nibble: seconds per sample
    uint8_t modeFormatByte = 0x20;      // bits 5..7 mode, bits 0..4 format (2 = three-byte samples)
    uint16_t byteCount = 0;
    QByteArray data; // byteCount bytes (fewer only for a record meant to be cut)

    int sampleWidth() const { return (modeFormatByte & 0x1F) == 2 ? 3 : 2; }

    // A record of `samples` samples starting at the given time, with values
    // drawn from `seed`: mostly valid, some with SpO2 0 or pulse rate below
    // 30, three-byte records with pulse rates above 255.
    static SimRecord generate(uint32_t seed, const DateTimeParts &start, int samples, int width = 2, int mode = 1,
                              int speed = 1);
    // Date bytes from a date-time (BCD).
    static std::array<uint8_t, 6> bcdDate(const DateTimeParts &t);
};

// What the program should hold after reading a record: SpO2 and pulse rate
// per sample, 0/0 where the sample is not valid.
void expectedSamples(const SimRecord &record, QList<int32_t> &spo2, QList<int32_t> &pr, int maxSamples = 10240);

struct SimFaults {
    // Each answer is cut at these offsets into separate deliveries...
    QList<int> splitOffsets;
    // ...or into pieces of this many bytes (0 = whole).
    int chunkSize = 0;
    // Virtual milliseconds before an answer and between its pieces.
    int answerDelayMs = 0;
    int chunkDelayMs = 0;
    // Answer delay for the commands of one code, in place of answerDelayMs
    // (delays that straddle the program's resends and give-ups). The device
    // still answers in order: an answer never overtakes an earlier one.
    QHash<uint8_t, int> delayByCode;
    // Answers to commands of these codes are sent twice, back to back.
    QSet<uint8_t> duplicateCodes;
    // Sent once before the first answer.
    QByteArray noiseFirst;
    // The next N requests get no answer.
    int silentRequests = 0;
    // The next N requests are answered only when the following request
    // arrives (a late answer that crosses the program's resend).
    int lateRequests = 0;
    // The count answer carries status 1.
    bool refuseCount = false;
    // Date and time settings are answered with Nak and change nothing.
    bool refuseClockSetting = false;
    // These headers (1-based) are answered with Nak.
    QSet<int> nakHeaders;
    // The count the device reports instead of its memory's (-1 = memory).
    int reportedCount = -1;
    // Sent in one piece before the next answer to a command with this code.
    QByteArray burst;
    uint8_t burstBeforeCode = 0x04;
};

// How the device answers one command it received, for timing tests: each
// send gets its own plan.
struct AnswerPlan {
    bool silent = false; // the command is missed: no answer
    int delayMs = 0;
    // The delay counts from the end of the previous answer (a device that
    // handles one command at a time and prepares each answer) instead of
    // from the command's arrival. Either way an answer never overtakes an
    // earlier one: the device answers in turn.
    bool afterPrevious = false;
    int pieceSize = 0; // bytes per delivery (0 = whole)
    int pieceMs = 0;   // between deliveries
    QByteArray garbageBefore;
    int copyLagMs = -1; // the line repeats the answer this long after it (-1 = never)
    // Sent in place of the device's answer (a cut or altered answer).
    std::function<QByteArray(const QByteArray &answer)> reshape;
};

class OximeterModel
{
public:
    explicit OximeterModel(platform::IScheduler &scheduler);
    ~OximeterModel();

    // Memory and behaviour.
    QList<SimRecord> records;
    bool hasClock = true;
    bool allowsDelete = true;
    bool deleteFails = false;
    DateTimeParts clock;
    // The rate the device talks at; bytes at another rate are not
    // understood (0 = any rate).
    qint32 rate = 0;
    SimFaults faults;
    // When set, every command is answered as its plan says and the faults
    // above that shape answers are not used.
    std::function<AnswerPlan(const QByteArray &command)> plan;

    // Where the device's bytes go.
    std::function<void(const QByteArray &)> transmit;

    // Bytes from the program, at the rate the line is set to.
    void receive(const QByteArray &bytes, qint32 hostBaud = 0);

    // Log of what the program sent: each arrival as it came, with the
    // virtual time, and every command the device understood.
    struct Arrival {
        qint64 atMs = 0;
        QByteArray bytes;
        qint32 baud = 0;
    };
    QList<Arrival> arrivals;
    QList<QByteArray> commands;
    QByteArray allReceived() const;
    qint64 bytesIn() const { return m_bytesIn; }
    qint64 bytesOut() const { return m_bytesOut; }
    int pendingPieces() const { return int(m_queue.size()); }

    // The answer to one command (no faults applied); empty for none.
    QByteArray answer(const QByteArray &command);

private:
    void handleCommand(const QByteArray &command);
    void sendAnswer(QByteArray bytes, uint8_t code);
    void sendPlanned(const QByteArray &bytes, const AnswerPlan &p);
    // A piece due `delayMs` after the last piece queued, or after now when
    // `fromNow`.
    void queue(const QByteArray &piece, int delayMs, bool fromNow = false);
    void deliverNext();

    platform::IScheduler &m_scheduler;
    std::unique_ptr<platform::ITimer> m_timer;
    QByteArray m_input;
    bool m_noiseSent = false;
    QList<QByteArray> m_held;
    struct Piece {
        qint64 dueMs;
        QByteArray bytes;
    };
    QList<Piece> m_queue;
    qint64 m_bytesIn = 0;
    qint64 m_bytesOut = 0;
};

} // namespace tl::sim
