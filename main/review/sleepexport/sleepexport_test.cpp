// The sleep page's export: names, lines, the one replace question, the done
// box, and what a failed write leaves behind.
#include "review/sleepexport/sleepexport.h"

#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "tl/dateformat.h"

#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "shippedlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::sleepexport;
using charts::SleepViewSeries;

namespace {

// An eight-hour window, 28,800 seconds, handed over as the selection. Its two ends go into the
// proposed file name, while the rows take their times from the series; night() starts its points
// at kStart as well.
const TDateTime kStart = encodeDateTime(2017, 1, 1, 22, 0, 0);
const TDateTime kEnd = encodeDateTime(2017, 1, 2, 6, 0, 0);

// Points every `stepMs` from the start, values value0, value0 + 1, ...
void fill(charts::SampleSeries &s, int points, int stepMs, int value0)
{
    // Times are built in whole milliseconds, and the index is widened to MsTime before the
    // multiplication, so the offset is not computed in plain int.
    const MsTime t0 = toMs(kStart);
    for (int i = 0; i < points; ++i)
        s.addPoint(t0 + MsTime(i) * stepMs, value0 + i);
}

// What a load of snore and pulse-wave recordings makes (respiration and
// snore only with a snore recording).
SleepViewSeries night(int seconds, bool withResp)
{
    // The first values differ from series to series, so a swapped column or file shows up in the
    // rows: the third second has SpO2 92, pulse 62 and body state 3.
    SleepViewSeries s;
    fill(s.ss_snuSpo2A, seconds, 1000, 90);
    fill(s.ss_snuPrA, seconds, 1000, 60);
    fill(s.ss_bodyA, seconds, 1000, 1);
    fill(s.ss_rrA, seconds, 1000, 12);
    if (withResp) {
        // Both waves have 25 points per second, 40 ms apart, so their counts differ from those of
        // the per-second series. Three seconds give 75 points here and 3 there, and the file names
        // carry these numbers.
        fill(s.ss_respA, seconds * 25, 40, 2000);
        fill(s.ss_snoreA, seconds * 25, 40, 100);
    }
    return s;
}

// Fixed texts keep the expected lines independent of any language file. FormatDate stays at its
// default, yyyy/MM/dd, which the expected rows rely on.
SleepExportTexts exportTexts()
{
    SleepExportTexts t;
    t.caseIdTitle = QStringLiteral("Patient ID");
    t.nameTitle = QStringLiteral("Name");
    t.timeTitle = QStringLiteral("Time");
    t.spo2Title = QStringLiteral("SpO2 (%)");
    t.prTitle = QStringLiteral("PR (bpm)");
    t.sysInfo = QStringLiteral("Information");
    t.sysWarn = QStringLiteral("Warning");
    t.fExistRep = QStringLiteral("already exists. Replace?");
    t.exportHint = QStringLiteral("Export");
    t.writeFail = QStringLiteral("Cannot write");
    return t;
}

// The name holds letters outside ASCII, so comparing bytes also checks that the patient line is
// written as UTF-8.
const SleepExportPatient kPatient{QStringLiteral("A1"), QStringLiteral("Müller 王")};

// A file that cannot be opened gives the same empty result as an empty file, so callers compare
// with text that is not empty.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SleepExportNames, ProposalAndBaseDerivation)
{
    // One point per second over the whole window, so the count in the names is 28800.
    const SleepViewSeries s = night(28'800, false);
    const QString proposed = proposedSleepExportName(QStringLiteral("A1"), kStart, kEnd, s.ss_snuSpo2A.count());
    EXPECT_EQ(proposed, QStringLiteral("A1_20170101_220000to20170102_060000_28800SpO2"));
    // Both kinds of slash in a case ID become "_", so the ID cannot add folders to the proposed
    // name; the dots stay.
    EXPECT_EQ(proposedSleepExportName(QStringLiteral("../a\\b"), kStart, kEnd, 1),
              QStringLiteral(".._a_b_20170101_220000to20170102_060000_1SpO2"));

    struct Case {
        const char *chosen;
        const char *spo2;
        const char *body; // the base shows in every other file the same way
    };
    // Traced for "night_28800sPo2.csv": the ".csv" goes, the tail matches in any letter case and
    // leaves the base "night", and the Body file adds its own count, giving "night_28800Body.csv".
    // The SpO2 file keeps the spelling the user chose.
    const Case cases[] = {
        {"/d/A1_20170101_220000to20170102_060000_28800SpO2", "/d/A1_20170101_220000to20170102_060000_28800SpO2.csv",
         "/d/A1_20170101_220000to20170102_060000_28800Body.csv"},
        {"/d/night.csv.csv", "/d/night.csv", "/d/night_28800Body.csv"},
        {"/d/night.CSV", "/d/night.csv", "/d/night_28800Body.csv"},
        {"/d/nightspo2", "/d/nightspo2.csv", "/d/night_28800Body.csv"},
        {"/d/night_28800sPo2.csv", "/d/night_28800sPo2.csv", "/d/night_28800Body.csv"},
        // Another count than the SpO2 series': only the four letters go.
        {"/d/night_5SpO2", "/d/night_5SpO2.csv", "/d/night_5_28800Body.csv"},
        {"/d/plain", "/d/plain.csv", "/d/plain_28800Body.csv"},
    };
    for (const Case &c : cases) {
        const auto paths = sleepExportPaths(QString::fromUtf8(c.chosen), s);
        EXPECT_EQ(paths[int(SleepFile::SpO2)], QString::fromUtf8(c.spo2)) << c.chosen;
        EXPECT_EQ(paths[int(SleepFile::Body)], QString::fromUtf8(c.body)) << c.chosen;
    }
    // Each of the other files carries the count of its own series: two seconds give 50 respiration
    // and snore points but 2 rate points.
    const auto paths = sleepExportPaths(QStringLiteral("/d/n"), night(2, true));
    EXPECT_EQ(paths[int(SleepFile::Resp)], QStringLiteral("/d/n_50Resp.csv"));
    EXPECT_EQ(paths[int(SleepFile::Snore)], QStringLiteral("/d/n_50Snore.csv"));
    EXPECT_EQ(paths[int(SleepFile::RR)], QStringLiteral("/d/n_2RR.csv"));
}

TEST(SleepExportLines, HeadLinesRowsAndGapPoints)
{
    SleepViewSeries s;
    // One second before midnight, so the second row must show the next day's date.
    const MsTime t0 = toMs(encodeDateTime(2017, 1, 1, 23, 59, 59));
    // The fractions show that values are cut, not rounded: 97.9 is written as 97 and 61.6 as 61.
    s.ss_snuSpo2A.addPoint(t0, 97.9);
    s.ss_snuPrA.addPoint(t0, 61.6);
    s.ss_snuSpo2A.addNull(t0 + 1000); // a break between two files
    s.ss_snuPrA.addNull(t0 + 1000);
    // Offsets of 960 and 4040 ms check the milliseconds column, including its leading zero:
    // 23:59:59 plus 4040 ms is 00:00:03:040 on the next day.
    s.ss_respA.addPoint(t0 + 960, 2048);
    s.ss_respA.addNull(t0 + 1000);
    s.ss_respA.addPoint(t0 + 4040, 1999.5);

    EXPECT_EQ(sleepFileText(SleepFile::SpO2, s, kPatient, exportTexts()),
              QStringLiteral("# Patient ID: A1, Name: Müller 王\r\n"
                             "# , Time, SpO2 (%), PR (bpm)\r\n"
                             "\r\n"
                             "0 ,  2017/01/01 23:59:59  , 97 , 61\r\n"
                             "1 ,  2017/01/02 00:00:00  , 0 , 0\r\n")
                  .toUtf8());
    EXPECT_EQ(sleepFileText(SleepFile::Resp, s, kPatient, exportTexts()),
              QStringLiteral("# Patient ID: A1, Name: Müller 王\r\n"
                             "# , Time, Resp\r\n"
                             "\r\n"
                             "0 ,  2017/01/01 23:59:59:960  , 2048\r\n"
                             "1 ,  2017/01/02 00:00:00:000  , 0\r\n"
                             "2 ,  2017/01/02 00:00:03:040  , 1999\r\n")
                  .toUtf8());

    // Every date format gives the rows the general formatter would give
    // (a quoted empty literal sends each row through it).
    SleepExportTexts other = exportTexts();
    // Day before month, so a row that ignored the chosen format would differ from one that follows
    // it.
    other.FormatDate = QStringLiteral("dd/MM/yyyy");
    SleepExportTexts slow = other;
    slow.FormatDate += QStringLiteral("''");
    for (SleepFile f : {SleepFile::SpO2, SleepFile::Resp})
        EXPECT_EQ(sleepFileText(f, s, kPatient, other), sleepFileText(f, s, kPatient, slow));
    // The equality above would also hold if both texts were wrong in the same way, so one row is
    // checked against a literal: 2 January reads 02/01/2017.
    EXPECT_TRUE(sleepFileText(SleepFile::Resp, s, kPatient, other).contains(" 02/01/2017 00:00:03:040 "));
}

// Files of several write pieces, across midnight, with negative values and a
// pulse series shorter than the SpO2 series: the written bytes equal rows
// formatted one by one by the general date formatter.
TEST(SleepExportLines, LongFilesEqualRowByRowFormatting)
{
    SleepViewSeries s;
    const MsTime t0 = toMs(encodeDateTime(2017, 1, 1, 23, 40, 0));
    const int points = 60'000; // 40 minutes at 25 per second, about 2.6 MB
    for (int i = 0; i < points; ++i) {
        // The remainder lies between 0 and 5000, so the values run from -2500 to 2500. The largest
        // product, 59,999 * 7919, is about 475 million and fits an int.
        s.ss_respA.addPoint(t0 + MsTime(i) * 40, i * 7919 % 5001 - 2500);
        if (i % 25 == 0) {
            // Every 25th step is a full second, giving 2,400 SpO2 points but only 1,200 pulse
            // points, since those stop halfway. The pulse values have ten digits and stay below
            // the int limit of 2,147,483,647.
            s.ss_snuSpo2A.addPoint(t0 + MsTime(i) * 40, 70 + i % 31);
            if (i < points / 2)
                s.ss_snuPrA.addPoint(t0 + MsTime(i) * 40, 2'000'000'000 + i);
        }
    }
    // Builds the wanted text without the export's own code, one row at a time, so the two can be
    // compared byte for byte.
    const auto expected = [&](SleepFile file) {
        const bool spo2 = file == SleepFile::SpO2;
        const charts::SampleSeries &series = spo2 ? s.ss_snuSpo2A : s.ss_respA;
        // The blanks inside the pattern, together with those of the " , " separators, make the
        // double spaces around the time in each row.
        const QString pattern =
            spo2 ? QStringLiteral(" yyyy/MM/dd hh:mm:ss ") : QStringLiteral(" yyyy/MM/dd hh:mm:ss:zzz ");
        QByteArray text = QStringLiteral("# Patient ID: A1, Name: Müller 王\r\n").toUtf8()
                          + (spo2 ? "# , Time, SpO2 (%), PR (bpm)\r\n\r\n" : "# , Time, Resp\r\n\r\n");
        for (int i = 0; i < series.count(); ++i) {
            text += QByteArray::number(i) + " , " + formatDateTime(pattern, fromMs(series.ms(i))).toUtf8() + " , "
                    + QByteArray::number(series.yInt(i));
            // SpO2 rows beyond the end of the pulse series still get a pulse column, with 0 in it.
            if (spo2)
                text += " , " + QByteArray::number(i < s.ss_snuPrA.count() ? s.ss_snuPrA.yInt(i) : 0);
            text += "\r\n";
        }
        return text;
    };
    QTemporaryDir dir;
    for (SleepFile f : {SleepFile::Resp, SleepFile::SpO2}) {
        const QByteArray want = expected(f);
        // Both rounds use the same path, so the second write also has to replace a file that is
        // already there.
        const QString path = QDir(dir.path()).filePath(QStringLiteral("n.csv"));
        ASSERT_TRUE(writeSleepFile(path, f, s, kPatient, exportTexts(), nullptr));
        // Comparing inside EXPECT_TRUE prints only the file's number on a mismatch, not megabytes
        // of text.
        EXPECT_TRUE(bytes(path) == want) << int(f);
        EXPECT_TRUE(sleepFileText(f, s, kPatient, exportTexts()) == want) << int(f);
    }
    // 2 << 20 is 2,097,152 bytes. If the rows ever got shorter, this would tell that the test no
    // longer covers a file of several pieces.
    EXPECT_GT(expected(SleepFile::Resp).size(), 2 << 20) << "more than two write pieces";
}

// googletest builds a new fixture for each test, so the folder, the queued answers and the
// recorded questions start empty every time.
class SleepExportRun : public ::testing::Test
{
protected:
    QString at(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // Queue the answers for the dialog and the messages before calling this; the export asks for
    // them while it runs.
    SleepExportOutcome run(const SleepViewSeries &s)
    {
        return runSleepExport(s, kPatient, kStart, kEnd, exportTexts(), dialogs, messages);
    }

    QTemporaryDir dir;
    platform::FakeFileDialogs dialogs;
    platform::FakeMessages messages;
};

TEST_F(SleepExportRun, WritesOnlySeriesWithPointsAndListsThem)
{
    struct Case {
        bool withResp;
        QStringList files;
    };
    // The names stand in write order, with SpO2 last and without a count because it keeps the
    // chosen name.
    const Case cases[] = {
        {true, {"n_3Body.csv", "n_75Resp.csv", "n_75Snore.csv", "n_3RR.csv", "n.csv"}},
        {false, {"n_3Body.csv", "n_3RR.csv", "n.csv"}}, // pulse-wave recordings only
    };
    for (const Case &c : cases) {
        // The folder is emptied and made again under the same path. Files left from the first case
        // would otherwise bring up the replace question and spoil the file count.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        dialogs.answers.enqueue(at(QStringLiteral("n")));
        messages.shown.clear();
        const SleepExportOutcome out = run(night(3, c.withResp));
        ASSERT_EQ(out.kind, SleepExportOutcome::Kind::Written);
        QStringList names;
        for (const QString &p : out.written)
            names << QFileInfo(p).fileName();
        EXPECT_EQ(names, c.files);
        // Hidden files are counted too, so a temporary file left behind under a dot name would be
        // noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.files.size()) << "no stray files";
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.last().caption, QStringLiteral("Information"));
        EXPECT_EQ(messages.last().text,
                  QStringLiteral("Export : \r\n") + out.written.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    EXPECT_EQ(dialogs.asked.last().request.fileName, QStringLiteral("A1_20170101_220000to20170102_060000_3SpO2"));
}

TEST_F(SleepExportRun, OneQuestionForAllExistingFilesAndNoWritesNothing)
{
    // Only two of the five targets exist. The question must name just these two, in write order,
    // and come once.
    const QString body = at(QStringLiteral("n_3Body.csv")), spo2 = at(QStringLiteral("n.csv"));
    for (const QString &p : {body, spo2}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    dialogs.answers.enqueue(at(QStringLiteral("n.csv")));
    messages.answers.enqueue(platform::IMessages::Answer::No);
    EXPECT_EQ(run(night(3, true)).kind, SleepExportOutcome::Kind::Declined);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().text, body + QStringLiteral("\r\n") + spo2 + QStringLiteral("\r\n\r\n")
                                        + QStringLiteral("already exists. Replace?"));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages.last().buttons, platform::IMessages::Buttons::YesNo);
    EXPECT_EQ(bytes(body), "old");
    EXPECT_EQ(bytes(spo2), "old");
    // No stops the whole export, including the files that would have replaced nothing.
    EXPECT_FALSE(QFile::exists(at(QStringLiteral("n_75Resp.csv"))));

    dialogs.answers.enqueue(at(QStringLiteral("n.csv")));
    messages.answers.enqueue(platform::IMessages::Answer::Yes);
    EXPECT_EQ(run(night(3, true)).kind, SleepExportOutcome::Kind::Written);
    // The last of three rows has index 2: two seconds after 22:00:00, with 90 + 2, 60 + 2 and, for
    // the body state, 1 + 2.
    EXPECT_TRUE(bytes(spo2).endsWith("2 ,  2017/01/01 22:00:02  , 92 , 62\r\n"));
    EXPECT_TRUE(bytes(body).endsWith("2 ,  2017/01/01 22:00:02  , 3\r\n"));
}

TEST_F(SleepExportRun, NothingLoadedOrCancelledAsksNothingMore)
{
    // Snore points alone do not count as a loaded night, so not even the save dialog opens.
    SleepViewSeries snoreOnly;
    fill(snoreOnly.ss_snoreA, 10, 40, 5);
    EXPECT_EQ(run(snoreOnly).kind, SleepExportOutcome::Kind::NothingLoaded);
    EXPECT_TRUE(dialogs.asked.isEmpty());

    // No answer is queued, which the fake dialog reports as a cancel.
    EXPECT_EQ(run(night(3, false)).kind, SleepExportOutcome::Kind::Cancelled);
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(SleepExportRun, AFileThatCannotBeWrittenStopsWithAMessage)
{
    // The Resp file's name is taken by a folder: Body is written, Resp fails,
    // nothing after it is written and no temporary file is left.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("n_75Resp.csv")));
    dialogs.answers.enqueue(at(QStringLiteral("n")));
    // The folder counts as an existing target, so the replace question comes first and needs a Yes
    // before the write can fail.
    messages.answers.enqueue(platform::IMessages::Answer::Yes);
    const SleepExportOutcome out = run(night(3, true));
    EXPECT_EQ(out.kind, SleepExportOutcome::Kind::Failed);
    EXPECT_EQ(out.written, QStringList{at(QStringLiteral("n_3Body.csv"))});
    EXPECT_EQ(messages.last().text, QStringLiteral("Cannot write ") + at(QStringLiteral("n_75Resp.csv")));
    EXPECT_EQ(messages.last().caption, QStringLiteral("Warning"));
    // The Files filter leaves out the blocking folder, so only the finished Body file may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("n_3Body.csv")});
}

// The parameter is the LanguageIndex whose language file is opened.
class SleepExportLanguage : public ::testing::TestWithParam<int>
{
};

TEST_P(SleepExportLanguage, HoldsEveryExportText)
{
    core::AppGlobals g;
    g.paths = AppPaths::forAppDir(tl::testing::shippedLanDir() + QStringLiteral("/.."));
    g.paths.lanDir = tl::testing::shippedLanDir();
    g.LanguageIndex = GetParam();
    const auto file = core::openLanguageFile(g);
    // Must be an ASSERT: the loop below dereferences the file.
    ASSERT_TRUE(file.has_value());
    // Looks up each key in the opened file itself and names language, section and key, so a
    // missing text can be found from the failure alone.
    for (const core::TextKey &k : sleepExportTextKeys())
        EXPECT_FALSE(file->text(k.section, k.key).isEmpty())
            << GetParam() << " [" << k.section.toStdString() << "] " << k.key.toStdString();
    const SleepExportTexts t = sleepExportTexts(g);
    EXPECT_FALSE(t.writeFail.isEmpty());
    EXPECT_FALSE(t.caseIdTitle.isEmpty());
}

// Range leaves out its end, so the indexes are 1 to 7.
INSTANTIATE_TEST_SUITE_P(AllSeven, SleepExportLanguage, ::testing::Range(1, 8));
