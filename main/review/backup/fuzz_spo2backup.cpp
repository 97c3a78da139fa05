// The SpO2 backup list reader. Inputs shorter than a record stand for
// records built from 56 bytes each: bytes 0..31 (ID and times) and
// 81,952..81,975 (counts, speed, mode); the raw input is also read.
#include "review/backup/spo2backup.h"

#include <tl/dateformat.h>

#include <cstring>

namespace {

void show(const tl::review::backup::Spo2BackupList &list)
{
    const QString pattern = QStringLiteral("yyyy/mm/dd hh:nn:ss");
    for (const auto &e : list.entries) {
        (void)tl::formatDateTime(pattern, e.start);
        (void)tl::formatDateTime(pattern, e.finish);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    show(tl::review::backup::spo2BackupListFromBytes(raw));

    constexpr int kRecord = 81'976;
    QByteArray built;
    for (size_t at = 0; at + 56 <= size && built.size() < 4 * kRecord; at += 56) {
        QByteArray r(kRecord, '\0');
        std::memcpy(r.data(), data + at, 32);
        std::memcpy(r.data() + 81'952, data + at + 32, 24);
        built += r;
    }
    show(tl::review::backup::spo2BackupListFromBytes(built));
    return 0;
}
