// The updater's pieces: version texts, the version file, trust, server
// paths, the package reader, the staged install and the transfers.
#include "durablefile.h"
#include "installjournal.h"
#include "safepath.h"
#include "signature.h"
#include "stagedinstall.h"
#include "tarreader.h"
#include "testkeys.h"
#include "transfer.h"
#include "versionfile.h"

#include "foldersum.h"
#include "httptestserver.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace tl::updater {
namespace {

using testing::TarEntry;
using testing::TestKey;

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(CompareVersions, Table)
{
    struct Case {
        const char *newer, *current;
        int sign; // of the result
    } cases[] = {
        {"V6.1.0.1", "6.1.0.0", 1}, {"6.1.0", "6.1.0.0", 0},     {"6.1.a", "6.1.0", 1},      {"6.10", "6.9", 1},
        {"Ver 6.2", "6.1.9.9", 1},  {"", "6.1.0.0", -1},         {"6.1.0.0", "6.1.0.1", -1}, {"v6.2 (beta)", "6.1", 1},
        {"6.1.0", "6.1.a", 0},      {"6.1.0.0.9", "6.1.0.0", 0}, {"99999999999", "1", 1},    {" 6 . 2 ", "6.1", 1},
    };
    for (const Case &c : cases) {
        const int r = CompareVersions(QString::fromUtf8(c.newer), QString::fromUtf8(c.current));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.newer << " vs " << c.current;
    }
}

QByteArray versionFileText(const QByteArray &files, const QByteArray &extra = {})
{
    const QByteArray digest(64, 'a');
    return "[parameter]\r\nver=6.2.0.0\r\n[update]\r\nup_mode=0\r\n[files]\r\nexeName=Corvenna\r\n" + files
           + "\r\n[sha256]\r\nQorv_files.tar.gz=" + digest + "\r\n[size]\r\nQorv_files.tar.gz=10\r\n" + extra;
}

TEST(VersionFile, ListsEndAtTheFirstEmptyEntry)
{
    QByteArray ten;
    for (int i = 1; i <= 11; ++i)
        ten += "lanIdx" + QByteArray::number(i) + "=a" + QByteArray::number(i) + "\r\n";
    VersionFileResult r = parseVersionFile(versionFileText(ten + "file1=\r\nfile2=b\r\n"));
    ASSERT_TRUE(r.file) << r.error.toStdString();
    EXPECT_EQ(r.file->lanIdx.size(), 10);
    EXPECT_EQ(r.file->files.size(), 0);

    r = parseVersionFile(versionFileText("lanIdx1=x\r\nlanIdx2=\r\nlanIdx3=y\r\nfile1=lan\\para.ini\r\nfile2=c"));
    ASSERT_TRUE(r.file);
    EXPECT_EQ(r.file->lanIdx, QStringList{QStringLiteral("x")});
    EXPECT_EQ(r.file->files, (QStringList{QStringLiteral("lan/para.ini"), QStringLiteral("c")}));
    EXPECT_EQ(r.file->updateFileName(), kPackageFileName);
}

TEST(VersionFile, OneBadEntryOrAnUncoveredUpdateRefusesTheFile)
{
    const QByteArray refused[] = {
        versionFileText("lanIdx1=x\r\nfile1=ok\r\nfile2=../x"),
        versionFileText("lanIdx1=/etc/passwd"),
        versionFileText("exelan1=C:\\x\r\nfile1=a/../../b"),
        "[parameter]\r\nver=7\r\n[files]\r\nexeName=Corvenna\r\n", // package not covered
        "[update]\r\nup_mode=1\r\n[files]\r\nexelan1=setup\r\n[sha256]\r\nQorv_files.tar.gz=" + QByteArray(64, 'a')
            + "\r\n[size]\r\nQorv_files.tar.gz=1\r\n", // installer not covered
        "[parameter]\r\nver=7\r\n[sha256]\r\nQorv_files.tar.gz=zz\r\n[size]\r\nQorv_files.tar.gz=1\r\n",
        // A digest with a Latin-1 or a wide character among its 64 digits.
        "[parameter]\r\nver=7\r\n[sha256]\r\nQorv_files.tar.gz=" + QByteArray(63, 'a')
            + "\xc3\xa9\r\n[size]\r\nQorv_files.tar.gz=1\r\n",
        "[parameter]\r\nver=7\r\n[sha256]\r\nQorv_files.tar.gz=" + QByteArray(63, 'a')
            + "\xe0\xa5\xa6\r\n[size]\r\nQorv_files.tar.gz=1\r\n",
    };
    for (const QByteArray &text : refused)
        EXPECT_FALSE(parseVersionFile(text).file) << text.toStdString();
}

TEST(Signature, Table)
{
    const TestKey key, other, next;
    const QByteArray file = versionFileText("lanIdx1=x");
    const QByteArray good = key.signatureFile(file);
    QByteArray flippedFile = file;
    flippedFile[10] = char(flippedFile[10] ^ 1);
    QByteArray rawSig = key.sign(file);
    rawSig[5] = char(rawSig[5] ^ 0x80);

    struct Case {
        const char *what;
        QByteArray file, signature;
        QList<QByteArray> keys;
        TrustResult expected;
    } cases[] = {
        {"good", file, good, {key.publicKey()}, TrustResult::Trusted},
        {"bit flipped in the file", flippedFile, good, {key.publicKey()}, TrustResult::Rejected},
        {"bit flipped in the signature", file, rawSig.toBase64(), {key.publicKey()}, TrustResult::Rejected},
        {"wrong key", file, good, {other.publicKey()}, TrustResult::Rejected},
        {"truncated signature", file, key.sign(file).left(63).toBase64(), {key.publicKey()}, TrustResult::BadFormat},
        {"truncated file", file.left(file.size() - 1), good, {key.publicKey()}, TrustResult::Rejected},
        {"not base64", file, "%%%", {key.publicKey()}, TrustResult::BadFormat},
        {"no key", file, good, {}, TrustResult::NoKey},
        {"malformed key only", file, good, {QByteArray(31, 'k')}, TrustResult::NoKey},
        {"rotation: signed with the second key",
         file,
         next.signatureFile(file),
         {key.publicKey(), next.publicKey()},
         TrustResult::Trusted},
        {"rotation: second key not shipped", file, next.signatureFile(file), {key.publicKey()}, TrustResult::Rejected},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verifyVersionFile(c.file, c.signature, c.keys), c.expected) << c.what;
    EXPECT_EQ(parsePublicKey(key.publicKeyText()), key.publicKey());
    EXPECT_TRUE(parsePublicKey(QStringLiteral("abc")).isEmpty());
}

TEST(SafePath, Table)
{
    struct Case {
        const char *name;
        const char *expected; // nullptr: refused
    } cases[] = {
        {"lan\\para.ini", "lan/para.ini"},
        {"Corvenna", "Corvenna"},
        {"a/b/c.so", "a/b/c.so"},
        {"../x", nullptr},
        {"/etc/x", nullptr},
        {"C:\\x", nullptr},
        {"a/../../b", nullptr},
        {"", nullptr},
        {"a//b", nullptr},
        {"./a", nullptr},
        {"a\nb", nullptr},
        {"..", nullptr},
        {"\\\\server\\x", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QString> r = checkedRelativePath(QString::fromUtf8(c.name));
        if (c.expected)
            EXPECT_EQ(r.value_or(QStringLiteral("<refused>")), QString::fromUtf8(c.expected)) << c.name;
        else
            EXPECT_FALSE(r) << c.name;
    }

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    QFile::link(QStringLiteral("/tmp"), dir.path() + QStringLiteral("/out"));
    EXPECT_TRUE(pathBelow(dir.path(), QStringLiteral("real/x")));
    EXPECT_FALSE(pathBelow(dir.path(), QStringLiteral("out/x"))) << "a link inside the folder leads out";
}

TEST(TarReader, ExtractsFilesAndFoldersWithTheirExecuteBits)
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/p.tar.gz");
    ASSERT_TRUE(testing::writeGzip(archive, testing::tarArchive({
                                                {"./", {}, '5'},
                                                {"./lan/", {}, '5'},
                                                {"./lan/para.ini", "[parameter]\r\nver=6.2\r\n"},
                                                {"Corvenna", QByteArray(1500, 'x'), '0', {}, 0755},
                                                {"lib/deep/empty.so", {}},
                                            })));
    const ExtractResult r = extractTarGz(archive, dir.path() + QStringLiteral("/out"));
    ASSERT_EQ(r.error, TarError::None);
    EXPECT_EQ(r.files, (QStringList{QStringLiteral("lan/para.ini"), QStringLiteral("Corvenna"),
                                    QStringLiteral("lib/deep/empty.so")}));
    EXPECT_EQ(fileBytes(dir.path() + QStringLiteral("/out/Corvenna")), QByteArray(1500, 'x'));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/out/Corvenna")).isExecutable());
    EXPECT_FALSE(QFileInfo(dir.path() + QStringLiteral("/out/lan/para.ini")).isExecutable());
    EXPECT_EQ(QFileInfo(dir.path() + QStringLiteral("/out/lib/deep/empty.so")).size(), 0);
}

TEST(TarReader, PaxHeadersGiveLongNamesAndSizes)
{
    QTemporaryDir dir;
    const QByteArray longName = "lib/" + QByteArray(120, 'n') + "/" + QByteArray(80, 'm') + ".so";
    const QByteArray content(3000, 'c');
    // The entry's own header names something else and a wrong size; the pax
    // values stand. A global header's keys are read and left unused.
    QList<TarEntry> entries{testing::paxHeader({{"comment", "built"}, {"path", "ignored"}}, 'g'),
                            testing::paxHeader({{"mtime", "1700000000.5"}, {"path", longName}}),
                            {"short", content},
                            testing::paxHeader({{"size", "3000"}}),
                            {"sized", content}};
    QByteArray tar = testing::tarArchive(entries);
    // The "sized" header (the fifth block group) announces 1 byte: the pax size rules.
    const qsizetype sized = tar.indexOf("sized");
    ASSERT_GT(sized, 0);
    std::memcpy(tar.data() + sized + 124, "00000000001", 11);
    qint64 sum = 0;
    std::memset(tar.data() + sized + 148, ' ', 8);
    for (int i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(tar[sized + i]);
    const QByteArray chk = QByteArray::number(sum, 8).rightJustified(6, '0');
    std::memcpy(tar.data() + sized + 148, chk.constData(), 6);
    tar[sized + 154] = '\0';
    const QString archive = dir.path() + QStringLiteral("/p.tar.gz");
    ASSERT_TRUE(testing::writeGzip(archive, tar));
    const ExtractResult r = extractTarGz(archive, dir.path() + QStringLiteral("/out"));
    ASSERT_EQ(r.error, TarError::None);
    EXPECT_EQ(r.files, (QStringList{QString::fromLatin1(longName), QStringLiteral("sized")}));
    EXPECT_EQ(fileBytes(dir.path() + QStringLiteral("/out/") + QString::fromLatin1(longName)), content);
    EXPECT_EQ(fileBytes(dir.path() + QStringLiteral("/out/sized")), content);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/out/short")));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/out/ignored")));
}

