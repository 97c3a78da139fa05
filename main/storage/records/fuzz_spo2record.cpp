// The SpO2 record reader (one record) and the backup reader (several in a
// row), then the times a window shows from a record read.
//
// A record is 81,976 bytes. Inputs that long are taken as the file; shorter
// ones stand for a record whose bytes 0..31 (IDs and times) and
// 81,952..81,975 (counts, speed, mode) come first, the rest of the input
// filling the samples, so small inputs reach every field. The input itself
// is also read as a file, which is too short to be a record.
#include "spo2record.h"
#include "tempfolder.h"

#include <tl/dateformat.h>

#include <algorithm>
#include <cstring>
#include <vector>

using tl::records::TSpO2RecordFile;

namespace {

void show(const TSpO2RecordFile &r)
{
    const QString pattern = QStringLiteral("dd-mmm-yyyy hh:nn:ss");
    (void)tl::formatDateTime(pattern, r.JH_time);
    (void)tl::formatDateTime(pattern, r.End_time);
    (void)tl::formatDateTime(pattern, r.sampleTime(std::max(0, r.Datacnt - 1)));
    int64_t sum = 0;
    for (int i = 0; i < r.Datacnt; ++i)
        sum += r.spo2[size_t(i)] + int64_t(r.pr[size_t(i)]);
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tl::testsupport::TempFolder folder("tl_fuzz_spo2");
    constexpr size_t kHead = 32, kTail = 24, kSize = TSpO2RecordFile::kSize;
    std::vector<uint8_t> file(data, data + size);
    if (size < kSize) {
        file.assign(kSize, 0);
        const size_t head = std::min(size, kHead);
        std::memcpy(file.data(), data, head);
        const size_t tail = std::min(size - head, kTail);
        std::memcpy(file.data() + kSize - kTail, data + head, tail);
        std::memcpy(file.data() + kHead, data + head + tail, size - head - tail);
        const QString shortPath = QString::fromStdString(folder.write("short.dat", data, size).string());
        TSpO2RecordFile record;
        tl::records::readSpO2Record(shortPath, record);
    }
    const QString path = QString::fromStdString(folder.write("record.dat", file).string());
    static TSpO2RecordFile record;
    if (tl::records::readSpO2Record(path, record))
        show(record);
    std::vector<TSpO2RecordFile> backup;
    if (tl::records::readSpO2Records(path, backup))
        for (const TSpO2RecordFile &r : backup)
            show(r);
    return 0;
}
