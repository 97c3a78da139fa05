// The live simulators themselves, where a fault of theirs would hide a
// fault of the program: the answers each model gives, the adapter's
// command check, scan-report layout and relay, and the line faults.
#include "bedsideoximeter.h"
#include "simtransport.h"
#include "sppadaptersim.h"

#include "commandtable.h"
#include "framemessages.h"

#include <tl/platform/serialstream.h>
#include <tl/platform/virtualscheduler.h>

#include <gtest/gtest.h>

using namespace tl;
using sim::BedsideOximeter;
using sim::SppAdapterSim;

namespace {

// Copies the vector into the type the transports carry. The size is passed along, so zero bytes
// inside a frame survive and an empty vector gives an empty array.
QByteArray bytes(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// Collects what a simulator sends and decodes the frames in it.
struct Host {
    QByteArray in;
    // Decodes the whole buffer with a fresh scanner on each call, so asking twice gives the same
    // frames. A test that wants just the later frames clears `in` first.
    std::vector<frames::DeviceFrame> frames()
    {
        frames::FrameScanner scanner(1 << 20, frames::kFromDevice);
        scanner.feed({reinterpret_cast<const uint8_t *>(in.constData()), size_t(in.size())});
        return scanner.takeFrames();
    }
    // The frames of one token and command.
    std::vector<frames::DeviceFrame> of(uint8_t token, uint8_t cmd)
    {
        std::vector<frames::DeviceFrame> out;
        for (auto &f : frames()) {
            if (f.token == token && f.cmd == cmd)
                out.push_back(f);
        }
        return out;
    }
};

} // namespace

// Runs each model through the same two rounds on its own virtual clock: four identification
// requests, then five seconds of streaming. What to expect is read from the model's own flags, so
// a model added to the list is checked without a change here.
TEST(BedsideOximeter, EachModelAnswersItsIdentificationAndStreams)
{
    for (const sim::BedsideModel &m : sim::bedsideModels()) {
        SCOPED_TRACE(m.productId);
        platform::VirtualScheduler sched;
        BedsideOximeter oxi(sched, m);
        Host host;
        oxi.transmit = [&](const QByteArray &b) { host.in += b; };
        for (const auto &request : {frames::getModelInfoFrame(), frames::getDeviceInfoFrame(),
                                    frames::getDeviceNameFrame(), frames::getFamilyInfoFrame()})
            oxi.receive(bytes(request));

        const auto model = host.of(0x0F, 0x03);
        const auto device = host.of(0xF0, 0x01);
        // A second-family model must stay quiet on these two requests even if its flags say it
        // answers; it is checked through its name and family answers below.
        ASSERT_EQ(model.size(), m.answersModelInfo && !m.secondFamily ? 1u : 0u);
        ASSERT_EQ(device.size(), m.answersDeviceInfo && !m.secondFamily ? 1u : 0u);
        if (!model.empty()) {
            EXPECT_EQ(frames::decodeModelInfo(model[0])->modelName, m.productId);
        }
        if (!device.empty()) {
            EXPECT_EQ(frames::decodeDeviceInfo(device[0])->productId, m.productId);
        }
        if (m.secondFamily) {
            EXPECT_EQ(frames::decodeTextAnswer(host.of(0xFF, 0x01).at(0), 0xFF, 0x01), m.deviceName);
            EXPECT_TRUE(frames::decodeFamilyInfo(host.of(0x51, 0x01).at(0)).has_value());
        }

        // Emptied so that the counts below cover the streaming time alone. The values are set
        // before the streams start, so the first report already carries them.
        host.in.clear();
        oxi.spo2 = 95;
        oxi.pulseRate = 120;
        oxi.mode = 2;
        // The second family starts both streams with one request; the others need one for the
        // parameters and one for the waves.
        if (m.secondFamily) {
            oxi.receive(bytes(frames::setFamilyStreamFrame(true)));
        } else {
            oxi.receive(bytes(frames::setParamStreamFrame(true)));
            oxi.receive(bytes(frames::setWaveStreamFrame(true)));
        }
        sched.advance(5000);
        // Both families' parameter reports use command 0x01 and the same decoder, and differ here
        // in the token. One report a second over 5000 ms makes the five expected.
        const uint8_t paramToken = m.secondFamily ? 0x53 : 0x0F;
        const auto params = host.of(paramToken, 0x01);
        ASSERT_EQ(params.size(), 5u);
        const auto report = frames::decodeParamReport(params[0]);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->spo2, 95);
        EXPECT_EQ(report->pulseRate, 120);
        EXPECT_EQ(report->measuringMode, 2);
        EXPECT_FALSE(report->noValidReading);

        // 50 wave samples a second, one beat mark every half second at 120 bpm.
        int samples = 0, beats = 0;
        for (const auto &f : host.of(m.secondFamily ? 0x52 : 0x0F, m.secondFamily ? 0x01 : 0x02)) {
            const auto wave = frames::decodeWaveReport(f);
            ASSERT_TRUE(wave);
            for (const auto &s : *wave) {
                ++samples;
                beats += s.beat;
            }
        }
        // Five seconds at 50 samples give 250; 120 beats a minute are 2 a second, so 10 marks in
        // the same time.
        EXPECT_EQ(samples, 250);
        EXPECT_EQ(beats, 10);
        EXPECT_EQ(host.of(0x3C, 0x01).size(), m.temperature ? 1u : 0u);
        EXPECT_EQ(!host.of(0x2D, 0x01).empty(), m.flowSnore);
    }
}

