#pragma once

// One decompressed sleep-screener recording turned into its sleep file
// (one record per second), its motion text (the input of the sleep staging)
// and, for a pulse-wave recording, its pulse text (the input of resp).
//
// A decompressed recording is its RecordHead followed by SegCnt segments of
// SegLen bytes, one per second:
//
//   offset  width       content
//   0       2 bytes     SegmentTag AA 55
//   2       byte        SpO2
//   3       byte        pulse rate
//   4       byte        flags; bit 1 = dimming of the pulse-wave channel
//   5       10 x 5      motion groups g0..g4: X = g0*16 + g1>>4,
//                       Y = (g1&15)*256 + g2, Z = g3*16 + (g4&15)
//   55      3-byte      snore channel: 25 groups, Resp = t0*16 + t1>>4,
//           groups      Snore = (t1&15)*256 + t2; pulse-wave channel:
//                       200 groups, sample = t0 + 256*t1 + 65536*t2
//   130     byte        snore channel only: RespRate

#include "kv71container.h"

#include <QString>

namespace tl::kv71 {

enum class ExtractStatus {
    Ok,
    Unreadable,    // missing or shorter than its head
    BadSegLen,     // SegLen outside what the channel needs and the recorder writes
    Truncated,     // fewer bytes than SegCnt segments
    BadSegmentTag, // a segment not starting AA 55
    WriteFailed,
};

struct ExtractResult {
    ExtractStatus status = ExtractStatus::Unreadable;
    Kv71Head head;
    int stagedMinutes = 0; // epochs that gave body states (0: staging failed)
};

// The motion text file of recording i: Acc_data<i>.txt with dlTxt on, else
// the one Acc_dataI.txt rewritten for every recording.
QString motionTextName(int i, bool dlTxt);
QString pulseTextName(int i);
QString respTextName(int i);
QString sleepFileName(int i);

// Reads <workFolder>/NNN.DAT and writes tar<i>.dat, the motion text and
// ppg_dat<i>.txt there; stages the motion with Nollispe. On any failure
// tar<i>.dat is removed, so no garbage night can be saved.
ExtractResult extractKv71Recording(const QString &workFolder, int i, bool dlTxt);

// Patches RespRate of the sleep file tar<i>.dat from resp's output, one
// line per second (fewer lines leave the rest 0, extra lines are ignored).
bool applyRespRates(const QString &workFolder, int i, int seconds);

} // namespace tl::kv71
