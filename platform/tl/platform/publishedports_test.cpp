/*
 * Checks that a published port is offered just as long as its publisher lives, and under one name.
 * Publishers run in this process when they are to end in order, and in a helper process when they
 * are to be killed. A PublishedPortSource scans the same temporary folder each time it is asked,
 * and a SerialPortCatalogue on top of it shows that an address keeps its number while its port
 * comes and goes.
 */
#include "tl/platform/publishedports.h"

#include "tl/platform/fakeserialports.h"
#include "tl/platform/pseudoterminal.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace tl::platform;

namespace {

// The parentheses and colons matter: the test of other spellings needs characters that a link name
// escapes.
const QString kAddress = QStringLiteral("(00:1A:7D:DA:71:13)");

class PublishedPortsTest : public ::testing::Test
{
protected:
    QString folder() const { return m_dir.path() + QStringLiteral("/peers"); }
    QString store() const { return m_dir.path() + QStringLiteral("/comports.txt"); }

    // A publisher in another process; returns the device path it printed.
    QString startPublisher(QProcess &process, const QString &address)
    {
        process.start(QStringLiteral(TL_PLATFORM_TEST_HELPER), {QStringLiteral("publish"), folder(), address});
        EXPECT_TRUE(process.waitForStarted());
        // Output may come in pieces, so this waits on until a whole line is there; a timeout or
        // the helper's end breaks the loop and the check below fails.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) { }
        const QByteArray line = process.readLine().trimmed();
        EXPECT_TRUE(line.startsWith("published ")) << line.constData();
        // "published " is 10 characters long; the device path follows it.
        return QString::fromUtf8(line.mid(10));
    }

    QStringList listed() const
    {
        QStringList paths;
        for (const SerialDevice &d : PublishedPortSource(folder()).devices())
            paths << d.devicePath;
        return paths;
    }

    QTemporaryDir m_dir;
};

TEST_F(PublishedPortsTest, PortIsListedWhileItsPublisherLivesAsABluetoothPortBesideTheSystemOnes)
{
    FakeSerialPortSource system;
    system.add(QStringLiteral("/dev/ttyUSB0"), true);
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    {
        PortPublisher publisher(folder());
        ASSERT_TRUE(publisher.publish(kAddress, pty.slavePath()));
        EXPECT_TRUE(isPublishedPortPath(publisher.devicePath()));
        EXPECT_EQ(QFileInfo(publisher.devicePath()).symLinkTarget(), pty.slavePath());

        // A second publisher of the same address is refused.
        PortPublisher second(folder());
        // It fails at the claim of the title, before any link is touched, so the first publisher's
        // link stays as it was.
        EXPECT_FALSE(second.publish(kAddress, pty.slavePath()));

        const PublishedPortSource source(folder(), &system);
        const QList<SerialDevice> devices = source.devices();
        // The ports of the source beside come first, then the published ones, which the indexes
        // below rely on.
        ASSERT_EQ(devices.size(), 2);
        EXPECT_EQ(devices[0].devicePath, QStringLiteral("/dev/ttyUSB0"));
        EXPECT_EQ(devices[1].devicePath, publisher.devicePath());
        EXPECT_EQ(devices[1].description, kAddress);
        EXPECT_EQ(serialPortKind(devices[1]), SerialPortKind::Bluetooth);

        SerialPortCatalogue catalogue(store(), source);
        const QList<SerialPortEntry> ports = catalogue.presentPorts();
        ASSERT_EQ(ports.size(), 2);
        EXPECT_TRUE(ports[1].pair().startsWith(QStringLiteral("\\BTH")));
    }
    // Leaving the scope destroyed the publisher, whose withdraw() removed the link and the
    // presence.
    EXPECT_TRUE(listed().isEmpty());
}

// Links to the same live port under other spellings of its title (bytes
// left plain that the publisher escapes) are not offered: one address, one port.
TEST_F(PublishedPortsTest, OtherSpellingsOfALinkNameAreNotOffered)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    PortPublisher publisher(folder());
    ASSERT_TRUE(publisher.publish(kAddress, pty.slavePath()));
    // All three decode to the same title, for example %50 to 5 * 16 + 0 = 80, the letter P.
    // titleOfStem() encodes the title again and refuses a stem that differs from the result.
    const QString spellings[] = {
        QStringLiteral("Port (00:1A:7D:DA:71:13).port"),
        QStringLiteral("Port%20(00%3A1A%3A7D%3ADA%3A71%3A13).port"),
        QStringLiteral("%50ort%20%2800%3A1A%3A7D%3ADA%3A71%3A13%29.port"),
    };
    for (const QString &name : spellings)
        ASSERT_TRUE(QFile::link(pty.slavePath(), folder() + QLatin1Char('/') + name)) << name.toStdString();
    EXPECT_EQ(listed(), QStringList{publisher.devicePath()});
    EXPECT_EQ(titleOfStem(LocalPeers::fileStem(publishedPortTitle(kAddress))), publishedPortTitle(kAddress));
}

TEST_F(PublishedPortsTest, KilledPublisherTakesItsPortAndTheAddressKeepsItsNumberAcrossReopens)
{
    const PublishedPortSource source(folder());
    SerialPortCatalogue catalogue(store(), source);

    QProcess first;
    const QString path = startPublisher(first, kAddress);
    EXPECT_EQ(listed(), QStringList{path});
    const QList<SerialPortEntry> before = catalogue.presentPorts();
    ASSERT_EQ(before.size(), 1);
    const int number = before[0].number;

    ::kill(pid_t(first.processId()), SIGKILL);
    // SIGKILL runs no destructor, so the link is still in the folder and devices() has to leave it
    // out. Waiting here makes sure the process is gone before the folder is listed.
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_TRUE(listed().isEmpty()); // the stale link is not offered
    EXPECT_TRUE(catalogue.presentPorts().isEmpty());
    catalogue.releaseAbsent(); // the address keeps its number all the same

    // Another port takes the next number meanwhile.
    PseudoTerminal other;
    PortPublisher otherPublisher(folder());
    ASSERT_TRUE(otherPublisher.publish(QStringLiteral("C4:7F:51:00:00:02"), other.slavePath()));
    ASSERT_EQ(catalogue.presentPorts().size(), 1);
    // Had releaseAbsent() freed the number of the killed publisher's address, this port could have
    // been given it.
    EXPECT_NE(catalogue.number(otherPublisher.devicePath()), number);

    QProcess second;
    // The path is the same because it is made from the folder and the address alone, whatever pty
    // lies behind it; publish() renames the new link over the stale one.
    EXPECT_EQ(startPublisher(second, kAddress), path);
    bool found = false;
    for (const SerialPortEntry &e : catalogue.presentPorts()) {
        if (e.devicePath == path) {
            EXPECT_EQ(e.number, number);
            found = true;
        }
    }
    // Without this the loop would pass unnoticed when the port is missing.
    EXPECT_TRUE(found);
    second.terminate();
    second.waitForFinished(10000);
}

} // namespace
