// The HRV analysis from its input file. A success must come with finite
// values in every field.
#include "hrvanalysis.h"
#include "tempfolder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tl::testsupport::TempFolder folder("tl_fuzz_hrv");
    const std::string path = folder.write("rr.txt", data, size).string();
    THrvParameter r;
    std::memset(&r, 0, sizeof r);
    r.Version = 1000;
    const int32_t code = tl::hrv::analyse(path.c_str(), r);
    if (code == kHrvOk) {
        for (const float value : {r.MeanRR, r.SDNN, r.RMSSD, r.SDSD, r.pNN50, r.TP, r.VLF, r.LF, r.HF, r.LF_HF})
            if (!std::isfinite(value))
                std::abort();
    }
    return 0;
}
