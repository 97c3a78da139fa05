// What a streaming bed makes of any bytes: the streaming scan over reads the
// first byte cuts, every frame it finds taken by the bed's session (values,
// alarms, record and temperatures of an assigned patient) in virtual time.
// Nothing may crash, and no record grows past what a record file holds.

#include "live/beds/bedparse.h"
#include "live/beds/bedsession.h"

#include <core/database/bringup.h>
#include <crc8maxim.h>
#include <tl/rxbuffers.h>

#include <tl/platform/virtualscheduler.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tl;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

namespace {

db::Database &database(const QString &folder)
{
    // Never destroyed: the database must not close after Qt's own statics.
    static db::Database &db = *new db::Database;
    static const bool ready = [&] {
        if (db.open(folder + QStringLiteral("/beds.abs")) != db::Database::OpenResult::Opened
            || db::bringUpSchema(db) != db::BringUpResult::Created)
            std::abort();
        db.exec(QStringLiteral("insert into BT_tmp (BedN, IndexNo, Name) values (1, 7, 'Ann Lee')"));
        return true;
    }();
    Q_UNUSED(ready);
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    static QTemporaryDir dir;
    platform::VirtualScheduler scheduler;
    live::BedSessionEnvironment env;
    env.database = &database(dir.path());
    env.dataDir = dir.path() + QStringLiteral("/SPO2 Data");
    env.scheduler = &scheduler;
    env.wallNow = encodeDateTime(2026, 12, 17, 10, 0, 0);
    live::BedSession session(env);

    // With the first byte odd, every frame candidate of the input gets its
    // right CRC, so that any frame contents reach the session.
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (data[0] & 1) {
        auto *b = reinterpret_cast<uint8_t *>(input.data());
        for (qsizetype i = 1; i + 5 <= input.size(); ++i) {
            const qsizetype total = qsizetype(b[i + 3]) + 4;
            if (b[i] == 0xAA && b[i + 1] == 0x55 && b[i + 3] >= 2 && i + total <= input.size())
                b[i + total - 1] = frames::Crc8Maxim(b + i, size_t(total) - 1);
        }
    }
    data = reinterpret_cast<const uint8_t *>(input.constData());

    QByteArray buffer;
    unsigned step = data[0];
    size_t from = 1;
    while (from < size) {
        step = step * 33 + 7;
        const size_t n = std::min<size_t>(size - from, step % 97 + 1);
        if (buffer.size() + 20 > RxAssemblyLimit)
            buffer.clear();
        buffer.append(reinterpret_cast<const char *>(data + from), qsizetype(n));
        const qsizetype end = live::scanStreamFrames(buffer, [&](const frames::DeviceFrame &frame) {
            session.streamFrame(frame);
            return true;
        });
        if (end > buffer.size())
            std::abort();
        if (end > 0)
            buffer.remove(0, end);
        scheduler.advance(step % 1500);
        from += n;

        if (session.records().sampleCount() > records::TSpO2RecordFile::kMaxSamples)
            std::abort();
    }
    session.records().close();
    return 0;
}
