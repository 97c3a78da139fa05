// The sleep-file readers (respiration-and-snore and pulse-wave records),
// then what the windows take from a file read: its start, each second's
// time and the per-second flags.
#include "sleeprecords.h"
#include "tempfolder.h"

#include <tl/dateformat.h>

namespace {

template <class File> void show(const File &f)
{
    if (const auto start = f.header.startTime())
        (void)tl::formatDateTime(QStringLiteral("dd-mmm-yyyy hh:nn:ss"), *start);
    for (size_t k = 0; k < f.seconds.size(); ++k) {
        if (const auto t = f.secondTime(k + 1))
            (void)tl::formatDateTime(QStringLiteral("hh:nn:ss"), *t);
        (void)f.seconds[k].RespRate;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tl::testsupport::TempFolder folder("tl_fuzz_sleepfile");
    const QString path = QString::fromStdString(folder.write("sleep.dat", data, size).string());
    tl::records::SnuSleepFile snu;
    if (tl::records::readSleepFile(path, snu))
        show(snu);
    tl::records::PpgSleepFile ppg;
    if (tl::records::readSleepFile(path, ppg))
        show(ppg);
    return 0;
}
