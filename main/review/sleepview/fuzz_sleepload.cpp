// The sleep chart loader over one file of either record size: whatever the
// bytes, the series' times never go back and the loader never reads past
// the file.
#include "review/sleepview/sleepload.h"
#include "tempfolder.h"

#include <cstdlib>

namespace {

void checkOrder(const tl::charts::SampleSeries &s)
{
    for (int i = 1; i < s.count(); ++i)
        if (s.ms(i) < s.ms(i - 1))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tl::testsupport::TempFolder folder("tl_fuzz_sleepload");
    const QString path = QString::fromStdString(folder.write("snu1.dat", data, size).string());
    const QString appDir = QString::fromStdString(folder.path().string());
    for (bool snuffle : {true, false}) {
        tl::sleepview::LoadOptions options;
        options.appDir = appDir;
        options.now = [] { return 45000.0; };
        tl::sleepview::SleepPageSeries series;
        // The same file twice: the second copy overlaps the first and is refused.
        const auto outcome = tl::sleepview::LoadSleepCharts({{1, path, snuffle}}, options, series);
        if (outcome.status == tl::sleepview::LoadStatus::Loaded)
            for (const auto *s : {&series.data.ss_snuSpo2A, &series.data.ss_snuPrA, &series.data.ss_bodyA,
                                  &series.data.ss_respA, &series.data.ss_snoreA, &series.data.ss_rrA})
                checkOrder(*s);
        (void)tl::sleepview::LoadSleepCharts({{1, path, snuffle}, {2, path, snuffle}}, options, series);
    }
    return 0;
}
