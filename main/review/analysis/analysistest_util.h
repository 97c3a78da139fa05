#pragma once

// Helpers shared by the analysis tests: series from runs of values, a
// temporary program folder and a context pointing at it.

#include "review/analysis/analysiscontext.h"
#include "review/analysis/eventtables.h"
#include "review/analysis/sampleseries.h"
#include "review/analysis/sleepevents.h"
#include "tl/datetime.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>
#include <utility>
#include <vector>

namespace tl::analysis::testing {

// 2024-03-05 22:10:00.
inline MsTime nightStart() { return toMs(encodeDateTime(2024, 3, 5, 22, 10, 0)); }

inline std::vector<double> runs(std::initializer_list<std::pair<double, int>> parts)
{
    std::vector<double> v;
    for (auto [value, times] : parts)
        v.insert(v.end(), size_t(times), value);
    return v;
}

// A series with one point every `stepMs`; a value of 0 is a null point.
inline SampleSeries seriesOf(const std::vector<double> &values, MsTime start = nightStart(), MsTime stepMs = 1000)
{
    SampleSeries s;
    for (size_t k = 0; k < values.size(); ++k) {
        if (values[k] == 0)
            s.addNull(start + MsTime(k) * stepMs);
        else
            s.addPoint(start + MsTime(k) * stepMs, values[k]);
    }
    return s;
}

// The respiration-and-snore channel: 25 points a second.
inline constexpr MsTime kFlowStep = 40;

// Flow alternating around the baseline by `dev` for `seconds` (rounded to
// whole points).
inline void flow(std::vector<double> &v, int dev, double seconds)
{
    const int n = int(seconds * 25 + 0.5);
    for (int k = 0; k < n; ++k)
        v.push_back(RespBaseline + ((k % 2) ? dev : -dev));
}

// `points` points of one value.
inline void level(std::vector<double> &v, double value, int points) { v.insert(v.end(), size_t(points), value); }

struct TempProgram {
    QTemporaryDir dir;
    MemoryEventTables tables;
    AnalysisContext ctx;

    TempProgram()
    {
        ctx.appDir = dir.path();
        ctx.patient = {7, QStringLiteral("C-001"), QStringLiteral("Ann Lee")};
        ctx.texts.BodyStateNames = {QStringLiteral("Unknown"), QStringLiteral("Restful"), QStringLiteral("Restless"),
                                    QStringLiteral("Awake")};
        ctx.tables = &tables;
    }

    QByteArray read(const QString &name) const
    {
        QFile f(dir.path() + QStringLiteral("/temp/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList lines(const QString &name) const
    {
        QStringList l = QString::fromUtf8(read(name)).split(QStringLiteral("\r\n"));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
};

inline QByteArray readFixture(const QString &name)
{
    QFile f(QStringLiteral(TL_ANALYSIS_TESTDATA "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tl::analysis::testing