// State kept between requests has to show in later answers. No virtual time passes until the last
// step, so the status and alarm answers must come straight from receive().
TEST(BedsideOximeter, KeepsItsStatusAlarmsAndProbeState)
{
    platform::VirtualScheduler sched;
    BedsideOximeter oxi(sched, sim::bedsideModel("TZ-93E"));
    Host host;
    oxi.transmit = [&](const QByteArray &b) { host.in += b; };
    oxi.receive(bytes(frames::setParamStreamFrame(true)));
    oxi.probeOff = true;
    oxi.receive(bytes(frames::keepAliveFrame(5)));
    // at(0) throws when the answer is missing, which fails the test instead of reading past the
    // end of an empty list.
    const auto status = frames::decodeStatusReport(host.of(0x0F, 0x00).at(0));
    EXPECT_EQ(status->probeOff, true);
    EXPECT_EQ(status->paramStreamRunning, true);
    EXPECT_EQ(status->waveStreamRunning, false);

    oxi.receive(bytes(*frames::setAlarmItemFrame(2, 88)));
    oxi.receive(bytes(frames::getAlarmBlockFrame()));
    EXPECT_EQ(frames::decodeAlarmBlock(host.of(0x0F, 0x0C).at(0))->spo2Low, 88);

    // The stream was started at time zero, so one second brings its first report. The probe is
    // still off, so it must carry the no-reading mark and SpO2 0 instead of the simulator's set
    // value.
    sched.advance(1000);
    const auto report = frames::decodeParamReport(host.of(0x0F, 0x01).at(0));
    EXPECT_TRUE(report->noValidReading);
    EXPECT_EQ(report->spo2, 0);
}

