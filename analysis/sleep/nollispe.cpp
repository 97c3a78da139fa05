/*
 * Puts a C interface over one process-wide sleep analyzer, fed either triple by triple or from a
 * file. A run is a reset, then samples, then a finish, after which the result stands in Acc_Res;
 * Nollispe does all of this for one file and copies the outcome to the caller.
 */
#include "nollispe.h"
#include "sleepanalyzer.h"

#include <cstddef>

// Callers read the result by byte offset, so a moved field must stop the build.
static_assert(offsetof(TSleepStateResult, Error_Code) == 0);
static_assert(offsetof(TSleepStateResult, Len) == 2);
static_assert(offsetof(TSleepStateResult, Awake_Time) == 4);
static_assert(offsetof(TSleepStateResult, Restless_Time) == 6);
static_assert(offsetof(TSleepStateResult, Restful_Time) == 8);
static_assert(offsetof(TSleepStateResult, Ressult) == 10);
static_assert(sizeof(TSleepStateResult) == 2892);

extern "C" {
TSleepStateResult Acc_Res;
int32_t Acc_RawDat[3];
}

namespace {

constexpr int32_t kReset = 0xFFFE;
constexpr int32_t kFinish = 0xFFFF;
// At 10 samples per second this is 30 minutes, matching kMinEpochs at one epoch per minute.
constexpr int32_t kMinSamples = 18000;
constexpr int kMinEpochs = 30;

// Built on first use and kept for the life of the process, so samples pile up across calls until a
// reset.
tl::sleep::SleepAnalyzer &analyzer()
{
    static tl::sleep::SleepAnalyzer instance(Acc_Res);
    return instance;
}

void takeSample(int32_t x, int32_t y, int32_t z)
{
    Acc_RawDat[0] = x;
    Acc_RawDat[1] = y;
    Acc_RawDat[2] = z;
    analyzer().sample(x, y, z);
}

} // namespace

extern "C" {

void Trebbick_Interface(int32_t x, int32_t y, int32_t z)
{
    // All three values must match; (0xFFFE, 0, 0) is an ordinary sample. A reset returns here and
    // is not counted as one.
    if (x == kReset && y == kReset && z == kReset) {
        Acc_RawDat[0] = Acc_RawDat[1] = Acc_RawDat[2] = kReset;
        analyzer().reset();
        return;
    }
    if (x == kFinish && y == kFinish && z == kFinish)
        analyzer().finish(); // then counted as a sample like any other triple
    takeSample(x, y, z);
}

// Neither resets nor finishes, so the samples add to those already fed. count may be null, and is
// left untouched when the file cannot be opened.
int32_t readfile_operate(const char *path, int32_t *count)
{
    // File samples go straight to the analysis: values that happen to spell a
    // command triple are motion, not commands.
    const int n = tl::sleep::readMotionFile(path, [](int32_t x, int32_t y, int32_t z) { takeSample(x, y, z); });
    if (n < 0)
        return -1;
    if (count)
        *count = n;
    return 0;
}

int32_t Nollispe(const char *path, TSleepStateResult *result)
{
    Trebbick_Interface(kReset, kReset, kReset);
    int32_t count = 0;
    if (readfile_operate(path, &count) == -1) {
        result->Error_Code = 1;
        result->Len = 0;
        return -1;
    }
    // Checked before the finish command, so a short file is never staged.
    if (count < kMinSamples) {
        result->Error_Code = 2;
        result->Len = 0;
        return -1;
    }
    Trebbick_Interface(kFinish, kFinish, kFinish);
    if (Acc_Res.Len < kMinEpochs) {
        Acc_Res.Error_Code = 3;
        result->Error_Code = 3;
        return -1;
    }
    result->Error_Code = 0;
    result->Len = Acc_Res.Len;
    result->Awake_Time = Acc_Res.Awake_Time;
    result->Restless_Time = Acc_Res.Restless_Time;
    result->Restful_Time = Acc_Res.Restful_Time;
    // Only the first Len stages are written; later entries keep what the caller had there.
    for (int i = 0; i < Acc_Res.Len; ++i)
        result->Ressult[i] = Acc_Res.Ressult[i];
    return 0;
}

} // extern "C"