TEST(TarReader, RefusesWhatCouldLeaveTheFolderOrIsNoPlainFile)
{
    struct Case {
        const char *what;
        QByteArray tar;
        TarError expected;
    } cases[] = {
        {"parent", testing::tarArchive({{"../x", "evil"}}), TarError::UnsafePath},
        {"absolute", testing::tarArchive({{"/etc/x", "evil"}}), TarError::UnsafePath},
        {"inner parent", testing::tarArchive({{"a/../../b", "evil"}}), TarError::UnsafePath},
        {"back-slash", testing::tarArchive({{"..\\x", "evil"}}), TarError::UnsafePath},
        {"symbolic link", testing::tarArchive({{"lan", {}, '2', "/etc"}, {"lan/x", "evil"}}), TarError::Refused},
        {"hard link", testing::tarArchive({{"x", {}, '1', "/etc/passwd"}}), TarError::Refused},
        {"character device", testing::tarArchive({{"tty", {}, '3'}}), TarError::Refused},
        {"pipe", testing::tarArchive({{"fifo", {}, '6'}}), TarError::Refused},
        {"pax path leading out", testing::tarArchive({testing::paxHeader({{"path", "../../x"}}), {"a", "evil"}}),
         TarError::UnsafePath},
        {"pax path absolute", testing::tarArchive({testing::paxHeader({{"path", "/etc/x"}}), {"a", "evil"}}),
         TarError::UnsafePath},
        {"pax link name on a link",
         testing::tarArchive({testing::paxHeader({{"linkpath", "/etc/passwd"}}), {"x", {}, '2', "y"}}),
         TarError::Refused},
        {"pax sparse file", testing::tarArchive({testing::paxHeader({{"GNU.sparse.size", "9"}}), {"a", "x"}}),
         TarError::Refused},
        {"pax record length wrong", testing::tarArchive({{"PaxHeader/a", "30 path=../../../../etc/x\n", 'x'}, {"a"}}),
         TarError::BadHeader},
        {"pax header without its entry", testing::tarArchive({testing::paxHeader({{"path", "a"}})}),
         TarError::Truncated},
        {"GNU long name", testing::tarArchive({{"././@LongLink", "../../x", 'L'}, {"a", "evil"}}), TarError::Refused},
        {"truncated data", testing::tarArchive({{"a", QByteArray(2000, 'a')}}).left(1024), TarError::Truncated},
        {"empty", {}, TarError::Truncated},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString archive = dir.path() + QStringLiteral("/p.tar.gz");
        ASSERT_TRUE(testing::writeGzip(archive, c.tar));
        const ExtractResult r = extractTarGz(archive, dir.path() + QStringLiteral("/out"));
        EXPECT_EQ(r.error, c.expected) << c.what;
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/x"))) << c.what;
    }
    QByteArray bad = testing::tarArchive({{"a", "abc"}});
    bad[0] = 'b'; // checksum no longer matches
    QTemporaryDir dir;
    testing::writeGzip(dir.path() + QStringLiteral("/p.tar.gz"), bad);
    EXPECT_EQ(extractTarGz(dir.path() + QStringLiteral("/p.tar.gz"), dir.path() + QStringLiteral("/o")).error,
              TarError::BadHeader);
    QByteArray gz = testing::gzipBytes(testing::tarArchive({{"a", QByteArray(5000, 'q')}}));
    gz[gz.size() - 6] = char(gz[gz.size() - 6] ^ 1); // the gzip check sum
    putBytes(dir.path() + QStringLiteral("/c.tar.gz"), gz);
    EXPECT_NE(extractTarGz(dir.path() + QStringLiteral("/c.tar.gz"), dir.path() + QStringLiteral("/o2")).error,
              TarError::None);
}

