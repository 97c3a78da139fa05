/* Motion-based sleep staging library (libNollispe.so), linked by the main
 * program at load time from its lan/ folder. Not reentrant: one analysis at a
 * time per process. */
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define NOLLISPE_API __attribute__((visibility("default")))
#else
#define NOLLISPE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { kSleepMaxEpochs = 2880 };

/* Stages: 0 restful, 1 restless, 2 awake. Byte offsets, little-endian:
 *    0 Error_Code  uint8   0 ok, 1 file cannot be opened, 2 fewer than
 *                          18000 samples, 3 fewer than 30 epochs
 *    1 reserved    uint8
 *    2 Len         uint16  epochs (minutes)
 *    4 Awake_Time, 6 Restless_Time, 8 Restful_Time  uint16
 *   10 Ressult     uint8[2880], one stage per epoch
 * 2890 bytes of fields; objects take 2892 with the alignment padding, which
 * is what callers allocate. */
typedef struct TSleepStateResult {
    uint8_t Error_Code;
    uint8_t Reserved;
    uint16_t Len;
    uint16_t Awake_Time;
    uint16_t Restless_Time;
    uint16_t Restful_Time;
    uint8_t Ressult[kSleepMaxEpochs];
} __attribute__((aligned(4))) TSleepStateResult;

/* The last analysis, kept until the next reset. */
NOLLISPE_API extern TSleepStateResult Acc_Res;
/* The last triple handed to Trebbick_Interface (commands included). */
NOLLISPE_API extern int32_t Acc_RawDat[3];

/* Stages the motion file at path (lines "x\ty\tz", 10 per second) into
 * result. Returns 0 on success, -1 otherwise (see result->Error_Code). */
NOLLISPE_API int32_t Nollispe(const char *path, TSleepStateResult *result);

/* Feeds every complete sample line of the file to the analysis and counts
 * them into *count. Returns -1 when the file cannot be opened, else 0. */
NOLLISPE_API int32_t readfile_operate(const char *path, int32_t *count);

/* (0xFFFE, 0xFFFE, 0xFFFE) resets, (0xFFFF, 0xFFFF, 0xFFFF) runs the
 * analysis into Acc_Res; any other triple is one motion sample. */
NOLLISPE_API void Trebbick_Interface(int32_t x, int32_t y, int32_t z);

#ifdef __cplusplus
}
#endif
