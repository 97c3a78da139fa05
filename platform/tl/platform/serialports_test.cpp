#include "tl/platform/serialports.h"
#include "tl/platform/fakeserialports.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl::platform;

namespace {

class SerialPortCatalogueTest : public ::testing::Test
{
protected:
    QString store() const { return m_dir.path() + QStringLiteral("/comports.txt"); }

    QTemporaryDir m_dir;
    FakeSerialPortSource m_source;
};

TEST(SerialPortKind, pathsAndUsbIdsGiveTheKindTag)
{
    const struct {
        const char *path;
        bool usb;
        const char *pair; // with number 3
        std::optional<SerialPortKind> kind = std::nullopt;
    } cases[] = {
        {"/dev/ttyUSB0", false, "\\USB/dev/ttyUSB0 (COM3)"},
        {"/dev/ttyACM1", false, "\\USB/dev/ttyACM1 (COM3)"},
        {"/dev/ttyS0", true, "\\USB/dev/ttyS0 (COM3)"}, // a USB vendor id says USB whatever the name
        {"/dev/rfcomm0", false, "\\BTH/dev/rfcomm0 (COM3)"},
        {"/dev/ttyS1", false, "/dev/ttyS1 (COM3)"},
        {"/dev/pts/4", false, "/dev/pts/4 (COM3)"},
        // An explicit kind wins: a pty published as a Bluetooth or USB port.
        {"/dev/pts/5", false, "\\BTH/dev/pts/5 (COM3)", SerialPortKind::Bluetooth},
        {"/dev/rfcomm1", false, "/dev/rfcomm1 (COM3)", SerialPortKind::Plain},
    };
    for (const auto &c : cases) {
        const SerialDevice device{QString::fromLatin1(c.path), QString(), c.usb, c.kind};
        const SerialPortEntry entry{3, device.devicePath, serialPortKind(device), QString()};
        EXPECT_EQ(entry.pair(), QString::fromLatin1(c.pair)) << c.path;
        EXPECT_EQ(entry.portName(), QStringLiteral("COM3"));
    }
}

TEST_F(SerialPortCatalogueTest, numbersStayWithTheirPathsAcrossRuns)
{
    m_source.add(QStringLiteral("/dev/ttyUSB0"));
    m_source.add(QStringLiteral("/dev/ttyS1"));
    m_source.add(QStringLiteral("/dev/pts/7"));
    {
        SerialPortCatalogue catalogue(store(), m_source);
        const auto ports = catalogue.presentPorts();
        ASSERT_EQ(ports.size(), 3);
        // Source order kept; ttyS1 takes its classic COM2, the others the
        // lowest free numbers.
        EXPECT_EQ(ports[0].portName(), QStringLiteral("COM1"));
        EXPECT_EQ(ports[1].portName(), QStringLiteral("COM2"));
        EXPECT_EQ(ports[2].portName(), QStringLiteral("COM3"));
    }

    // Next run: the USB adapter is unplugged, a new one appears.
    m_source.remove(QStringLiteral("/dev/ttyUSB0"));
    m_source.add(QStringLiteral("/dev/ttyUSB1"));
    SerialPortCatalogue catalogue(store(), m_source);
    auto ports = catalogue.presentPorts();
    ASSERT_EQ(ports.size(), 3);
    EXPECT_EQ(ports[0].number, 2);
    EXPECT_EQ(ports[1].number, 3);
    EXPECT_EQ(ports[2].number, 4); // COM1 stays reserved for the absent adapter
    EXPECT_EQ(catalogue.devicePath(1), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(catalogue.number(QStringLiteral("/dev/ttyUSB1")), 4);

    // Releasing absent ports frees COM1 for the next newcomer.
    catalogue.releaseAbsent();
    EXPECT_TRUE(catalogue.devicePath(1).isEmpty());
    m_source.add(QStringLiteral("/dev/rfcomm0"));
    ports = catalogue.presentPorts();
    EXPECT_EQ(ports.constLast().number, 1);
    EXPECT_EQ(ports.constLast().pair(), QStringLiteral("\\BTH/dev/rfcomm0 (COM1)"));
}

TEST_F(SerialPortCatalogueTest, programsSharingTheFileAgree)
{
    SerialPortCatalogue mainProgram(store(), m_source);
    FakeSerialPortSource workerSource;
    SerialPortCatalogue worker(store(), workerSource);

    workerSource.add(QStringLiteral("/dev/rfcomm0")); // the worker opens a port first
    ASSERT_EQ(worker.presentPorts().constFirst().number, 1);
    // The main program reads "COM 1" from the worker's file and finds it.
    EXPECT_EQ(mainProgram.devicePath(1), QStringLiteral("/dev/rfcomm0"));
    m_source.add(QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(mainProgram.presentPorts().constFirst().number, 2);
}

TEST_F(SerialPortCatalogueTest, damagedStoreCostsNumbersNotWrongPorts)
{
    QFile file(store());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# comment\n"
               "5 /dev/ttyUSB0\n"
               "garbage\n"
               "5 /dev/ttyUSB9\n"   // number taken: skipped
               "6 /dev/ttyUSB0\n"   // path taken: skipped
               "0 /dev/ttyACM0\n"   // out of range
               "257 /dev/ttyACM1\n" // out of range
               "x /dev/ttyACM2\n"
               "7 /dev/pts/1"); // no final newline
    file.close();

    m_source.add(QStringLiteral("/dev/ttyUSB9"));
    m_source.add(QStringLiteral("/dev/ttyUSB0"));
    m_source.add(QStringLiteral("/dev/pts/1"));
    SerialPortCatalogue catalogue(store(), m_source);
    const auto ports = catalogue.presentPorts();
    ASSERT_EQ(ports.size(), 3);
    EXPECT_EQ(ports[0].number, 1);
    EXPECT_EQ(ports[1].number, 5);
    EXPECT_EQ(ports[2].number, 7);
}

TEST_F(SerialPortCatalogueTest, allNumbersTakenFreesAbsentOnesFirst)
{
    // 256 ports seen before, none present now.
    QFile file(store());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int n = 1; n <= SerialPortCatalogue::kMaxNumber; ++n)
        file.write(QByteArray::number(n) + " /dev/old" + QByteArray::number(n) + '\n');
    file.close();

    m_source.add(QStringLiteral("/dev/old9"));
    m_source.add(QStringLiteral("/dev/ttyUSB0"));
    SerialPortCatalogue catalogue(store(), m_source);
    const auto ports = catalogue.presentPorts();
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0].number, 9);
    EXPECT_EQ(ports[1].number, 1);
    EXPECT_TRUE(catalogue.devicePath(2).isEmpty());
}

TEST_F(SerialPortCatalogueTest, unwritableStoreStillNumbersThisRun)
{
    SerialPortCatalogue catalogue(m_dir.path() + QStringLiteral("/missing/comports.txt"), m_source);
    m_source.add(QStringLiteral("/dev/ttyUSB0"));
    m_source.add(QStringLiteral("/dev/ttyUSB1"));
    const auto ports = catalogue.presentPorts();
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0].number, 1);
    EXPECT_EQ(ports[1].number, 2);
    EXPECT_EQ(catalogue.devicePath(2), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(catalogue.presentPorts().constLast().number, 2);
}

} // namespace