// Numbers from the archive are compared with what is left (of the header,
// of the limit), never added first: a length or size near the largest
// 64-bit number must neither read out of bounds nor wrap the running total
// and switch the size limit off.
TEST(TarReader, HostileNumbersAreRefusedBeforeAnySum)
{
    constexpr qint64 kLimit = 1 << 20;
    const QByteArray endBlocks(1024, '\0');
    struct Case {
        const char *what;
        QByteArray tar;
        TarError expected;
    } cases[] = {
        {"pax record length past the end of the header",
         testing::tarArchive({{"PaxHeader/a", "11 mtime=1\n9223372036854775807 path=x\n", 'x'}, {"a", "abc"}}),
         TarError::BadHeader},
        {"pax size above the limit", testing::tarArchive({testing::paxHeader({{"size", "1048577"}}), {"a", "abc"}}),
         TarError::TooLarge},
        {"pax size of the largest number",
         testing::tarArchive({testing::paxHeader({{"size", "9223372036854775807"}}), {"a", "abc"}}),
         TarError::TooLarge},
        {"pax size that would wrap the total",
         testing::tarArchive(
             {{"a", "abc"}, testing::paxHeader({{"size", "9223372036854775806"}}), {"b", QByteArray(600, 'b')}}),
         TarError::TooLarge},
        {"sizes that together pass the limit",
         testing::tarArchive({{"a", QByteArray(kLimit - 10, 'a')}, {"b", QByteArray(11, 'b')}}), TarError::TooLarge},
        {"pax header and no end blocks",
         testing::tarArchive({{"a", "abc"}, testing::paxHeader({{"path", "b"}})}).chopped(endBlocks.size()),
         TarError::Truncated},
        {"pax header and end blocks", testing::tarArchive({{"a", "abc"}, testing::paxHeader({{"path", "b"}})}),
         TarError::Truncated},
        {"exactly the limit", testing::tarArchive({{"a", QByteArray(kLimit - 3, 'a')}, {"b", "bbb"}}), TarError::None},
        {"no end blocks after a whole entry", testing::tarArchive({{"a", "abc"}}).chopped(endBlocks.size()),
         TarError::None},
    };
    for (const Case &c : cases) {
        qsizetype at = 0;
        const TarSource source = [&](char *buffer, qint64 want) -> qint64 {
            const qint64 n = qMin<qint64>(want, c.tar.size() - at);
            std::memcpy(buffer, c.tar.constData() + at, size_t(n));
            at += n;
            return n;
        };
        struct Counting final : TarSink {
            bool folder(const QString &) override { return true; }
            bool beginFile(const QString &, qint64 size, int) override
            {
                announced += size;
                return true;
            }
            bool data(const char *, qint64 size) override
            {
                received += size;
                return true;
            }
            bool endFile() override { return true; }
            qint64 announced = 0, received = 0;
        } sink;
        TarLimits limits;
        limits.maxBytes = kLimit;
        EXPECT_EQ(readTar(source, sink, limits), c.expected) << c.what;
        EXPECT_LE(sink.announced, kLimit) << c.what;
        EXPECT_LE(sink.received, kLimit) << c.what;
    }
}