// One session in order, each step building on the state the last one left: a spoiled command,
// scanning, connecting, one relayed request, and the loss of the link.
TEST(SppAdapter, ChecksCommandsScansConnectsAndRelays)
{
    platform::VirtualScheduler sched;
    BedsideOximeter oxi(sched, sim::bedsideModel("TZ-93E"));
    SppAdapterSim adapter(sched);
    adapter.addDevice("00:11:22:33:44:55", "TZ-93E:00A1", &oxi);
    QByteArray host;
    adapter.transmit = [&](const QByteArray &b) { host += b; };

    // The command bytes the program must send, checked here so a wrong
    // CRC in the simulator cannot pass a wrong one in the program.
    EXPECT_EQ(SppAdapterSim::command("SPP:setScan on").size(), 18);
    // The 18 bytes above are 14 characters of text, CR, LF, NUL and this check byte.
    EXPECT_EQ(uint8_t(SppAdapterSim::command("SPP:setScan on").back()), 0xFA);
    EXPECT_EQ(uint8_t(SppAdapterSim::command("SPP:connect 00:11:22:33:44:55 public ").back()), 0x8C);

    // Flipping one bit of the check byte leaves the text intact, so the CRC alone is the reason to
    // drop it: counted, without effect and without an answer.
    QByteArray bad = SppAdapterSim::command("SPP:setScan on");
    bad.back() = char(bad.back() ^ 1);
    adapter.receive(bad);
    EXPECT_EQ(adapter.badCrcCount, 1);
    EXPECT_FALSE(adapter.scanning());
    EXPECT_TRUE(host.isEmpty());

    // A command split over three reads still counts.
    const QByteArray scan = SppAdapterSim::command("SPP:setScan on");
    // The cuts fall at awkward places: "SPP" is not yet the whole prefix, the second read ends
    // after CR, and LF, NUL and the CRC come last.
    adapter.receive(scan.left(3));
    adapter.receive(scan.mid(3, 12));
    adapter.receive(scan.mid(15));
    ASSERT_TRUE(adapter.scanning());
    // Drops the "SPP:setScan ok" answer, so that the buffer holds just the one report due after
    // 500 ms.
    host.clear();
    sched.advance(500);
    const qsizetype p = host.indexOf(" public name =");
    ASSERT_GE(p, 31);
    EXPECT_TRUE(host.mid(p - 31).startsWith("SPP: dev addr 00:11:22:33:44:55"));
    // The length is given so that the NUL counts too: 13 characters, 11 of the name and the three
    // ending bytes make 27.
    EXPECT_TRUE(host.endsWith(QByteArray("public name =TZ-93E:00A1\r\n\0", 27)));

    adapter.receive(SppAdapterSim::command("SPP:connect 00:11:22:33:44:55 public "));
    EXPECT_EQ(adapter.connectedAddress(), "00:11:22:33:44:55");
    host.clear();
    adapter.receive(bytes(frames::getModelInfoFrame()));
    EXPECT_TRUE(host.contains(
        bytes(frames::encodeFrame(0x0F, 0x03, std::vector<uint8_t>{0x47, 0x12, 'T', 'Z', '-', '9', '3', 'E'}))));

    host.clear();
    adapter.dropLink();
    EXPECT_EQ(host, QByteArray("SPP:disconnected\r\n\0", 19));
    host.clear();
    adapter.receive(bytes(frames::getModelInfoFrame()));
    EXPECT_TRUE(host.isEmpty()); // nothing relayed after the drop
    // The count stays at the request sent before the drop, so the second one never reached the
    // device. The empty host buffer alone could also mean an answer lost on the way back.
    EXPECT_EQ(oxi.requests.count("GetModelInfo"), 1);
}

