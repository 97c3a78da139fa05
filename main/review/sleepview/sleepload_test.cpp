/*
 * Writes small sleep files to a temporary folder, loads them with LoadSleepCharts and compares the
 * resulting series with compact shape strings, whose times are milliseconds from kBase. The
 * parameterized test runs the loaderCases table through the gap and validity rules; the plain
 * tests cover the span limit, unreadable files and the rotation of the load log. The Loader
 * fixture ties them together: write() must run before the load because it creates the files and
 * returns the refs, and options() supplies a fixed clock so that log text is reproducible.
 */
#include "review/sleepview/sleepfiles_test.h"
#include "review/sleepview/sleepload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tl::sleepview {
namespace {

using namespace testing;
using records::TPpgRecord;
using records::TSnuRecord;

const TDateTime kT0 = encodeDateTime(2017, 1, 1, 22, 0, 0);
const MsTime kBase = toMs(kT0);
TDateTime at(double seconds) { return kT0 + seconds / 86400.0; }

struct FileSpec {
    bool snore = true;
    double startSeconds = 0;
    std::vector<TSnuRecord> snu;
    std::vector<TPpgRecord> ppg;
};

// In a shape, "4000=95" is a point of value 95 at 4000 ms and "N4000" a gap point there. An empty
// string demands an empty series, while nullptr skips the check.
struct LoaderCase {
    const char *name;
    std::vector<FileSpec> files;
    LoadStatus status;
    // Expected shapes (see shape()); nullptr: not looked at.
    const char *spo2, *body, *resp, *snore, *rr;
};

TSnuRecord noRate(TSnuRecord r)
{
    // Bit 7 is set above a 5 in the lower bits, so a reader that only masked the bit would plot a
    // rate of 5 and fail the case.
    r.RespRate = 0x85;
    return r;
}

// Sample k lies 40 * k ms into its second, so respAt(3, 7) as second 6 gives the point 6120=7.
TSnuRecord respAt(int k, int value)
{
    TSnuRecord r = snu(0, 0);
    r.Resp[size_t(k)] = uint16_t(value);
    return r;
}

// The rate byte is read by record kind: in a snore file bit 7 drops that second from the rate
// series, while in a pulse-wave file 0x92 still gives 18, its lower seven bits. A zero rate,
// respiration sample or body state gives no point.
std::vector<LoaderCase> loaderCases()
{
    const auto s95 = snu(95, 60);
    const auto bad = snu(0, 60);
    TSnuRecord holed = snu(0, 0, 0, 0, 10, 0);
    holed.Resp[5] = 0;
    // A point more than 3000 ms after the last gets a gap 1000 ms before it: 1000 and 5000 give
    // N4000, 1000 and 4000 join. Between files the end counts: two seconds from 0 end at 2 s, so a
    // start at 5 s is only 3 s later and leaves the break to the series rule, but a start at 6 s
    // puts N6000 on the file's first second. Respiration steps of 2040 ms join; the 2080 ms from
    // 6120 to 8200 break at 8160. A series still empty takes no gap point.
    return {
        // A file's end is its start + (records - 1) s, one second after its
        // last second.
        {"FileTwoSecondsAfterTheEndJoins",
         {{true, 0, {s95, s95}, {}}, {true, 4, {s95, s95}, {}}},
         LoadStatus::Loaded,
         "0=95,1000=95,4000=95,5000=95",
         "",
         "",
         "",
         ""},
        {"FileThreeSecondsAfterTheEndBreaksOnlyByTheSeriesRule",
         {{true, 0, {s95, s95}, {}}, {true, 5, {s95, s95}, {}}},
         LoadStatus::Loaded,
         "0=95,1000=95,N4000,5000=95,6000=95",
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {"FileFourSecondsAfterTheEndBreaksAtItsStart",
         {{true, 0, {s95, s95}, {}}, {true, 6, {s95, s95}, {}}},
         LoadStatus::Loaded,
         "0=95,1000=95,N6000,6000=95,7000=95",
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {"InvalidSecondsBreakOnlyAfterMoreThanThree",
         {{true, 0, {s95, bad, snu(101, 60), s95, bad, snu(95, 0), bad, s95}, {}}},
         LoadStatus::Loaded,
         "0=95,3000=95,N6000,7000=95",
         nullptr,
         nullptr,
         nullptr,
         nullptr},
        {"ZeroRespirationSampleSkippedWithoutBreak",
         {{true, 0, {holed}, {}}},
         LoadStatus::Loaded,
         "",
         "",
         "0=10,40=10,80=10,120=10,160=10,240=10,280=10,320=10,360=10,400=10,440=10,480=10,520=10,560=10,600=10,"
         "640=10,680=10,720=10,760=10,800=10,840=10,880=10,920=10,960=10",
         "",
         ""},
        {"RespirationBreaksAfterMoreThanTwoSeconds",
         {{true,
           0,
           {respAt(0, 7), snu(0, 0), respAt(1, 7), snu(0, 0), respAt(2, 7), snu(0, 0), respAt(3, 7), snu(0, 0),
            respAt(5, 7)},
           {}}},
         LoadStatus::Loaded,
         nullptr,
         nullptr,
         "0=7,2040=7,4080=7,6120=7,N8160,8200=7",
         nullptr,
         nullptr},
        {"Bit7OfTheRateKeepsSpo2AndBodyOnly",
         {{true, 0, {snu(95, 60, 1, 18, 5, 6), noRate(snu(94, 61, 2, 0, 5, 6))}, {}}},
         LoadStatus::Loaded,
         "0=95,1000=94",
         "0=1,1000=2",
         nullptr,
         nullptr,
         "0=18"},
        {"PulseWaveFileHasNoRespirationAndTakesItsRateFromByte62",
         {{false, 0, {}, {ppg(95, 60, 3, 0x92), ppg(95, 60, 1, 0), ppg(95, 60, 2, 20)}}},
         LoadStatus::Loaded,
         "0=95,1000=95,2000=95",
         "0=3,1000=1,2000=2",
         "",
         "",
         "0=18,2000=20"},
        {"BodyStateZeroNotPlotted",
         {{true, 0, {snu(95, 60, 1), snu(95, 60, 0), snu(95, 60, 2)}, {}}},
         LoadStatus::Loaded,
         nullptr,
         "0=1,2000=2",
         nullptr,
         nullptr,
         nullptr},
        {"OverlappingRecordingsRefused",
         {{true, 0, {s95, s95, s95}, {}}, {false, 1, {}, {ppg(95, 60), ppg(95, 60)}}},
         LoadStatus::Overlap,
         "",
         "",
         "",
         "",
         ""},
        {"GapAfterSnoreFileLeavesPulseWaveSeriesAlone",
         {{false, 0, {}, {ppg(95, 60)}}, {true, 10, {snu(95, 60, 0, 0, 3, 0)}, {}}},
         LoadStatus::Loaded,
         "0=95,N10000,10000=95",
         "",
         nullptr,
         "",
         nullptr},
    };
}

// Serves TEST_P and TEST_F alike; a TEST_F body must not call GetParam(), which aborts outside a
// parameterized test.
class Loader : public ::testing::TestWithParam<LoaderCase>
{
protected:
    QTemporaryDir dir;
    std::vector<SleepFileRef> write(const std::vector<FileSpec> &specs)
    {
        std::vector<SleepFileRef> refs;
        int n = 0;
        for (const FileSpec &f : specs) {
            const QString path = dir.filePath(QStringLiteral("snu%1.dat").arg(++n));
            EXPECT_TRUE(f.snore ? writeSnu(path, at(f.startSeconds), f.snu)
                                : writePpg(path, at(f.startSeconds), f.ppg));
            refs.push_back({n, path, f.snore});
        }
        return refs;
    }
    LoadOptions options(TDateTime from = kT0, TDateTime to = kT0 + 0.5)
    {
        LoadOptions o;
        o.SleepSelStart = from;
        o.SleepSelEnd = to;
        o.appDir = dir.path();
        o.now = [] { return kT0; };
        return o;
    }
};

TEST_P(Loader, FillsTheSeriesByTheGapRules)
{
    const LoaderCase &c = GetParam();
    SleepPageSeries s;
    s.data.ss_rrA.addPoint(MsTime(1), 1.0); // a previous load is forgotten
    const LoadOutcome out = LoadSleepCharts(write(c.files), options(), s);
    ASSERT_EQ(out.status, c.status);
    const std::pair<const char *, const charts::SampleSeries *> checks[] = {{c.spo2, &s.data.ss_snuSpo2A},
                                                                            {c.body, &s.data.ss_bodyA},
                                                                            {c.resp, &s.data.ss_respA},
                                                                            {c.snore, &s.data.ss_snoreA},
                                                                            {c.rr, &s.data.ss_rrA}};
    for (const auto &[expected, series] : checks) {
        if (expected) {
            EXPECT_EQ(shape(*series, kBase).toStdString(), std::string(expected));
        }
    }
    // The pulse rate always gets its points and gaps with the SpO2.
    ASSERT_EQ(s.data.ss_snuPrA.count(), s.data.ss_snuSpo2A.count());
    // The counts were asserted equal just before, so one index is valid in both series. Times and
    // gap flags must match; the values are not compared.
    for (int i = 0; i < s.data.ss_snuPrA.count(); ++i) {
        EXPECT_EQ(s.data.ss_snuPrA.ms(i), s.data.ss_snuSpo2A.ms(i));
        EXPECT_EQ(s.data.ss_snuPrA.isNull(i), s.data.ss_snuSpo2A.isNull(i));
    }
}

INSTANTIATE_TEST_SUITE_P(SleepFiles, Loader, ::testing::ValuesIn(loaderCases()),
                         [](const auto &tc) { return std::string(tc.param.name); });

TEST_F(Loader, RefusesASelectionLongerThanOneDayAndTakesExactlyOne)
{
    const auto refs = write({{true, 0, {snu(95, 60)}, {}}});
    SleepPageSeries s;
    EXPECT_EQ(LoadSleepCharts(refs, options(kT0, kT0 + 1.0), s).status, LoadStatus::Loaded);
    EXPECT_EQ(s.data.ss_snuSpo2A.count(), 1);
    // The limit is inclusive: 86400 s loaded above, 86401 s is refused. Reusing s shows that a
    // refusal also empties what the earlier load left.
    EXPECT_EQ(LoadSleepCharts(refs, options(kT0, at(86401)), s).status, LoadStatus::SpanTooLong);
    EXPECT_TRUE(s.data.ss_snuSpo2A.isEmpty());
    // The successful load took the free number 0, so a log written by the refused one would have
    // been number 1.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("temp/SnoreChart1.txt")))); // no log for a refusal
}

TEST_F(Loader, AnUnreadableFileLeavesNothingLoaded)
{
    auto refs = write({{true, 0, {snu(95, 60)}, {}}, {true, 10, {snu(95, 60)}, {}}});
    SleepPageSeries s;
    // The first file stays readable, so this shows that its points are dropped as well when a
    // later file fails.
    QFile::resize(refs[1].path, 100); // shorter than its header record
    LoadOutcome out = LoadSleepCharts(refs, options(), s);
    EXPECT_EQ(out.status, LoadStatus::FileError);
    EXPECT_EQ(out.file, refs[1].path);
    EXPECT_TRUE(s.data.ss_snuSpo2A.isEmpty());
    refs[1].path = dir.filePath(QStringLiteral("missing.dat"));
    EXPECT_EQ(LoadSleepCharts(refs, options(), s).status, LoadStatus::FileError);
}

TEST_F(Loader, LogKeepsTheLastFourLoadsNewestAsNumberThree)
{
    const auto refs = write({{true, 0, {snu(95, 60)}, {}}});
    const QString temp = dir.filePath(QStringLiteral("temp"));
    auto log = [&](int n) {
        QFile f(temp + QStringLiteral("/SnoreChart%1.txt").arg(n));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Loads 0 to 3 fill the four free numbers. Load 4 moves each log down one and takes number 3,
    // and load 5 does so again, which leaves loads 2, 3, 4 and 5 under the numbers 0 to 3. The
    // clock's second identifies the load.
    for (int i = 0; i < 6; ++i) {
        LoadOptions o = options();
        o.now = [i] { return at(i); };
        SleepPageSeries s;
        ASSERT_EQ(LoadSleepCharts(refs, o, s).status, LoadStatus::Loaded);
    }
    EXPECT_EQ(log(3), QStringLiteral("Start at: 2017/01/01 22:00:05:000\r\nEnd at: 2017/01/01 22:00:05:000\r\n"));
    EXPECT_TRUE(log(0).startsWith(QStringLiteral("Start at: 2017/01/01 22:00:02")));
    EXPECT_TRUE(log(2).startsWith(QStringLiteral("Start at: 2017/01/01 22:00:04")));
    EXPECT_FALSE(QFile::exists(temp + QStringLiteral("/SnoreChart4.txt")));
}

} // namespace
} // namespace tl::sleepview
