// The sleep library's file entry. The motion file needs 18,000 lines before
// the staging runs, so besides the input itself a file repeating it to about
// half a megabyte goes through as well.
#include "nollispe.h"
#include "tempfolder.h"

#include <cstdlib>
#include <string>

namespace {

void check(const TSleepStateResult &res)
{
    if (res.Error_Code == 0 && res.Len > kSleepMaxEpochs)
        std::abort();
    if (res.Error_Code == 0 && res.Awake_Time + res.Restless_Time + res.Restful_Time != res.Len)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tl::testsupport::TempFolder folder("tl_fuzz_nollispe");
    static TSleepStateResult res;
    const std::string once = folder.write("once.txt", data, size).string();
    Nollispe(once.c_str(), &res);
    check(res);
    if (size == 0)
        return 0;
    std::string repeated;
    const std::string_view unit(reinterpret_cast<const char *>(data), size);
    while (repeated.size() < 500'000)
        repeated += unit;
    const std::string many = folder.write("many.txt", repeated).string();
    Nollispe(many.c_str(), &res);
    check(res);
    return 0;
}
