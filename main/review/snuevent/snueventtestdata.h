/*
 * Builds event rows in memory; storing them is left to the caller. The four rows of eventRows()
 * are fixed, and the event list's tests compare orders and CSV text that follow from their exact
 * values, so changing one means changing those expectations. nightRows() computes its values from
 * the row index alone, so the same count gives the same rows each time.
 */
#pragma once

// A night's apnea and hypopnea rows for the event list's tests and pictures.

#include "review/analysis/dmeventtables.h"

#include <vector>

namespace tl::snuevent::testdata {

inline MsTime at(int hour, int minute, int second)
{
    // Hours from 12 on belong to 1 January and earlier ones to the 2nd, so one night runs in order
    // across midnight: at(22, 10, 0) comes before at(1, 40, 0).
    return toMs(encodeDateTime(2017, 1, hour >= 12 ? 1 : 2, hour, minute, second));
}

// Four events in ItemNo order: one without SpO2 values and one of no
// duration at all.
inline std::vector<analysis::SnuEventRow> eventRows()
{
    using R = analysis::SnuEventRow;
    // The duration is derived, in milliseconds, so it cannot disagree with the two times: 22:10:00
    // to 22:10:12 gives 12000. An empty optional stands for a value that was not measured.
    const auto row = [](int item, int no, MsTime start, MsTime end, const char *type, std::optional<int> spo2,
                        std::optional<int> maxPr, std::optional<int> minPr, const char *maxDur, const char *body) {
        R r;
        r.ItemNo = item;
        r.EventNo = no;
        r.StartTi = start;
        r.EndTi = end;
        r.Duration = end - start;
        r.EType = QLatin1String(type);
        r.MinSpo2 = spo2;
        r.MaxPr = maxPr;
        r.MinPr = minPr;
        r.MaxDur = QLatin1String(maxDur);
        r.Body2 = QLatin1String(body);
        return r;
    };
    return {
        row(1, 1, at(22, 10, 0), at(22, 10, 12), "HYP", 91, 70, 60, "", "Restful"),
        row(2, 1, at(22, 30, 5), at(22, 30, 20), "APN", 85, 75, 58, "APN Y", "Awake"),
        row(3, 2, at(23, 1, 0), at(23, 1, 31), "HYP", std::nullopt, std::nullopt, std::nullopt, "HYP Y", "Restless"),
        row(4, 3, at(1, 40, 0), at(1, 40, 0), "HYP", 93, 66, 61, "", "Restful"),
    };
}

// Rows for a picture: a whole night of events.
inline std::vector<analysis::SnuEventRow> nightRows(int count)
{
    std::vector<analysis::SnuEventRow> rows;
    for (int i = 0; i < count; ++i) {
        analysis::SnuEventRow r;
        r.ItemNo = i + 1;
        // Neighbouring rows share a number: 1, 1, 2, 2, 3 and so on.
        r.EventNo = i / 2 + 1;
        // Starts lie 97 seconds apart, more than the longest duration of 33 seconds, so no two
        // events overlap.
        r.StartTi = at(22, 0, 0) + MsTime(i) * 97'000;
        // The product is taken before the remainder, which gives 11 to 33 seconds: i = 3 gives 11
        // + 21 = 32, and i = 4 gives 11 + 28 % 23 = 16.
        r.Duration = (11 + i * 7 % 23) * 1000;
        r.EndTi = r.StartTi + r.Duration;
        r.EType = i % 3 == 0 ? QStringLiteral("APN") : QStringLiteral("HYP");
        r.MinSpo2 = 84 + i * 5 % 11;
        // Runs from 70 to 78 while the minimum below runs from 55 to 60, so the highest rate stays
        // above the lowest in each row.
        r.MaxPr = 70 + i % 9;
        r.MinPr = 55 + i % 6;
        r.Body2 = i % 4 == 0 ? QStringLiteral("Restless") : QStringLiteral("Restful");
        rows.push_back(r);
    }
    return rows;
}

} // namespace tl::snuevent::testdata