// The free space is asked while the files are written: the extraction stops
// once it no longer covers what is left plus the margin, says how much was
// wanted and free, and removes every file it wrote.
TEST(TarReader, ExtractionStopsWhenTheFreeSpaceFallsUnderWhatIsLeft)
{
    constexpr qint64 MiB = 1024 * 1024;
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/p.tar.gz");
    ASSERT_TRUE(testing::writeGzip(
        archive,
        testing::tarArchive({{"small", "abc"}, {"lib/big.so", QByteArray(6 * MiB, 'b')}, {"after", "never written"}})));
    struct Case {
        const char *what;
        std::function<qint64(qint64 written)> free; // null: not watched
        TarError expected;
    } cases[] = {
        {"not watched", nullptr, TarError::None},
        {"unknown", [](qint64) { return qint64(-1); }, TarError::None},
        {"enough", [](qint64) { return 16 * MiB; }, TarError::None},
        {"short before the big file", [](qint64) { return 6 * MiB; }, TarError::NoSpace},
        // Another program fills the disk while the big file is written.
        {"falling while writing", [](qint64 written) { return 9 * MiB - 2 * written; }, TarError::NoSpace},
    };
    for (const Case &c : cases) {
        const QString out = dir.path() + QStringLiteral("/out");
        QDir(out).removeRecursively();
        qint64 written = 0;
        SpaceWatch space;
        if (c.free)
            space.freeBytes = [&] { return c.free(written); };
        space.margin = 2 * MiB;
        const ExtractResult r = extractTarGz(
            archive, out, {}, [&](qint64 n) { written += n; }, space);
        EXPECT_EQ(r.error, c.expected) << c.what;
        QStringList left;
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next().mid(out.size() + 1);
        left.sort();
        if (c.expected == TarError::None) {
            EXPECT_EQ(left, (QStringList{"after", "lib/big.so", "small"})) << c.what;
            continue;
        }
        EXPECT_TRUE(left.isEmpty()) << c.what << ": " << left.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.files.isEmpty()) << c.what;
        EXPECT_GT(r.spaceWanted, r.spaceFree) << c.what;
        EXPECT_LT(written, 6 * MiB) << c.what << ": stopped before the big file was whole";
    }
}

class StagedInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = tmp.path() + QStringLiteral("/app");
        staged = tmp.path() + QStringLiteral("/staged");
        backup = tmp.path() + QStringLiteral("/backup");
        putBytes(app + QStringLiteral("/Corvenna"), "old program");
        putBytes(app + QStringLiteral("/lan/para.ini"), "old para");
        putBytes(staged + QStringLiteral("/new"), "new program");
        putBytes(staged + QStringLiteral("/lan/para.ini"), "new para");
        putBytes(staged + QStringLiteral("/lib/x.so"), "library");
        items = {{staged + QStringLiteral("/new"), QStringLiteral("Corvenna")},
                 {staged + QStringLiteral("/lan/para.ini"), QStringLiteral("lan\\para.ini")},
                 {staged + QStringLiteral("/lib/x.so"), QStringLiteral("lib/x.so")}};
    }
    InstallFolders folders() const
    {
        return {app, backup, tmp.path() + QStringLiteral("/install.journal"), tmp.path() + QStringLiteral("/p.tar.gz"),
                tmp.path() + QStringLiteral("/unpacked")};
    }

    QTemporaryDir tmp;
    QString app, staged, backup;
    QList<InstallItem> items;
};

TEST_F(StagedInstall, PutsEveryFileInPlaceAndLeavesNothingBehind)
{
    const InstallResult r = installStaged(folders(), items);
    ASSERT_TRUE(r.ok) << r.failedPath.toStdString();
    EXPECT_EQ(fileBytes(app + QStringLiteral("/Corvenna")), "new program");
    EXPECT_EQ(fileBytes(app + QStringLiteral("/lan/para.ini")), "new para");
    EXPECT_EQ(fileBytes(app + QStringLiteral("/lib/x.so")), "library");
    for (const char *gone : {"/app/Corvenna.new", "/app/lib/x.so.new", "/backup", "/install.journal"})
        EXPECT_FALSE(QFileInfo::exists(tmp.path() + QLatin1String(gone))) << gone;
}

