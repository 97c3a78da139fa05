#include "kv71import.h"

#include "kv71extract.h"

#include "core/database/patients.h"
#include "core/database/rows.h"
#include "core/database/testsupport.h"
#include "storage/records/recordpaths.h"
#include "storage/records/sleeprecords.h"
#include "foldersum.h"
#include "kv71generator.h"
#include "tl/platform/fakeprocesses.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "testfiles.h"

using namespace tl;
using namespace tl::kv71;
namespace gen = tl::sim::kv71;

namespace {

QByteArray bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

using tl::testing::readAll;

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

gen::GeneratedRecord night(uint32_t seconds, bool snore, uint64_t seed = 1, int day = 9)
{
    gen::GeneratorOptions o;
    o.seed = seed;
    o.seconds = seconds;
    o.snore = snore;
    o.day = day;
    return gen::generateRecord(o);
}

class Kv71ImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options.appDir = dir.path();
        texts.fileErr = QStringLiteral("fileErr");
        texts.respFail = QStringLiteral("respFail %1");
    }

    // The real step programs and resp in the program folder.
    void installPrograms()
    {
        for (const QString &name : {kQuillart, kDravenwy, kResp})
            ASSERT_TRUE(QFile::copy(QStringLiteral(TL_APPDIR_PROGRAMS "/") + name, dir.path() + "/" + name));
    }

    QString dat(const std::vector<std::vector<uint8_t>> &recordings)
    {
        const QString path = dir.path() + QStringLiteral("/KV-71/KV-71.DAT");
        QDir().mkpath(dir.path() + QStringLiteral("/KV-71"));
        writeFile(path, bytes(gen::buildKv71Dat(recordings)));
        return path;
    }

    QString work() const { return workFolder(dir.path()); }
    QString inWork(const QString &name) const { return work() + QLatin1Char('/') + name; }

    QTemporaryDir dir;
    ImportOptions options;
    Kv71Texts texts;
    platform::SystemProcesses system;
};

