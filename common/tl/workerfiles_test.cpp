/*
 * Exercises the readers and writers of the worker message files on real files in a temporary
 * folder. One table takes the file kinds through the same cycle: defaults of a missing file,
 * write, read back, raw text, removal. The other tests cover rules that need several steps, such
 * as the end of the error list, the serial appended once, and file names in several spellings. The
 * final test forks a second writer and a reader onto one file and judges them by their exit codes,
 * so nothing a child finds is reported in any other way.
 */
#include "tl/workerfiles.h"

#include "tl/inifile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tl::workerfiles {
namespace {

// A file that cannot be opened gives an empty array, so callers cannot tell a missing file from an
// empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

class WorkerFilesTest : public ::testing::Test
{
protected:
    // Looked up afresh at each call, so the answer can change once a file under another spelling
    // appears or goes.
    QString file(QLatin1StringView name) const { return m_files.path(name); }
    // Must stay declared before m_files, whose initialiser asks it for the folder path; members
    // are initialised in declaration order.
    QTemporaryDir m_dir;
    BtMessageFiles m_files{m_dir.path()};
};

// Every file: what a missing file reads as, and that what a writer puts in
// comes back from the reader (and sits under the documented keys).
TEST_F(WorkerFilesTest, EveryFileReadsItsDefaultsAndRoundTripsItsKeys)
{
    // The three functions run in field order on the same path, so expectWritten sees just what
    // write left behind.
    struct Case {
        QLatin1StringView name;
        std::function<void(const QString &)> expectDefaults;
        std::function<void(const QString &)> write;
        std::function<void(const QString &)> expectWritten;
        const char *rawKeys; // lines the written file must hold
    };
    const Case cases[] = {
        {kBtd,
         [](const QString &p) {
             const BtdSettings s = readBtd(p);
             EXPECT_TRUE(s.devName.isEmpty() && s.prpass.isEmpty() && s.appName.isEmpty());
             EXPECT_EQ(s.spp, 0);
             EXPECT_EQ(s.appNum, 0);
             // With no AppName and number 0 the title is a fixed text without a suffix; AppNum 3
             // below adds "_3".
             EXPECT_EQ(workerTitle(s), "Wireless Device");
         },
         [](const QString &p) {
             // The order of these calls fixes the order of the lines in the raw text. The pairing
             // PIN is not written, so no line for it may appear.
             ASSERT_TRUE(writeBtdDevName(p, "TZ-93E,SpO2_WQT"));
             ASSERT_TRUE(writeBtdSpp(p, 0));
             ASSERT_TRUE(writeBtdApp(p, "Wireless Device", 3));
         },
         [](const QString &p) {
             const BtdSettings s = readBtd(p);
             EXPECT_EQ(s.devName, "TZ-93E,SpO2_WQT");
             EXPECT_EQ(workerTitle(s), "Wireless Device_3");
         },
         "[BDT]\nDevName=TZ-93E,SpO2_WQT\nSPP=0\n[AppW]\nAppName=Wireless Device\nAppNum=3\n"},
        {kBtdQuit, [](const QString &p) { EXPECT_FALSE(readQuitFlag(p)); },
         [](const QString &p) { ASSERT_TRUE(writeQuitFlag(p, true)); },
         [](const QString &p) { EXPECT_TRUE(readQuitFlag(p)); }, "[BDT]\nclose_flag=1\n"},
        {kDev,
         [](const QString &p) {
             EXPECT_EQ(readDevice(p).com, 0);
             EXPECT_EQ(readDevice(p, 1).com, 1); // the patient chooser's default
         },
         [](const QString &p) {
             ASSERT_TRUE(writeDevice(p, {"TZ-93E", 7, "(00:11:22:33:44:55)"}));
         },
         [](const QString &p) {
             const DeviceEntry e = readDevice(p, 1);
             EXPECT_EQ(e.device, "TZ-93E");
             EXPECT_EQ(e.com, 7);
             EXPECT_EQ(e.address, "(00:11:22:33:44:55)");
         },
         "[System]\nDEVICE=TZ-93E\nCOM=7\nADDRESS=(00:11:22:33:44:55)\n"},
        {kDevOpen, [](const QString &p) { EXPECT_FALSE(readDevOpen(p).sppFlag); },
         [](const QString &p) { ASSERT_TRUE(writeDevOpen(p, "SpO2_WQT", 4, "C0:11:22:33:44:55")); },
         [](const QString &p) {
             // The writer is given no flag: "C0:11:22:33:44:55" holds no "(", so it counts as an
             // adapter address and Spp_flag=1 is stored.
             EXPECT_TRUE(readDevOpen(p).sppFlag);
             EXPECT_EQ(readDevOpen(p).com, 4);
         },
         "[System]\nDEVICE=SpO2_WQT\nCOM=4\nADDRESS=C0:11:22:33:44:55\nSpp_flag=1\n"},
        {kAddr, [](const QString &p) { EXPECT_FALSE(readAddr(p).linkState); },
         [](const QString &p) {
             ASSERT_TRUE(writeAddr(p, {"(AA:BB:CC:DD:EE:FF)", "TZ-93E", true}));
         },
         [](const QString &p) { EXPECT_EQ(readAddr(p).devName, "TZ-93E"); },
         "[System]\nADDRESS=(AA:BB:CC:DD:EE:FF)\nDevName=TZ-93E\nLinkState=1\n"},
        {kScanDev, [](const QString &p) { EXPECT_TRUE(readScanList(p).isEmpty()); },
         [](const QString &p) {
             // Indexes start at 0 while scan_cnt holds the number of devices: two devices give the
             // keys ending in 0 and 1.
             ASSERT_TRUE(writeScanList(p, {{"A", "(1)"}, {"B", "(2)"}}));
         },
         [](const QString &p) {
             EXPECT_EQ(readScanList(p), (QList<ScannedDevice>{{"A", "(1)"}, {"B", "(2)"}}));
         },
         "[Scan]\nscan_cnt=2\nDevName0=A\nAddress0=(1)\nDevName1=B\nAddress1=(2)\n"},
        {kBdeDev, [](const QString &p) { EXPECT_TRUE(readScanList(p, ScanList::Bde).isEmpty()); },
         [](const QString &p) {
             // The kind selects both the section and the count key, so reader and writer must be
             // given the same one.
             ASSERT_TRUE(writeScanList(p, {{"A", "x"}}, ScanList::Bde));
         },
         [](const QString &p) { EXPECT_EQ(readScanList(p, ScanList::Bde).size(), 1); },
         "[BDE]\nBDE_cnt=1\nDevName0=A\nAddress0=x\n"},
        {kOpenDev, [](const QString &p) { EXPECT_EQ(readOpenSlots(p)[6].com, 0); },
         [](const QString &p) {
             // Slots count from 1 in the file and from 0 in the array, so slot 7 is read back as
             // element 6. Slot 8 is out of range: the call returns false, and the raw text shows
             // that it left no key.
             ASSERT_TRUE(writeOpenSlot(p, 7, {"TZ-93E", 12, "(1)"}));
             EXPECT_FALSE(writeOpenSlot(p, 8, {}));
         },
         [](const QString &p) { EXPECT_EQ(readOpenSlots(p)[6].com, 12); },
         "[System]\nDEVICE7=TZ-93E\nADDRESS7=(1)\nCOM7=12\n"},
        {kAddrSel, [](const QString &p) { EXPECT_EQ(readAddrSelection(p).selPort, 0); },
         [](const QString &p) {
             // The answer is merged into the request: LinkState goes from 0 to 1 in its place, COM
             // is added at the end, and ADDRESS and selPort -1 stay as the request set them.
             ASSERT_TRUE(writeConnectRequest(p, "(1)", "TZ-93E"));
             ASSERT_TRUE(writeConnectAnswer(p, "TZ-93E", true, 9));
         },
         [](const QString &p) {
             const AddrSelection s = readAddrSelection(p);
             EXPECT_EQ(s.selPort, -1);
             EXPECT_TRUE(s.linkState);
             EXPECT_EQ(s.com, 9);
         },
         "[System]\nADDRESS=(1)\nDEVICE=TZ-93E\nLinkState=1\nselPort=-1\nCOM=9\n"},
        {kCloseDev, [](const QString &p) { EXPECT_FALSE(readCloseSlots(p)[0]); },
         [](const QString &p) { ASSERT_TRUE(writeCloseSlot(p, 2, true)); },
         [](const QString &p) {
             // Close2 is element 1. The other slots have no key at all and read as false.
             EXPECT_TRUE(readCloseSlots(p)[1]);
             EXPECT_FALSE(readCloseSlots(p)[0]);
         },
         "[System]\nClose2=1\n"},
        {kStop, [](const QString &p) { EXPECT_FALSE(readStopFlag(p)); },
         [](const QString &p) { ASSERT_TRUE(writeStopFlag(p, true)); },
         [](const QString &p) { EXPECT_TRUE(readStopFlag(p)); }, "[System]\nEndFlag=1\n"},
        {kAddrLock, [](const QString &p) { EXPECT_EQ(readBedLocks(p)[0], BedLock{}); },
         [](const QString &p) {
             ASSERT_TRUE(writeBedLock(p, 1, {"C0:11", "TZ-93E"}));
         },
         [](const QString &p) {
             EXPECT_EQ(readBedLocks(p)[0], (BedLock{"C0:11", "TZ-93E"}));
         },
         "[System]\nADDRESS1=C0:11\nDevName1=TZ-93E\n"},
    };
    for (const Case &c : cases) {
        // An ASSERT inside one of the lambdas leaves only that lambda, and the later steps still
        // run; the trace tells which file a failure belongs to.
        SCOPED_TRACE(c.name.data());
        const QString p = file(c.name);
        c.expectDefaults(p);
        c.write(p);
        c.expectWritten(p);
        // The whole file is compared, so an extra key, another key order or another spelling fails
        // too. Line ends are folded to "\n" first, which lets the expected text hold for either
        // kind.
        EXPECT_EQ(contents(p).replace("\r\n", "\n"), QByteArray(c.rawKeys));
        ASSERT_TRUE(m_files.remove(c.name));
        EXPECT_FALSE(m_files.exists(c.name));
    }
}

TEST_F(WorkerFilesTest, MergedComKeyIsTheSameKey)
{
    const QString p = file(kDev);
    ASSERT_TRUE(writeDevice(p, {"TZ-93E", 3, "(1)"}));
    // This writes the key as "Com" into a file that already has "COM". The value must change from
    // 3 to 11 on the existing line.
    ASSERT_TRUE(writeDeviceCom(p, 11));
    EXPECT_EQ(readDevice(p).com, 11);
    // The search respects case, so a count of 1 shows that the line kept the spelling of its first
    // writer.
    EXPECT_EQ(contents(p).count("OM="), 1) << contents(p).constData();
}

TEST_F(WorkerFilesTest, AddrErrListEndsAtFirstEmptyKeyAndSkipsCleared)
{
    const QString p = file(kAddrErr);
    IniFile ini(p);
    // Entry 0 is cleared and number 2 is left out. Reading skips "--", takes "(11)", and stops at
    // the missing ADDR_ERR2.
    ini.writeString("System", "ADDR_ERR0", "--");
    ini.writeString("System", "ADDR_ERR1", "(11)");
    ini.writeString("System", "ADDR_ERR3", "(33)"); // after the gap: never read
    // The ini object is still alive here, so this read relies on each write having reached the
    // file already.
    EXPECT_EQ(readAddrErrList(p), QStringList{"(11)"});

    // The new list must also drop the old ADDR_ERR3. "(aa)" stands at 0 and 2, so clearing has to
    // go on past its first match; it leaves "--" because an empty key 0 would end the list before
    // "(bb)".
    ASSERT_TRUE(writeAddrErrList(p, {"(aa)", "(bb)", "(aa)"}));
    ASSERT_TRUE(clearAddrErr(p, "(aa)"));
    EXPECT_EQ(readAddrErrList(p), QStringList{"(bb)"});
    EXPECT_EQ(IniFile(p).readString("System", "ADDR_ERR2"), "--");
}

TEST_F(WorkerFilesTest, LockedNameGetsTheSerialOnce)
{
    const QString p = file(kAddrLock);
    ASSERT_TRUE(writeBedLock(p, 2, {"C0:11", "TZ-93E"}));
    EXPECT_FALSE(appendSerialToLockedName(p, 2, "C0:99", "1234")); // another device
    EXPECT_FALSE(appendSerialToLockedName(p, 2, "C0:11", ""));     // no serial yet: the name stays open
    EXPECT_FALSE(appendSerialToLockedName(p, 2, "C0:11", " \t "));
    EXPECT_EQ(readBedLocks(p)[1].devName, "TZ-93E");
    // The refusals above have to come first: once the name holds ":", further appends are refused,
    // as the next call shows.
    EXPECT_TRUE(appendSerialToLockedName(p, 2, "C0:11", "1234"));
    EXPECT_FALSE(appendSerialToLockedName(p, 2, "C0:11", "1234"));
    EXPECT_EQ(readBedLocks(p)[1].devName, "TZ-93E:1234");
    // The empty address equals that of the unlocked bed, so it is the empty locked name that stops
    // the append.
    EXPECT_FALSE(appendSerialToLockedName(p, 3, "", "1234")); // unlocked bed
}

// A file another writer spelled differently is the same file: it is found,
// read, answered in place and removed, and no second spelling appears.
TEST_F(WorkerFilesTest, FileNamesMatchWithoutRegardToCase)
{
    const QString spelt = m_dir.path() + "/BTaddrSel.ini";
    ASSERT_TRUE(writeConnectRequest(spelt, "(00:11:22:33:44:02)", "OXI:34"));
    EXPECT_TRUE(m_files.exists(kAddrSel));
    EXPECT_EQ(file(kAddrSel), spelt);
    EXPECT_EQ(readAddrSelection(file(kAddrSel)).address, "(00:11:22:33:44:02)");
    // The path is looked up again for the answer, which is how it lands in the file the request
    // came in.
    ASSERT_TRUE(writeConnectAnswer(file(kAddrSel), "OXI:34", true, 42));
    // This needs a file system that tells upper and lower case apart; elsewhere the other spelling
    // would be found here as well.
    EXPECT_FALSE(QFile::exists(m_dir.path() + "/BTAddrSel.ini"));
    EXPECT_EQ(readAddrSelection(spelt).com, 42);
    EXPECT_TRUE(m_files.remove(kAddrSel));
    EXPECT_FALSE(QFile::exists(spelt));
    // With no file left under any spelling, the lookup falls back to the name as given.
    EXPECT_EQ(file(kAddrSel), m_dir.path() + "/BTAddrSel.ini");
}

// A worker writes its own spelling at start; a request another program
// writes later under its spelling is the one read, not the worker's older
// file. Removing the file removes every spelling, so no old request outlives
// a worker's start.
TEST_F(WorkerFilesTest, TheSpellingWrittenLastIsReadAndEveryOneIsRemoved)
{
    const QString own = m_dir.path() + "/BTStop.ini";
    ASSERT_TRUE(writeStopFlag(file(kStop), false));
    ASSERT_EQ(file(kStop), own);
    QFile ownFile(own);
    // setFileTime needs an open file, and ReadWrite keeps the contents where WriteOnly alone would
    // empty them.
    ASSERT_TRUE(ownFile.open(QIODevice::ReadWrite));
    // The newest modification time wins and a tie goes to our own spelling. Setting this file back
    // 60 seconds keeps both writes from sharing one time stamp, which would select the wrong file.
    ASSERT_TRUE(ownFile.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    ownFile.close();
    const QString later = m_dir.path() + "/btstop.ini";
    ASSERT_TRUE(writeStopFlag(later, true));
    EXPECT_EQ(file(kStop), later);
    EXPECT_TRUE(readStopFlag(file(kStop)));
    // Its answer goes to the same file.
    ASSERT_TRUE(writeStopFlag(file(kStop), false));
    EXPECT_FALSE(readStopFlag(later));

    EXPECT_TRUE(m_files.remove(kStop));
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_FALSE(QFile::exists(later));
    EXPECT_FALSE(m_files.exists(kStop));
}

TEST(WorkerFileRules, AcceptedNamesAndAdapterAddresses)
{
    // The trailing comma yields an empty last entry, and the blanks around the names are trimmed.
    EXPECT_EQ(splitAcceptedNames(" TZ-93E , SpO2_WQT,"), (QStringList{"TZ-93E", "SpO2_WQT", ""}));
    EXPECT_EQ(splitAcceptedNames(""), QStringList{""});
    QStringList many;
    for (int i = 1; i <= 35; ++i)
        many << QStringLiteral("N%1").arg(i);
    // Of the 35 names the first 30 are split off; the remaining five stay joined by their commas
    // as entry 31.
    const QStringList split = splitAcceptedNames(many.join(','));
    ASSERT_EQ(split.size(), 31);
    EXPECT_EQ(split.at(29), "N30");
    EXPECT_EQ(split.at(30), "N31,N32,N33,N34,N35");

    EXPECT_TRUE(isAdapterAddress("C0:11:22:33:44:55"));
    EXPECT_FALSE(isAdapterAddress("(C0:11:22:33:44:55)"));
    EXPECT_FALSE(isAdapterAddress(""));
}

// Two programs write keys of one file while a third reads it: no write is
// lost and no read sees a torn file.
TEST_F(WorkerFilesTest, TwoWriterProcessesLoseNoKeyAndReadersSeeWholeFiles)
{
    // Looked up once before the forks, so all three processes work on the same spelling.
    const QString p = file(kAddrSel);
    constexpr int kRounds = 150;
    auto writeRounds = [&](const char *key) {
        for (int i = 1; i <= kRounds; ++i) {
            IniFile ini(p);
            if (!ini.writeInteger("System", QString::fromLatin1(key), i))
                return false;
        }
        return true;
    };
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // _exit skips destructors and the rest of the test run. A child that returned normally would
    // delete the temporary folder while the others still use it.
    if (writer == 0)
        ::_exit(writeRounds("COM") ? 0 : 1);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // Every file seen is whole: each line it holds is a complete one.
        for (int i = 0; i < 2000; ++i) {
            const QByteArray bytes = contents(p);
            // An empty read is accepted, since the file may not exist yet. The exit codes 2 and 3
            // tell a cut end from a wrong start, and the parent prints the code.
            if (!bytes.isEmpty() && !bytes.endsWith('\n'))
                ::_exit(2);
            if (!bytes.isEmpty() && !bytes.startsWith("[System]"))
                ::_exit(3);
        }
        ::_exit(0);
    }
    // The parent is the second writer. This is an EXPECT because leaving the test here would
    // remove the folder under the running children.
    EXPECT_TRUE(writeRounds("selPort"));
    int status = 0;
    ::waitpid(writer, &status, 0);
    // The exit code has a meaning only after a normal exit, so a child killed by a signal fails as
    // well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    const AddrSelection s = readAddrSelection(p);
    // Both writers count up to kRounds, so a final value below 150 means that one process put back
    // an older value of the other's key.
    EXPECT_EQ(s.com, kRounds);
    EXPECT_EQ(s.selPort, kRounds);
}

} // namespace
} // namespace tl::workerfiles