// The states a kill can leave, as the next start finds them.
TEST_F(StagedInstall, TheNextStartFinishesOrUndoesAnInterruptedInstall)
{
    const QByteArray before = tl::testing::folderContentChecksum(app);
    ASSERT_TRUE(installStaged(folders(), items).ok);
    const QByteArray after = tl::testing::folderContentChecksum(app);
    const QByteArray oldProgram = "old program", newProgram = "new program"; // (the same size)

    using State = InstallJournal::State;
    enum class Corvenna {
        Waiting, // the original in place, its new file beside it
        InPlace, // the new file in place, the original set aside
        PutBack, // the original put back by an undo, which used its set-aside copy
    };
    struct Case {
        const char *what;
        State state;
        Corvenna corvenna;
        bool damagedNew; // the waiting new file is short
        Recovery expected;
    } cases[] = {
        {"staging", State::Staging, Corvenna::Waiting, false, Recovery::RolledBack},
        {"swapping, nothing in place yet", State::Swapping, Corvenna::Waiting, false, Recovery::Finished},
        {"swapping, one in place", State::Swapping, Corvenna::InPlace, false, Recovery::Finished},
        {"swapping, a new file damaged", State::Swapping, Corvenna::Waiting, true, Recovery::RolledBack},
        {"undoing, nothing put back yet", State::Undoing, Corvenna::InPlace, false, Recovery::RolledBack},
        {"undoing, one put back", State::Undoing, Corvenna::PutBack, false, Recovery::RolledBack},
        // An undo killed before its journal said so: the original in place
        // is as long as the new file, its missing copy tells it apart.
        {"swapping, one put back", State::Swapping, Corvenna::PutBack, false, Recovery::RolledBack},
    };
    for (const Case &c : cases) {
        // The folder as the kill left it: lan/para.ini and lib/x.so in place
        // (the new ones, once swapping), Corvenna as the case says.
        QDir(app).removeRecursively();
        QDir(backup).removeRecursively();
        putBytes(app + QStringLiteral("/lan/para.ini"), c.state == State::Staging ? "old para" : "new para");
        if (c.state != State::Staging)
            putBytes(app + QStringLiteral("/lib/x.so"), "library");
        if (c.corvenna != Corvenna::PutBack)
            putBytes(backup + QStringLiteral("/Corvenna"), oldProgram);
        putBytes(backup + QStringLiteral("/lan/para.ini"), "old para");
        putBytes(app + QStringLiteral("/Corvenna"), c.corvenna == Corvenna::InPlace ? newProgram : oldProgram);
        if (c.corvenna == Corvenna::Waiting)
            putBytes(app + QStringLiteral("/Corvenna.new"), c.damagedNew ? newProgram.left(3) : newProgram);
        if (c.state == State::Staging)
            putBytes(app + QStringLiteral("/lan/para.ini.new"), "new para");
        InstallJournal journal;
        journal.state = c.state;
        journal.version = QStringLiteral("6.2.0.0");
        journal.madeFolders = {QStringLiteral("lib")};
        journal.items = {{QStringLiteral("Corvenna"), true, newProgram.size(), oldProgram.size()},
                         {QStringLiteral("lan/para.ini"), true, 8, 8},
                         {QStringLiteral("lib/x.so"), false, 7, -1}};
        if (c.state == State::Staging)
            QDir(app).mkdir(QStringLiteral("lib"));
        putBytes(folders().journal, journal.toBytes());
        // What the update downloaded and unpacked: some hundred megabytes.
        putBytes(folders().package, "package");
        putBytes(folders().package + QStringLiteral(".part"), "package");
        putBytes(folders().unpacked + QStringLiteral("/lan/para.ini"), "new para");

        const RecoveryResult r = finishInterruptedInstall(folders());
        EXPECT_EQ(r.outcome, c.expected) << c.what << ": " << r.detail.toStdString();
        EXPECT_EQ(r.version, QStringLiteral("6.2.0.0")) << c.what;
        EXPECT_EQ(tl::testing::folderContentChecksum(app), c.expected == Recovery::Finished ? after : before) << c.what;
        for (const QString &gone : {folders().journal, backup, folders().package, folders().unpacked})
            EXPECT_FALSE(QFileInfo::exists(gone)) << c.what << ": " << gone.toStdString();
    }
    // Without a journal (a kill while the package arrived or was unpacked)
    // the package goes all the same.
    putBytes(folders().package + QStringLiteral(".part"), "package");
    putBytes(folders().unpacked + QStringLiteral("/Corvenna"), "new program");
    EXPECT_EQ(finishInterruptedInstall(folders()).outcome, Recovery::Nothing);
    EXPECT_FALSE(QFileInfo::exists(folders().package + QStringLiteral(".part")));
    EXPECT_FALSE(QFileInfo::exists(folders().unpacked));
}

