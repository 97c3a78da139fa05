#include "respcli.h"
#include "pulseinput.h"
#include "respdetector.h"
#include "respengine.h"

#include <cstdio>
#include <vector>

namespace tl::resp {

namespace {

// The lines read, filtered and analysed in turn on this thread, a block at a
// time. Stops at the first line with a bad flag; false then.
bool analyseInTurn(std::FILE *in, RespEngine &engine)
{
    constexpr size_t kBlock = 8192;
    std::vector<int32_t> sample(kBlock), flag(kBlock), lowPassed(kBlock), slope(kBlock);
    PulseLineReader reader(in);
    PulseFilters filters;
    // Kept across lines: a flag that cannot be read keeps the one before.
    int32_t s = 0;
    int32_t f = 0;
    for (bool more = true; more;) {
        const size_t n = reader.nextLines(sample.data(), flag.data(), kBlock, s, f, more);
        filters.filterBlock(sample.data(), n, lowPassed.data(), slope.data());
        if (engine.feedFiltered(sample.data(), flag.data(), lowPassed.data(), slope.data(), n) < n)
            return false;
    }
    return true;
}

} // namespace

int runResp(int argc, char **argv)
{
    std::FILE *log = std::fopen("ZVQ_RespLog.txt", "w");
    if (!log)
        return -1;
    if (argc < 3) {
        std::fputs("Input Parameter Error!\n", log);
        std::fputs("Please Input The Right Parameter: resp.exe input.txt output.txt \n", log);
        std::fclose(log);
        return -1;
    }
    std::FILE *in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(log, "can not open the file %s\n", argv[1]);
        std::fclose(log);
        return -1;
    }
    std::FILE *out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(log, "can not open the file %s\n", argv[2]);
        std::fclose(in);
        std::fclose(log);
        return -1;
    }

    int result = 0;
    {
        // One thread: the reading, the filters and the measurements take
        // turns on it. Handing blocks between threads cost more CPU than
        // it overlapped, and did not shorten the wall time even with four
        // cores free.
        RespEngine engine([out](int32_t rate) { std::fprintf(out, "%d\n", rate); });
        const bool linesGood = analyseInTurn(in, engine);
        if (linesGood) {
            engine.finish();
            std::fputs("Analyze Finish!!!\n", log);
        } else {
            std::fputs("Dimming Flag Error!!!\n", log);
            result = -1;
        }
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        result = -1;
    std::fclose(log);
    return result;
}

} // namespace tl::resp