// A pulse-wave night through both real steps, a respiration-and-snore
// recording stored uncompressed: the split files, the decompressed
// recordings, the texts and the sleep files as the generator wrote them.
TEST_F(Kv71ImportTest, GeneratedNightThroughTheRealPrograms)
{
    installPrograms();
    options.dlTxt = true;
    const auto pulse = night(600, false);
    const auto snore = night(120, true, 2, 10);
    const QString path =
        dat({gen::storedRecording(pulse, gen::Stage::Compressed), gen::storedRecording(snore, gen::Stage::Raw)});
    const ImportResult r = runKv71Import(system, options, path, texts);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.isEmpty()) << r.messages.join('\n').toStdString();
    ASSERT_EQ(r.recordings.size(), 2);

    // The split's trace.
    const QByteArray trace = readAll(dir.path() + QStringLiteral("/temp/0R0.txt"));
    EXPECT_TRUE(trace.startsWith("Start at : "));
    EXPECT_TRUE(trace.contains("\r\nfn_tot : 2\r\n"));

    // Decompressed in place; the intermediate stage beside it.
    EXPECT_EQ(readAll(inWork("000.DAT")), bytes(pulse.raw));
    EXPECT_EQ(readAll(inWork("000t.DAT")), bytes(pulse.delta));
    EXPECT_EQ(readAll(inWork("001.DAT")), bytes(gen::storedRecording(snore, gen::Stage::Raw)));
    EXPECT_TRUE(QFileInfo(inWork(kQuillart)).isExecutable());

    const Kv71Recording &p = r.recordings[0];
    EXPECT_EQ(p.startTime, encodeDateTime(2024, 3, 9, 22, 15, 30));
    EXPECT_EQ(p.seconds, 600);
    EXPECT_EQ(p.snoreSeconds, 0);
    EXPECT_EQ(p.deviceId, QStringLiteral("KV71-000123"));
    EXPECT_TRUE(p.needResp);
    EXPECT_DOUBLE_EQ(p.firmware, 2.1);
    EXPECT_EQ(r.recordings[1].snoreSeconds, 120);

    // Motion text: three head lines, ten lines a second, padded to 18,000
    // with the last motion line; CR LF throughout.
    const QList<QByteArray> motion = readAll(inWork("Acc_data1.txt")).split('\n');
    ASSERT_EQ(motion.size(), 3 + 18'000 + 1);
    EXPECT_FALSE(QFile::exists(inWork("Acc_dataI.txt")));
    const QByteArray &segment0 = bytes(pulse.raw).mid(64, 655);
    auto motionLine = [](const QByteArray &seg, int g) {
        const auto *q = reinterpret_cast<const uint8_t *>(seg.constData()) + 5 + 5 * g;
        return QByteArray::number(q[0] * 16 + (q[1] >> 4)) + '\t' + QByteArray::number((q[1] & 15) * 256 + q[2]) + '\t'
               + QByteArray::number(q[3] * 16 + (q[4] & 15)) + '\r';
    };
    // The pulse-wave recording's own file: 6,000 motion lines, then 12,000
    // copies of the last one.
    const QList<QByteArray> pulseMotion = readAll(inWork("Acc_data0.txt")).split('\n');
    ASSERT_EQ(pulseMotion.size(), 3 + 18'000 + 1);
    EXPECT_EQ(pulseMotion[1], QByteArray("#filesize-1 snuTot = 600 s,  snu_Flag : 0\r"));
    const QByteArray pulseLast = motionLine(bytes(pulse.raw).mid(64 + 599 * 655, 655), 9);
    EXPECT_EQ(pulseMotion[3 + 5999], pulseLast);
    EXPECT_NE(pulseMotion[3 + 5998], pulseLast);
    EXPECT_EQ(pulseMotion.count(pulseLast), 12'001);
    // The respiration-and-snore recording (120 s).
    const QByteArray snoreSeg0 = bytes(snore.raw).mid(64, 133);
    EXPECT_EQ(motion[0], QByteArray("# startTime: 2024-03-10 22:15:30:000\r"));
    EXPECT_EQ(motion[1], QByteArray("#filesize-1 snuTot = 120 s,  snu_Flag : -1\r"));
    EXPECT_EQ(motion[2], QByteArray("#X  \tY   \tZ\r"));
    EXPECT_EQ(motion[3], motionLine(snoreSeg0, 0));
    const QByteArray lastSeg = bytes(snore.raw).mid(64 + 119 * 133, 133);
    EXPECT_EQ(motion[3 + 1199], motionLine(lastSeg, 9));
    EXPECT_EQ(motion[3 + 17'999], motionLine(lastSeg, 9));

    // Pulse text: 200 lines a second, sample and dimming flag.
    const QList<QByteArray> ppg = readAll(inWork("ppg_dat0.txt")).split('\n');
    ASSERT_EQ(ppg.size(), 600 * 200 + 1);
    const auto *s0 = reinterpret_cast<const uint8_t *>(segment0.constData());
    EXPECT_EQ(ppg[1], QByteArray::number(s0[58] + 256 * s0[59] + 65536 * s0[60]) + '\t'
                          + QByteArray((s0[4] & 2) ? "1" : "0") + '\r');

    // Sleep files: one record a second from the segments, body states on
    // the ten whole minutes.
    records::PpgSleepFile ppgFile;
    ASSERT_TRUE(records::readSleepFile(inWork("tar0.dat"), ppgFile));
    ASSERT_EQ(ppgFile.seconds.size(), 600u);
    EXPECT_EQ(ppgFile.header.segCnt, 600u);
    EXPECT_EQ(*ppgFile.header.startTime(), p.startTime);
    for (size_t s = 0; s < 600; ++s) {
        const auto *seg = reinterpret_cast<const uint8_t *>(pulse.raw.data()) + 64 + s * 655;
        const auto &rec = ppgFile.seconds[s];
        ASSERT_EQ(rec.SpO2, seg[2]);
        ASSERT_EQ(rec.PR, seg[3]);
        ASSERT_EQ(rec.SegFlags, seg[4]);
        ASSERT_EQ(rec.Pulse[199], seg[55 + 597] + 256 * seg[55 + 598] + 65536 * seg[55 + 599]);
        ASSERT_EQ(rec.AccZ[9], seg[5 + 45 + 3] * 16 + (seg[5 + 45 + 4] & 15));
        ASSERT_EQ(rec.RespRate, 0);
        ASSERT_GE(rec.BodyState, 1);
        ASSERT_LE(rec.BodyState, 3);
    }
    records::SnuSleepFile snuFile;
    ASSERT_TRUE(records::readSleepFile(inWork("tar1.dat"), snuFile));
    ASSERT_EQ(snuFile.seconds.size(), 120u);
    const auto *seg = reinterpret_cast<const uint8_t *>(snore.raw.data()) + 64 + 7 * 133;
    EXPECT_EQ(snuFile.seconds[7].Resp[24], seg[55 + 72] * 16 + (seg[55 + 73] >> 4));
    EXPECT_EQ(snuFile.seconds[7].Snore[24], (seg[55 + 73] & 15) * 256 + seg[55 + 74]);
    EXPECT_EQ(snuFile.seconds[7].RespRate, seg[130]);

    // resp: its lines become the rates of tar0.dat.
    ASSERT_TRUE(runKv71Resp(system, work(), 0, 600, 60'000));
    const QList<QByteArray> rates = readAll(inWork("resp_dat0.txt")).split('\n');
    ASSERT_GE(rates.size(), 600);
    ASSERT_TRUE(records::readSleepFile(inWork("tar0.dat"), ppgFile));
    for (size_t s = 0; s < 600; ++s)
        ASSERT_EQ(ppgFile.seconds[s].RespRate, uint8_t(rates[qsizetype(s)].trimmed().toInt()));
}

// Every file the import and its respiration pass leave for the save and for
// diagnosis, byte for byte as they have always been written: SHA-256 of each
// for a fixed pulse-wave night (compressed, through both steps) and a
// respiration-and-snore recording.
TEST_F(Kv71ImportTest, TheWrittenFilesKeepTheirBytes)
{
    installPrograms();
    options.dlTxt = true;
    const auto pulse = night(900, false, 7, 11);
    const auto snore = night(150, true, 8, 12);
    const ImportResult r = runKv71Import(
        system, options,
        dat({gen::storedRecording(pulse, gen::Stage::Compressed), gen::storedRecording(snore, gen::Stage::Raw)}),
        texts);
    ASSERT_EQ(r.recordings.size(), 2);
    ASSERT_TRUE(runKv71Resp(system, work(), 0, r.recordings[0].seconds, 60'000));
    const struct {
        const char *name;
        const char *sha256;
    } files[] = {
        {"000.DAT", "3831448157a6585d7e92c20607d74a23a8a45809e04eb6addbd1640d4134c3bc"},
        {"000t.DAT", "11eeeb12cf103efe63846ff66c24828a83fc7343fac1241173ce95ad15f1b694"},
        {"001.DAT", "c0cdbbf5ecf7fa86b2e6bd918ded8ca43e925b8032fe498cddb70ea9b01e604c"},
        {"Acc_data0.txt", "26a7bdc21ee9c06041261a0bdc6c8dd31394a8a1219fb806b90b4344c8753ce8"},
        {"Acc_data1.txt", "865665a2d5c7586989e864eeee9cd87f8de7964cca37f42f5376205f3908e7a6"},
        {"ppg_dat0.txt", "9b6db87bdc7361e6bb4a87781c6d997b8bac7917da46350df5e317919b11e0f4"},
        {"resp_dat0.txt", "94545648ce51bc98b3757f04f03582e4564cf9a43856fb0ab7bd824ce3dda953"},
        {"tar0.dat", "712ba9c3ae33738f2062ee5f9cd3a6ea72a6386d931067bde7c30a9e476e2168"},
        {"tar1.dat", "7e88a345116f124581c9ee02564412f70e1f6624fc0009b8bdb638d50d1a2c00"},
    };
    for (const auto &f : files) {
        const QByteArray content = readAll(inWork(QString::fromLatin1(f.name)));
        ASSERT_FALSE(content.isEmpty()) << f.name;
        EXPECT_EQ(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().toStdString(),
                  std::string(f.sha256))
            << f.name;
    }
}

// Data files of several nights, each imported and passed through resp: the
// working folder, byte for byte, as the import has always left it (the
// pulse text is written beside the motion text, the staging and the sleep
// file). Short nights padded to half an hour, a night not a multiple of the
// reading runs, snore recordings between pulse-wave ones, the motion text
// one file per recording or one rewritten.
TEST_F(Kv71ImportTest, SeveralNightsKeepTheirBytes)
{
    installPrograms();
    struct Night {
        uint32_t seconds;
        bool snore;
        gen::Stage stage;
    };
    const struct {
        const char *name;
        bool dlTxt;
        QList<Night> nights;
        const char *sha256;
    } cases[] = {
        {"three pulse-wave nights",
         true,
         {{600, false, gen::Stage::Compressed}, {1799, false, gen::Stage::Raw}, {3660, false, gen::Stage::Compressed}},
         "2fc95307bd6501d2607ba00a593be1eecd7103eae0076c0d44df3274e6cec0e6"},
        {"snore between pulse-wave, one motion file",
         false,
         {{2400, false, gen::Stage::Compressed}, {300, true, gen::Stage::Raw}, {4201, false, gen::Stage::Raw}},
         "642cf229ef4703e22215828f0d58f2dc6ab5de963a3f57a812aec635cf423036"},
        {"snore only",
         true,
         {{1200, true, gen::Stage::Raw}, {0, true, gen::Stage::Raw}},
         "eefb5a2bfcec298f41c96ad0565ebe0d1536ab38fa2fc212c5439a9aeae2280e"},
    };
    uint64_t seed = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        options.dlTxt = c.dlTxt;
        std::vector<std::vector<uint8_t>> recordings;
        for (const Night &n : c.nights) {
            ++seed;
            recordings.push_back(gen::storedRecording(night(n.seconds, n.snore, seed, 1 + int(seed % 28)), n.stage));
        }
        const ImportResult r = runKv71Import(system, options, dat(recordings), texts);
        ASSERT_EQ(r.recordings.size(), c.nights.size());
        EXPECT_TRUE(r.messages.isEmpty());
        // A recording of no seconds counts as pulse-wave, without a text.
        for (const Kv71Recording &rec : r.recordings)
            if (rec.needResp) {
                EXPECT_EQ(runKv71Resp(system, work(), rec.index, rec.seconds, 60'000), rec.seconds > 0);
            }
        const QByteArray sum = tl::testing::folderContentChecksum(
            work(), [](const QString &name) { return name == kQuillart || name == kDravenwy || name == kResp; });
        EXPECT_EQ(sum.toHex().toStdString(), std::string(c.sha256));
    }
}

// A text or sleep file of the first recording that cannot be written (a
// folder stands in its place): that recording is dropped with the data-file
// message and leaves no recording or sleep file, whichever of the files
// written side by side failed; the next recording is imported whole.
TEST_F(Kv71ImportTest, AFileThatCannotBeWrittenDropsItsRecording)
{
    installPrograms();
    options.dlTxt = true;
    const auto first = gen::storedRecording(night(1800, false, 31), gen::Stage::Compressed);
    const auto second = gen::storedRecording(night(600, false, 32, 10), gen::Stage::Raw);
    const QString path = dat({first, second});
    for (const char *blocked : {"ppg_dat0.txt", "Acc_data0.txt", "tar0.dat"}) {
        SCOPED_TRACE(blocked);
        QDir(work()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(inWork(QString::fromLatin1(blocked))));
        const ImportResult r = runKv71Import(system, options, path, texts);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.messages, QStringList{"fileErr  -> 1"});
        ASSERT_EQ(r.recordings.size(), 1);
        EXPECT_EQ(r.recordings[0].index, 1);
        EXPECT_FALSE(QFileInfo(inWork("tar0.dat")).isFile());
        EXPECT_FALSE(QFile::exists(inWork("000.DAT")));
        records::PpgSleepFile f;
        ASSERT_TRUE(records::readSleepFile(inWork("tar1.dat"), f));
        EXPECT_EQ(f.seconds.size(), 600u);
        EXPECT_EQ(readAll(inWork("ppg_dat1.txt")).count('\n'), 600 * 200);
    }
}

// Staging: a 600-second recording keeps body states only on its seconds;
// a recording of 0 seconds has the head lines and 18,000 empty lines.
TEST_F(Kv71ImportTest, ZeroSecondsAndTheSeparateMotionFiles)
{
    options.dlTxt = true;
    const auto empty = night(0, true);
    const auto pulse = night(60, false);
    const ImportResult r = runKv71Import(
        system, options,
        dat({gen::storedRecording(empty, gen::Stage::Raw), gen::storedRecording(pulse, gen::Stage::Raw)}), texts);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.recordings.size(), 2);
    const QList<QByteArray> motion = readAll(inWork("Acc_data0.txt")).split('\n');
    ASSERT_EQ(motion.size(), 3 + 18'000 + 1);
    EXPECT_EQ(motion[3], QByteArray("\r"));
    EXPECT_EQ(motion[18'002], QByteArray("\r"));
    EXPECT_TRUE(QFile::exists(inWork("Acc_data1.txt")));
    EXPECT_FALSE(QFile::exists(inWork("Acc_dataI.txt")));
    records::SnuSleepFile snuFile;
    ASSERT_TRUE(records::readSleepFile(inWork("tar0.dat"), snuFile));
    EXPECT_TRUE(snuFile.seconds.empty());
    EXPECT_EQ(readAll(inWork("tar0.dat")).size(), records::TSnuRecord::kSize);
}

// 30 minutes and 30 seconds: 30 whole minutes staged, the last 30 seconds
// keep body state 0.
TEST_F(Kv71ImportTest, SecondsPastTheLastStagedMinuteStayUnstaged)
{
    const ImportResult r =
        runKv71Import(system, options, dat({gen::storedRecording(night(1830, false), gen::Stage::Raw)}), texts);
    ASSERT_EQ(r.recordings.size(), 1);
    EXPECT_EQ(r.recordings[0].stagedMinutes, 30);
    EXPECT_TRUE(QFile::exists(inWork("Acc_dataI.txt"))); // dlTxt off
    records::PpgSleepFile f;
    ASSERT_TRUE(records::readSleepFile(inWork("tar0.dat"), f));
    ASSERT_EQ(f.seconds.size(), 1830u);
    for (size_t s = 0; s < 1800; ++s)
        ASSERT_GE(f.seconds[s].BodyState, 1) << s;
    for (size_t s = 1800; s < 1830; ++s)
        ASSERT_EQ(f.seconds[s].BodyState, 0) << s;
}

// Bad data files are refused whole or lose only the bad recording; nothing
// of a refused or dropped recording is left to be listed or saved.
TEST_F(Kv71ImportTest, BadInput)
{
    installPrograms();
    const auto good = gen::storedRecording(night(60, false), gen::Stage::Raw);

    struct Case {
        const char *name;
        std::function<std::vector<uint8_t>()> file;
        bool ok;
        int listed;
        QStringList messages;
    };
    auto withRecording = [&](std::function<void(std::vector<uint8_t> &)> change) {
        return [=] {
            auto bad = good;
            change(bad);
            return gen::buildKv71Dat({good, bad});
        };
    };
    const QList<Case> cases{
        {"truncated body",
         [&] {
             auto f = gen::buildKv71Dat({good});
             f.resize(f.size() - 1);
             return f;
         },
         false,
         0,
         {"fileErr"}},
        {"position past the end",
         [&] {
             auto f = gen::buildKv71Dat({good});
             f[4096] = 0xFF;
             f[4097] = 0xFF;
             f[4098] = 0xFF;
             return f;
         },
         false,
         0,
         {"fileErr"}},
        {"count beyond the tables",
         [&] {
             auto f = gen::buildKv71Dat({good});
             f[0] = 0xF6;
             f[1] = 0x01;
             return f;
         },
         false,
         0,
         {"fileErr"}},
        {"shorter than the count",
         [] {
             return std::vector<uint8_t>{1, 0};
         },
         false,
         0,
         {"fileErr"}},
        {"impossible date ends the list",
         withRecording([](auto &b) { b[4] = 13; }),
         true,
         1,
         {"fileErr  -> 2 : 2024-13-9 22:15:30"}},
        {"SegLen too short for the pulse wave",
         withRecording([](auto &b) {
             b[19] = 0x8E;
             b[20] = 2;
         }),
         true,
         1,
         {"fileErr  -> 2"}},
        {"SegLen above 1024",
         withRecording([](auto &b) {
             b[19] = 1;
             b[20] = 4;
         }),
         true,
         1,
         {"fileErr  -> 2"}},
        {"segment tag", withRecording([](auto &b) { b[64 + 655 * 30] = 0; }), true, 1, {"fileErr  -> 2"}},
        {"SegCnt beyond the data", withRecording([](auto &b) { b[21] = 61; }), true, 1, {"fileErr  -> 2"}},
        {"delta stage stored as raw",
         [&] {
             return gen::buildKv71Dat({good, gen::storedRecording(night(60, false), gen::Stage::Delta)});
         },
         true,
         1,
         {"fileErr  -> 2"}},
        {"compressed, SegCnt not a multiple of 60",
         [&] {
             auto c = gen::storedRecording(night(60, false), gen::Stage::Compressed);
             c[21] = 59;
             return gen::buildKv71Dat({good, c});
         },
         true,
         1,
         {"fileErr  -> 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(work()).removeRecursively();
        QDir().mkpath(work());
        writeFile(inWork("005.DAT"), "an earlier import");
        const QString path = dir.path() + QStringLiteral("/KV-71.DAT");
        writeFile(path, bytes(c.file()));
        const ImportResult r = runKv71Import(system, options, path, texts);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.recordings.size(), c.listed);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_FALSE(QFile::exists(inWork("tar1.dat")));
        EXPECT_FALSE(QFile::exists(inWork("001.DAT")));
        EXPECT_EQ(QFile::exists(inWork("000.DAT")), c.listed > 0);
        if (c.ok) {
            EXPECT_FALSE(QFile::exists(inWork("005.DAT")));
        }
    }
}

// The data file cut short on the volume while it is read (the size taken at
// the open, the bytes ending earlier): fileErr, and no recording of it is
// left in the working folder.
TEST_F(Kv71ImportTest, AFileCutShortWhileReadIsRefused)
{
    const auto recording = gen::storedRecording(night(3600, false), gen::Stage::Raw);
    const QString path = dat({recording});
    const QByteArray original = readAll(path);
    ASSERT_GT(original.size(), 2 << 20);
    QDir().mkpath(work());
    const SplitResult whole = splitKv71Dat(path, work(), texts);
    ASSERT_TRUE(whole.ok);
    QDir(work()).removeRecursively();

    int pieces = 0;
    const SplitResult r = splitKv71Dat(path, work(), texts, [&](qint64 at) {
        if (++pieces == 2) {
            ASSERT_TRUE(QFile::resize(path, at + 1000)); // the volume's file shrinks
        }
    });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messages, QStringList{QStringLiteral("fileErr")});
    EXPECT_TRUE(r.recordings.empty());
    EXPECT_TRUE(QDir(work()).entryList(QDir::Files).isEmpty());

    // Cut short past its last recording, in bytes the split does not copy.
    writeFile(path, original + QByteArray(5000, '\0'));
    ASSERT_TRUE(splitKv71Dat(path, work(), texts).ok);
    QDir(work()).removeRecursively();
    const SplitResult tail =
        splitKv71Dat(path, work(), texts, [&](qint64) { QFile::resize(path, original.size() + 4990); });
    EXPECT_FALSE(tail.ok);
    EXPECT_TRUE(QDir(work()).entryList(QDir::Files).isEmpty());
}

// A step program that fails, hangs past its limit or leaves nothing drops
// its recording; the programs get argument vectors in the working folder.
TEST_F(Kv71ImportTest, StepProgramFailures)
{
    installPrograms();
    options.stepTimeLimitMs = 1234;
    const auto compressed = gen::storedRecording(night(60, false), gen::Stage::Compressed);
    const QString path = dat({compressed, compressed});
    struct Case {
        const char *name;
        platform::IProcesses::RunResult result;
        bool writeOutput;
    };
    const QList<Case> cases{
        {"exit code", {true, false, 3, false}, true},
        {"time limit", {true, true, -1, true}, true},
        {"not started", {false, false, -1, false}, false},
        {"no output", {true, false, 0, false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeProcesses fake;
        int calls = 0;
        fake.onRun = [&](const platform::FakeProcesses::Call &call) {
            // The first program of the second recording misbehaves.
            const bool bad = ++calls == 3;
            if (!bad || c.writeOutput) {
                QProcess p;
                p.setWorkingDirectory(call.workingFolder);
                p.start(call.program, call.arguments);
                p.waitForFinished();
            }
            fake.results.enqueue(bad ? c.result : platform::IProcesses::RunResult{true, false, 0, false});
        };
        const QString before = QDir::currentPath();
        const ImportResult r = runKv71Import(fake, options, path, texts);
        EXPECT_EQ(QDir::currentPath(), before);
        ASSERT_EQ(fake.calls.size(), 3);
        EXPECT_EQ(fake.calls[0].program, inWork(kQuillart));
        EXPECT_EQ(fake.calls[0].arguments, (QStringList{"000.DAT", "000t.DAT"}));
        EXPECT_EQ(fake.calls[1].arguments, (QStringList{"000t.DAT", "000.DAT"}));
        EXPECT_EQ(fake.calls[0].workingFolder, work());
        EXPECT_TRUE(fake.calls[0].hidden);
        EXPECT_EQ(fake.calls[0].timeLimitMs, 1234);
        ASSERT_EQ(r.recordings.size(), 1);
        EXPECT_EQ(r.messages, QStringList{"fileErr  -> 2"});
        EXPECT_FALSE(QFile::exists(inWork("tar1.dat")));
    }
}

// resp output with fewer lines than seconds leaves the rest 0; extra lines
// are ignored; only the low byte is kept.
TEST_F(Kv71ImportTest, RespLinesFewerOrMore)
{
    const ImportResult r =
        runKv71Import(system, options, dat({gen::storedRecording(night(60, false), gen::Stage::Raw)}), texts);
    ASSERT_EQ(r.recordings.size(), 1);
    records::PpgSleepFile f;
    writeFile(inWork("resp_dat0.txt"), "12\r\n300\r\n");
    ASSERT_TRUE(applyRespRates(work(), 0, 60));
    ASSERT_TRUE(records::readSleepFile(inWork("tar0.dat"), f));
    EXPECT_EQ(f.seconds[0].RespRate, 12);
    EXPECT_EQ(f.seconds[1].RespRate, 300 & 0xFF);
    EXPECT_EQ(f.seconds[2].RespRate, 0);
    // Lines that are no number give 0, a sign and blanks around are taken,
    // a line may be longer than a block of reading, the last needs no break.
    writeFile(inWork("resp_dat0.txt"), "12\r\n300\r\n\r\nabc\r\n 7 \r\n-1\r\n" + QByteArray(70'000, ' ') + "9\r\n42");
    ASSERT_TRUE(applyRespRates(work(), 0, 60));
    ASSERT_TRUE(records::readSleepFile(inWork("tar0.dat"), f));
    const uint8_t expected[] = {12, 300 & 0xFF, 0, 0, 7, 0xFF, 9, 42, 0};
    for (size_t s = 0; s < std::size(expected); ++s)
        EXPECT_EQ(f.seconds[s].RespRate, expected[s]) << s;
    QByteArray many;
    for (int k = 0; k < 70; ++k)
        many += QByteArray::number(k + 1) + "\r\n";
    writeFile(inWork("resp_dat0.txt"), many);
    ASSERT_TRUE(applyRespRates(work(), 0, 60));
    ASSERT_TRUE(records::readSleepFile(inWork("tar0.dat"), f));
    ASSERT_EQ(f.seconds.size(), 60u);
    EXPECT_EQ(f.seconds[59].RespRate, 60);
}

// A language chosen after the engine was made: the next import speaks it.
TEST_F(Kv71ImportTest, TheNextImportTakesTheTextsGivenBetweenRuns)
{
    const QString path = dir.path() + QStringLiteral("/KV-71.DAT");
    writeFile(path, "not a container");
    platform::FakeProcesses fake;
    Kv71ImportEngine engine(fake, options, texts);
    QSignalSpy finished(&engine, &Kv71ImportEngine::importFinished);
    Kv71Texts german = texts;
    german.fileErr = QStringLiteral("Dateifehler");
    engine.setTexts(german, true);
    ASSERT_TRUE(engine.start(path));
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(finished.at(0).at(1).toStringList(), QStringList{QStringLiteral("Dateifehler")});
}

// The engine: the pass on its worker, stop and resume, a failing resp run
// saved without rates, then the save through the saving code.
TEST_F(Kv71ImportTest, EnginePassStopResumeAndSave)
{
    installPrograms();
    const auto a = gen::storedRecording(night(60, false, 1, 9), gen::Stage::Raw);
    const auto b = gen::storedRecording(night(60, false, 2, 10), gen::Stage::Raw);
    const auto c = gen::storedRecording(night(60, false, 3, 11), gen::Stage::Raw);
    const QString path = dat({a, b, c, a}); // the last a duplicate of the first

    platform::FakeProcesses fake;
    Kv71ImportEngine *engine = nullptr;
    fake.onRun = [&](const platform::FakeProcesses::Call &call) {
        const QString out = call.workingFolder + "/" + call.arguments.value(1);
        if (call.arguments.value(0) == "ppg_dat0.txt") {
            // The user stops the pass while resp works on the first.
            QMetaObject::invokeMethod(
                engine, [&] { engine->stopRespPass(); }, Qt::BlockingQueuedConnection);
            writeFile(out, "15\r\n");
        } else if (call.arguments.value(0) == "ppg_dat1.txt") {
            fake.results.enqueue({true, false, -1, false}); // resp fails
        } else {
            writeFile(out, "17\r\n");
        }
    };
    Kv71ImportEngine e(fake, options, texts);
    engine = &e;
    QSignalSpy finished(&e, &Kv71ImportEngine::importFinished);
    QSignalSpy ended(&e, &Kv71ImportEngine::respPassEnded);
    QSignalSpy failed(&e, &Kv71ImportEngine::respRecordingFailed);
    QSignalSpy ready(&e, &Kv71ImportEngine::saveReady);
    ASSERT_TRUE(e.start(path));
    EXPECT_FALSE(e.start(path));
    ASSERT_TRUE(finished.wait(20'000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    ASSERT_EQ(e.recordings().size(), 4);

    ASSERT_TRUE(ended.wait(20'000));
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_EQ(fake.calls.size(), 1);
    EXPECT_TRUE(e.recordings()[0].respDone);
    EXPECT_FALSE(e.recordings()[1].respDone);

    e.requestSave(); // resumes the pass; the save waits for it
    ASSERT_TRUE(ready.wait(20'000));
    EXPECT_TRUE(e.respComplete());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("respFail 2"));
    EXPECT_EQ(fake.calls.size(), 4);
    EXPECT_TRUE(e.recordings()[1].respFailed);
    if (e.respRunning()) {
        ASSERT_TRUE(ended.wait(20'000));
    }
    EXPECT_TRUE(ended.constLast().at(0).toBool());

    core::testing::DmFixture f;
    f.g.paths = AppPaths::forAppDir(dir.path());
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository patients(f.dm->absDB_main);
    save::SavePatient patient{patients.addPatient({{"CaseID", "A1"}, {"Name", "Ann"}}), "Ann"};
    db::insertRows(f.dm->absDB_main, QStringLiteral("Download_tmp"), {{{"IDs", "KV71-000123"}, {"sel_flag", true}}});
    save::SaveTexts saveTexts;
    const auto out = save::SaveKv71Records(*f.dm, dir.path(), f.g.paths.dataDir, patient,
                                           e.saveEntries({true, true, true, true}), saveTexts);
    EXPECT_EQ(out.saved, 3);
    EXPECT_EQ(out.existing, 1);
    records::PpgSleepFile stored;
    ASSERT_TRUE(records::readSleepFile(records::recordFilePath(f.g.paths.dataDir, patient.indexNo, "snp1"), stored));
    EXPECT_EQ(stored.seconds[0].RespRate, 15);
    ASSERT_TRUE(records::readSleepFile(records::recordFilePath(f.g.paths.dataDir, patient.indexNo, "snp2"), stored));
    EXPECT_EQ(stored.seconds[0].RespRate, 0);
    ASSERT_TRUE(records::readSleepFile(records::recordFilePath(f.g.paths.dataDir, patient.indexNo, "snp3"), stored));
    EXPECT_EQ(stored.seconds[0].RespRate, 17);
    EXPECT_EQ(f.dm->absDB_main.scalar("select count(*) from Snuffle_Table where sNum=60").toInt(), 3);
}

TEST(Kv71Names, NumbersAndFileNames)
{
    EXPECT_EQ(recordingNumber(0), QStringLiteral("000"));
    EXPECT_EQ(recordingNumber(12), QStringLiteral("012"));
    EXPECT_EQ(recordingNumber(123), QStringLiteral("123"));
    EXPECT_EQ(recordingNumber(1000), QStringLiteral("1000"));
    EXPECT_EQ(sleepFileName(12), QStringLiteral("tar12.dat"));
    EXPECT_EQ(pulseTextName(12), QStringLiteral("ppg_dat12.txt"));
    EXPECT_EQ(respTextName(12), QStringLiteral("resp_dat12.txt"));
    EXPECT_EQ(motionTextName(12, true), QStringLiteral("Acc_data12.txt"));
    EXPECT_EQ(motionTextName(12, false), QStringLiteral("Acc_dataI.txt"));
}

} // namespace