// A journal the next start must not act on stays, with the folder as it is.
TEST_F(StagedInstall, TheNextStartRefusesAJournalItCannotTrust)
{
    putBytes(tmp.path() + QStringLiteral("/victim"), "keep");
    putBytes(app + QStringLiteral("/download_files/install.journal"), "keep");
    putBytes(app + QStringLiteral("/Corvenna"), "new program");
    const QByteArray before = tl::testing::folderContentChecksum(app);
    const struct {
        const char *what;
        QByteArray journal;
    } cases[] = {
        {"a path out of the folder", "item 0 4 ..%2Fvictim\n"},
        {"the updater's own folder", "item 0 4 download_files/install.journal\n"},
        {"the updater's own folder, in other letters", "item 0 4 Download_Files%2Finstall.journal\n"},
        {"a folder made in the updater's folder", "folder download_files\n"},
        // Undoing, but the original is gone and what is in place is the new
        // file (11 bytes, the original had 3): nothing can bring it back.
        {"an original lost", "item 1 11 3 Corvenna\n"},
    };
    for (const auto &c : cases) {
        putBytes(folders().journal, "tessaloom-install 1\nstate undoing\nversion 6\n" + c.journal);
        EXPECT_EQ(finishInterruptedInstall(folders()).outcome, Recovery::Failed) << c.what;
        EXPECT_EQ(fileBytes(tmp.path() + QStringLiteral("/victim")), "keep") << c.what;
        EXPECT_EQ(tl::testing::folderContentChecksum(app), before) << c.what;
        EXPECT_TRUE(QFileInfo::exists(folders().journal)) << c.what << ": kept for a look";
    }
}

TEST_F(StagedInstall, AnyFailureLeavesTheFolderAsItWas)
{
    const QByteArray before = tl::testing::folderContentChecksum(app);
    for (int failAt = 0; failAt < 3; ++failAt) {
        InstallOptions options;
        options.beforeSwap = [failAt](int i) { return i != failAt; };
        EXPECT_FALSE(installStaged(folders(), items, options).ok);
        EXPECT_EQ(tl::testing::folderContentChecksum(app), before) << "failing at " << failAt;
    }
    QList<InstallItem> missingSource = items;
    missingSource.append({staged + QStringLiteral("/gone"), QStringLiteral("new/folder/gone")});
    EXPECT_FALSE(installStaged(folders(), missingSource).ok);
    EXPECT_EQ(tl::testing::folderContentChecksum(app), before);
    EXPECT_FALSE(installStaged(folders(), {{staged + QStringLiteral("/new"), QStringLiteral("../escape")}}).ok);
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/escape")));
    // The updater's own folder is no place for a new file.
    EXPECT_FALSE(installStaged(folders(), {{staged + QStringLiteral("/new"), QStringLiteral("download_files/x")}}).ok);
    EXPECT_EQ(tl::testing::folderContentChecksum(app), before);
}

