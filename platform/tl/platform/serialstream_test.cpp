#include "tl/platform/serialstream.h"
#include "tl/platform/memorypipe.h"
#include "tl/platform/pseudoterminal.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "eventwait.h"

using namespace tl::platform;

namespace {

using tl::testsupport::spinUntil;

TEST(SerialStream, talksThroughAPseudoTerminal)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    SerialStream stream(pty.slavePath(), {115200, 8, SerialSettings::Parity::None, SerialSettings::StopBits::One});
    QByteArray received;
    QObject::connect(&stream, &IByteStream::received, [&](const QByteArray &bytes) { received += bytes; });
    ASSERT_TRUE(stream.open()) << stream.errorText().toStdString();

    // Device to program, binary bytes included.
    const QByteArray frame = QByteArray::fromHex("aa5500ff0d0a0003");
    ASSERT_TRUE(pty.write(frame));
    ASSERT_TRUE(spinUntil([&] { return received.size() >= frame.size(); }));
    EXPECT_EQ(received, frame);

    // Program to device, after a baud change on the open port (a
    // pseudo-terminal takes a baud but no parity).
    EXPECT_TRUE(stream.setSettings({38400, 8, SerialSettings::Parity::None, SerialSettings::StopBits::One}));
    const QByteArray command = QByteArray::fromHex("55aa0100");
    ASSERT_TRUE(stream.write(command));
    EXPECT_EQ(pty.read(command.size()), command);
}

TEST(SerialStream, hangUpIsALineError)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    SerialStream stream(pty.slavePath());
    QList<IByteStream::Error> errors;
    QObject::connect(&stream, &IByteStream::errorOccurred,
                     [&](IByteStream::Error error, const QString &) { errors.append(error); });
    ASSERT_TRUE(stream.open());
    pty.closeMaster();
    ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.constFirst(), IByteStream::Error::Line);
    EXPECT_FALSE(stream.errorText().isEmpty());
}

TEST(SerialStream, missingPortDoesNotOpen)
{
    QTemporaryDir dir;
    SerialStream stream(dir.path() + QStringLiteral("/ttyNone"));
    EXPECT_FALSE(stream.open());
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.errorText().isEmpty());
    EXPECT_FALSE(stream.write("x"));
}

TEST(MemoryPipe, repliesArriveOnlyWhenPumped)
{
    MemoryPipe pipe;
    IByteStream &program = pipe.a();
    IByteStream &device = pipe.b();
    ASSERT_TRUE(program.open());
    EXPECT_FALSE(device.write("lost")); // a closed end refuses writes
    ASSERT_TRUE(device.open());

    QByteArray atProgram;
    QObject::connect(&program, &IByteStream::received, [&](const QByteArray &b) { atProgram += b; });
    // The simulated device answers every command.
    QObject::connect(&device, &IByteStream::received, [&](const QByteArray &b) { device.write("ack:" + b); });

    program.write("A");
    program.write("B");
    EXPECT_TRUE(atProgram.isEmpty());
    EXPECT_EQ(pipe.pump(), 2);
    EXPECT_EQ(atProgram, QByteArray("ack:AB"));
    EXPECT_EQ(pipe.a().written, QByteArray("AB"));

    // Bytes sent while the other end is closed are lost, as on a line.
    device.close();
    program.write("C");
    EXPECT_EQ(pipe.pump(), 0);
    pipe.b().openFailure = QStringLiteral("busy");
    EXPECT_FALSE(device.open());
    EXPECT_EQ(device.errorText(), QStringLiteral("busy"));
}

} // namespace