TEST(LineFaults, SplitLoseAndChangeBytesRepeatablyBySeed)
{
    platform::VirtualScheduler sched;
    QList<QByteArray> got;
    sim::FaultyLine line(sched, [&](const QByteArray &b) { got << b; });
    QByteArray data;
    // Seven and 256 share no factor, so the data runs through all 256 byte values before it
    // repeats.
    for (int i = 0; i < 1000; ++i)
        data += char(i * 7);

    // The 1000 bytes make 15 pieces of 64 and one of 40; "tail" is a write of its own and stays a
    // 17th piece. At 3 ms each the last is due after 51 ms, and even the first waits for the
    // clock.
    line.setFaults({0, 0, 64, 3, false, 1});
    line.send(data);
    line.send("tail");
    EXPECT_TRUE(got.isEmpty());
    sched.advance(3 * 17);
    EXPECT_EQ(got.size(), 17);
    EXPECT_EQ(got.join(), data + "tail");

    // Used with piece size 0, where the bytes arrive during send(), so the result can be read
    // without moving the clock.
    auto run = [&](const sim::LineFaults &f) {
        got.clear();
        line.setFaults(f);
        line.send(data);
        return got.join();
    };
    // Losing a tenth of 1000 bytes leaves about 900, and the bounds allow 50 either way. The
    // second run can match the first only if setFaults() starts the random sequence again from the
    // seed.
    const QByteArray lost = run({0.1, 0, 0, 0, false, 7});
    EXPECT_GT(lost.size(), 850);
    EXPECT_LT(lost.size(), 950);
    EXPECT_EQ(run({0.1, 0, 0, 0, false, 7}), lost);
    // About 50 of the 1000 bytes should change. The sizes must agree first, since the bytes are
    // then compared by position.
    const QByteArray changed = run({0, 0.05, 0, 0, false, 7});
    ASSERT_EQ(changed.size(), data.size());
    int differing = 0;
    for (int i = 0; i < data.size(); ++i)
        differing += changed[i] != data[i];
    EXPECT_GT(differing, 25);
    EXPECT_LT(differing, 80);
    EXPECT_TRUE(run({0, 0, 0, 0, true, 7}).isEmpty());
}

// The adapter on a pseudo-terminal, opened by the program's own serial
// stream: a command goes in, the answer comes back, a hang-up reaches the
// program as a failed line.
TEST(SimTransport, AdapterOnAPseudoTerminal)
{
    // Real time here, unlike the other tests: the bytes pass through the operating system and
    // arrive by way of the Qt event loop.
    platform::QtScheduler sched;
    SppAdapterSim adapter(sched);
    sim::PtySide pty([&](const QByteArray &b) { adapter.receive(b); });
    ASSERT_TRUE(pty.isValid());
    adapter.transmit = [&](const QByteArray &b) { pty.write(b); };

    platform::SerialStream port(pty.slavePath(), {115200});
    ASSERT_TRUE(port.open()) << port.errorText().toStdString();
    QByteArray in;
    QObject::connect(&port, &platform::IByteStream::received, [&](const QByteArray &b) { in += b; });
    bool failed = false;
    QObject::connect(&port, &platform::IByteStream::errorOccurred, [&] { failed = true; });
    port.write(SppAdapterSim::command("SPP:setConnInt 10 20 0 200"));
    ASSERT_TRUE(sim::pumpEventsUntil([&] { return in.contains("SPP:setConnInt ok"); }));
    // The record holds the text alone, without its ending and check byte.
    EXPECT_EQ(adapter.commands, QStringList{"SPP:setConnInt 10 20 0 200"});

    pty.hangUp();
    port.write("x");
    EXPECT_TRUE(sim::pumpEventsUntil([&] { return failed; }));
}

TEST(SimTransport, OximeterOnAPipeAndItsHangUp)
{
    platform::VirtualScheduler sched;
    platform::MemoryPipe pipe;
    // Request and answer then both run inside write(), so `in` and `failed` can be checked on the
    // next line without an event loop.
    pipe.immediate = true;
    BedsideOximeter oxi(sched, sim::bedsideModel("RM-44"));
    sim::PipeSide side(pipe, [&](const QByteArray &b) { oxi.receive(b); });
    oxi.transmit = [&](const QByteArray &b) { side.write(b); };
    ASSERT_TRUE(pipe.a().open());
    QByteArray in;
    QObject::connect(&pipe.a(), &platform::IByteStream::received, [&](const QByteArray &b) { in += b; });
    bool failed = false;
    QObject::connect(&pipe.a(), &platform::IByteStream::errorOccurred, [&] { failed = true; });
    pipe.a().write(bytes(frames::getSerialNumberFrame()));
    EXPECT_TRUE(in.contains("SN0001"));
    side.hangUp();
    EXPECT_TRUE(failed);
}