TEST(TransferPolicy, Table)
{
    struct Case {
        const char *from, *to;
        bool urlOk, redirectOk;
    } cases[] = {
        {"https://a.example/x", "https://b.example/y", true, true},
        {"https://a.example/x", "http://127.0.0.1/y", true, false},
        {"http://127.0.0.1/x", "http://localhost/y", true, true},
        {"http://127.0.0.1/x", "http://a.example/y", false, false},
        {"http://127.0.0.1/x", "http://[::1]:8/y", true, true},
        {"http://127.0.0.1/x", "ftp://127.0.0.1/y", false, false},
        {"http://127.0.0.1/x", "file:///etc/passwd", false, false},
    };
    for (const Case &c : cases) {
        const QUrl to(QString::fromUtf8(c.to));
        EXPECT_EQ(urlAllowed(to), c.urlOk) << c.to;
        EXPECT_EQ(redirectAllowed(QUrl(QString::fromUtf8(c.from)), to), c.redirectOk) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(urlForLog(QUrl(QStringLiteral("https://user:secret@a.example/x/"))),
              QStringLiteral("https://a.example/x/"));
}

// One transfer against the local server, waited for in real time.
struct Fetched {
    TransferResult result;
    QList<QPair<qint64, qint64>> progress;
};

Fetched fetchNow(NetworkTransfers &transfers, const QByteArray &url, const QString &target, qint64 expected,
                 qint64 max = 1 << 20)
{
    Fetched f;
    bool done = false;
    auto t = transfers.fetch(
        QUrl(QString::fromLatin1(url)), target, expected, max,
        [&](qint64 p, qint64 m) {
            f.progress.append({p, m});
        },
        [&](const TransferResult &r) {
            f.result = r;
            done = true;
        });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(done) << url.toStdString();
    return f;
}

TEST(Transfers, CompleteOnlyWithStatus200AndTheExpectedSize)
{
    tl::testing::HttpTestServer server;
    const QByteArray body(70000, 'b');
    server.setBody("/ok", body);
    tl::testing::HttpTestServer::Route shortBody;
    shortBody.body = "12345";
    shortBody.contentLength = 9;
    server.setRoute("/short", shortBody);
    tl::testing::HttpTestServer::Route away;
    away.status = 302;
    away.location = "http://update.example/ok";
    server.setRoute("/away", away);
    tl::testing::HttpTestServer::Route home;
    home.status = 302;
    home.location = server.baseUrl() + "ok";
    server.setRoute("/home", home);

    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/file");
    NetworkTransfers transfers;

    Fetched f = fetchNow(transfers, server.baseUrl() + "ok", target, body.size());
    ASSERT_TRUE(f.result.ok) << f.result.error.toStdString();
    EXPECT_EQ(f.result.httpStatus, 200);
    EXPECT_EQ(f.result.sha256, QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    EXPECT_EQ(fileBytes(target), body);
    ASSERT_FALSE(f.progress.isEmpty());
    EXPECT_EQ(f.progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));

    // Only a server sending more than allowed counts as too large: the
    // updater tells that as a damaged package, the others as a transfer
    // that failed.
    struct Bad {
        const char *path;
        qint64 expected;
        qint64 max;
        bool tooLarge;
    } bad[] = {
        {"missing", -1, 1 << 20, false},         // 404
        {"short", -1, 1 << 20, false},           // Content-Length above the body
        {"ok", body.size() + 1, 1 << 20, false}, // not the size the signed file names
        {"ok", body.size() - 1, 1 << 20, true},  // more than expected
        {"ok", -1, body.size() - 1, true},       // more than any file of its kind may hold
        {"away", -1, 1 << 20, false},            // redirect to plain http off this machine
    };
    for (const Bad &b : bad) {
        QFile::remove(target);
        f = fetchNow(transfers, server.baseUrl() + b.path, target, b.expected, b.max);
        EXPECT_FALSE(f.result.ok) << b.path;
        EXPECT_EQ(f.result.tooLarge, b.tooLarge) << b.path << " " << b.expected << " " << b.max;
        EXPECT_FALSE(QFileInfo::exists(target)) << b.path;
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part"))) << b.path;
    }
    EXPECT_FALSE(server.requests.contains("/away/ok"));

    f = fetchNow(transfers, server.baseUrl() + "home", target, body.size());
    EXPECT_TRUE(f.result.ok) << "a redirect that stays on this machine is followed";
}

// A body many times the bytes the writer may hold back: reading waits for
// the writer and goes on after it, and every byte arrives in its place.
TEST(Transfers, ALargeBodyArrivesWholeWhileTheWriterHoldsReadingBack)
{
    tl::testing::HttpTestServer server;
    QByteArray body(24 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char((i * 7919) >> 5);
    server.setBody("/big", body);
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/file");
    NetworkTransfers transfers;
    const Fetched f = fetchNow(transfers, server.baseUrl() + "big", target, body.size(), body.size());
    ASSERT_TRUE(f.result.ok) << f.result.error.toStdString();
    EXPECT_EQ(f.result.bytes, body.size());
    EXPECT_EQ(f.result.sha256, QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    EXPECT_EQ(fileBytes(target), body);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part")));
}

TEST(Transfers, HttpsTrustsAPrivateAuthorityAndNeverRedirectsToHttp)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const testing::TestCertificate tc = testing::selfSignedCertificate();
    const QSslCertificate certificate(tc.certificatePem, QSsl::Pem);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(QSslKey(tc.keyPem, QSsl::Ec, QSsl::Pem));
    tl::testing::HttpTestServer secure(&tls);
    tl::testing::HttpTestServer plain;
    const QByteArray body(5000, 's');
    secure.setBody("/ok", body);
    plain.setBody("/ok", body);
    tl::testing::HttpTestServer::Route down(302);
    down.location = plain.baseUrl() + "ok";
    secure.setRoute("/down", down);

    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/file");
    NetworkTransfers untrusting;
    Fetched f = fetchNow(untrusting, secure.baseUrl() + "ok", target, body.size());
    EXPECT_FALSE(f.result.ok) << "a certificate nobody vouches for";

    NetworkTransfers transfers;
    transfers.setExtraCaCertificates({certificate});
    f = fetchNow(transfers, secure.baseUrl() + "ok", target, body.size());
    ASSERT_TRUE(f.result.ok) << f.result.error.toStdString();
    EXPECT_EQ(fileBytes(target), body);

    QFile::remove(target);
    f = fetchNow(transfers, secure.baseUrl() + "down", target, body.size());
    EXPECT_FALSE(f.result.ok);
    EXPECT_TRUE(f.result.error.startsWith(QLatin1String("redirect refused"))) << f.result.error.toStdString();
    EXPECT_TRUE(plain.requests.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
} // namespace tl::updater
