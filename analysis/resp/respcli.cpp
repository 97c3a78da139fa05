#include "respcli.h"
#include "pulseahead.h"
#include "respengine.h"

#include <cstdio>

namespace tl::resp {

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
        // The lines are read and filtered a block ahead on a second thread,
        // and the measurements run on a third.
        RespEngine engine([out](int32_t rate) { std::fprintf(out, "%d\n", rate); }, true);
        PulseReadAhead ahead(in);
        while (const PulseBlock *b = ahead.next()) {
            const size_t taken =
                engine.feedFiltered(b->sample.data(), b->flag.data(), b->lowPassed.data(), b->slope.data(), b->size);
            if (taken < b->size) {
                std::fputs("Dimming Flag Error!!!\n", log);
                result = -1;
                break;
            }
        }
        if (result == 0) {
            engine.finish();
            std::fputs("Analyze Finish!!!\n", log);
        }
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        result = -1;
    std::fclose(log);
    return result;
}

} // namespace tl::resp
