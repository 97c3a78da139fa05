// The delta step as the program runs it: a delta-stage file in, the raw
// stage out, then its check.
#include "steps.h"
#include "tempfolder.h"

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The step reports on standard output; the fuzzer's own texts go to
    // standard error.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tl::testsupport::TempFolder folder("tl_fuzz_dravenwy");
    const std::string in = folder.write("in.dat", data, size).string();
    const std::string out = (folder / "out.dat").string();
    char program[] = "Dravenwy";
    char *argv[] = {program, const_cast<char *>(in.c_str()), const_cast<char *>(out.c_str()), nullptr};
    tl::decompress::runDravenwy(3, argv);
    return 0;
}
