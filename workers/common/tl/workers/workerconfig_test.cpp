/*
 * Checks readWorkerConfig, and through it the title and the PIN fallback, against real INI files
 * in temporary folders. Each test writes the files it needs with put, reads them into a
 * WorkerConfig and compares its fields. The tests share no state, but some read twice into one
 * object on purpose, to see what a second read replaces and what it keeps.
 */
#include "tl/workers/workerconfig.h"

#include "testfiles.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl::workers;

using tl::testing::put;

namespace {

// The bed folder lies two levels below the root, so the second candidate of builtInPin leads from
// there back to the root's lan folder. The temporary folder is deleted with the object, so each
// new Folders starts empty.
struct Folders {
    QTemporaryDir root;
    QString app() const { return root.path(); }
    QString bed() const { return root.path() + QStringLiteral("/temp/BT3"); }
};

} // namespace

TEST(WorkerConfig, titleFromTheApplicationNumber)
{
    // A missing and an empty name both give the default. The suffix appears only for numbers above
    // 0: 2 gives "_2", while 0 and -1 give none.
    const struct {
        const char *btd;
        const char *title;
    } cases[] = {
        {"[AppW]\r\nAppNum=0\r\n", "Wireless Device"},      {"[AppW]\r\nAppName=\r\n", "Wireless Device"},
        {"[AppW]\r\nAppNum=2\r\n", "Wireless Device_2"},    {"[AppW]\r\nAppNum=-1\r\n", "Wireless Device"},
        {"[AppW]\r\nAppName=Bed\r\nAppNum=7\r\n", "Bed_7"},
    };
    for (const auto &c : cases) {
        Folders f;
        put(f.app() + "/BTD.ini", c.btd);
        WorkerConfig config;
        readWorkerConfig(f.app(), WorkerKind::Server, true, &config);
        EXPECT_EQ(config.title(), QString::fromLatin1(c.title)) << c.btd;
    }
    Folders none;
    WorkerConfig config;
    readWorkerConfig(none.app(), WorkerKind::Server, true, &config);
    EXPECT_EQ(config.title(), QStringLiteral("Wireless Device"));
}

TEST(WorkerConfig, acceptedNamesFillTheTableOfEachWorkerAndTheRestIsIgnored)
{
    Folders f;
    QStringList names;
    // The blanks around each name test the trimming, and 60 names overfill both tables: 39 are
    // left over past 21, and 9 past 51.
    for (int i = 1; i <= 60; ++i)
        names << QStringLiteral(" N%1 ").arg(i);
    put(f.app() + "/BTD.ini", "[BDT]\r\nDevName=" + names.join(',').toLatin1() + "\r\n");
    WorkerConfig server, multi;
    readWorkerConfig(f.app(), WorkerKind::Server, true, &server);
    readWorkerConfig(f.app(), WorkerKind::MultiDevice, true, &multi);
    // ASSERT ends the test on a wrong size, since first() and last() must not be called on an
    // empty list.
    ASSERT_EQ(server.acceptedNames.size(), 21);
    EXPECT_EQ(server.acceptedNames.first(), QStringLiteral("N1"));
    EXPECT_EQ(server.acceptedNames.last(), QStringLiteral("N21"));
    EXPECT_EQ(server.ignoredNames.size(), 39);
    EXPECT_EQ(multi.acceptedNames.size(), 51);
    EXPECT_EQ(multi.ignoredNames.size(), 9);

    // Without BTD.ini nothing is accepted; with it but no DevName, only an empty name.
    Folders none;
    // The object still holds 21 names from the read above, so this also shows that a full read
    // clears old values.
    readWorkerConfig(none.app(), WorkerKind::Server, true, &server);
    EXPECT_TRUE(server.acceptedNames.isEmpty());
    put(none.app() + "/BTD.ini", "[BDT]\r\nSPP=1\r\n");
    readWorkerConfig(none.app(), WorkerKind::Server, true, &server);
    EXPECT_EQ(server.acceptedNames, QStringList{QString()});
    EXPECT_EQ(server.adapterMode, 1);
}

TEST(WorkerConfig, pinPrecedence)
{
    // The second and third rows tell the two kinds apart: with BTD.ini there but its PIN missing
    // or empty, the server ends with an empty PIN and the multi-device worker with the built-in
    // one.
    const struct {
        const char *btd; // nullptr: no BTD.ini
        bool defaults;   // the shipped defaults file is there
        const char *server;
        const char *multi;
    } cases[] = {
        {nullptr, true, "9427", "9427"},
        {"[BDT]\r\nDevName=X\r\n", true, "", "9427"},
        {"[BDT]\r\nPrpass=\r\n", true, "", "9427"},
        {"[BDT]\r\nPrpass=1111\r\n", true, "1111", "1111"},
        {nullptr, false, "", ""},
    };
    for (const auto &c : cases) {
        for (const bool bed : {false, true}) {
            Folders f;
            const QString folder = bed ? f.bed() : f.app();
            QDir().mkpath(folder);
            // The defaults go below the root in both rounds, so a bed can reach them only through
            // the second candidate.
            if (c.defaults)
                put(f.app() + "/lan/btdefaults.ini", "[parameter]\r\nPrpass=9427\r\n");
            if (c.btd)
                put(folder + "/BTD.ini", c.btd);
            WorkerConfig server, multi;
            readWorkerConfig(folder, WorkerKind::Server, true, &server);
            readWorkerConfig(folder, WorkerKind::MultiDevice, true, &multi);
            EXPECT_EQ(server.pin, QString::fromLatin1(c.server)) << (c.btd ? c.btd : "none") << bed;
            EXPECT_EQ(multi.pin, QString::fromLatin1(c.multi)) << (c.btd ? c.btd : "none") << bed;
        }
    }
}

TEST(WorkerConfig, skippedAddressesEndAtTheFirstGapAndAreReadAgainAlone)
{
    Folders f;
    put(f.app() + "/BTD.ini", "[BDT]\r\nDevName=A\r\nPrpass=1\r\n");
    // ADDR_ERR2 is left out, so the address under ADDR_ERR3 must not appear in the list.
    put(f.app() + "/BTaddrErr.ini", "[System]\r\nADDR_ERR0=(00:00:00:00:00:01)\r\nADDR_ERR1=(00:00:00:00:00:02)\r\n"
                                    "ADDR_ERR3=(00:00:00:00:00:04)\r\n");
    WorkerConfig config;
    readWorkerConfig(f.app(), WorkerKind::Server, true, &config);
    EXPECT_EQ(config.skippedAddresses,
              (QStringList{QStringLiteral("(00:00:00:00:00:01)"), QStringLiteral("(00:00:00:00:00:02)")}));

    put(f.app() + "/BTaddrErr.ini", "[System]\r\nADDR_ERR0=(00:00:00:00:00:09)\r\n");
    // BTD.ini changes too, so a partial read that touched more than the addresses would show: a
    // full one would give the name B and, for the server, an empty PIN.
    put(f.app() + "/BTD.ini", "[BDT]\r\nDevName=B\r\n");
    readWorkerConfig(f.app(), WorkerKind::Server, false, &config);
    EXPECT_EQ(config.skippedAddresses, QStringList{QStringLiteral("(00:00:00:00:00:09)")});
    EXPECT_EQ(config.acceptedNames, QStringList{QStringLiteral("A")}); // kept until a full read
    EXPECT_EQ(config.pin, QStringLiteral("1"));
}
