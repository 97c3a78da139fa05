/*
 * Decides whether bytes from a serial port answer a probe, and which port and baud rate to try
 * next. ProbeAssembly gathers bytes across reads and searches them for a known reply.
 * PortTestSequencer keeps its place between calls, so answered() applies to the port that next()
 * returned last.
 */
#include "device/select/portprobe.h"

#include "deviceframe.h"
#include "framemessages.h"

#include <span>

namespace tl::select {

namespace {

namespace kind = frames::kind;

uint8_t at(const QByteArray &b, qsizetype i) { return uint8_t(b[i]); }

// Matching start bytes are not enough: the frame must be complete, of one of two kinds, and
// decodable.
bool acceptedInfoFrame(const QByteArray &b, qsizetype i)
{
    const std::span<const uint8_t> rest(reinterpret_cast<const uint8_t *>(b.constData()) + i, size_t(b.size() - i));
    const frames::ScanStep step = frames::examineFrame(rest, frames::kFromDevice);
    if (step.status != frames::ScanStatus::Frame)
        return false;
    const frames::DeviceFrame frame = frames::frameAt(rest, step.length);
    return (isKind(frame, kind::kGetModelInfoAnswer) && frames::decodeModelInfo(frame))
           || (isKind(frame, kind::kGetDeviceInfoAnswer) && frames::decodeDeviceInfo(frame));
}

} // namespace

void ProbeAssembly::append(const QByteArray &bytes)
{
    // With 2981 bytes held, 2981 + 20 exceeds 3000 and the buffer is emptied; with 2980 it is kept
    // and at most 20 more bytes fit.
    if (m_bytes.size() + 20 > kProbeAssemblySize)
        m_bytes.clear();
    m_bytes.append(bytes.left(kProbeAssemblySize - m_bytes.size()));
}

ProbeReply ProbeAssembly::parse(bool probeOut)
{
    ProbeReply reply;
    if (!probeOut || m_bytes.size() <= 6)
        return reply;
    const qsizetype n = m_bytes.size();
    qsizetype drop = 0;
    // The bound keeps reads up to i + 4 inside the buffer; the longer record-count pattern checks
    // i + 9 <= n before reading further.
    for (qsizetype i = 0; i <= n - 5; ++i) {
        if (at(m_bytes, i) == frames::kFrameStart0 && at(m_bytes, i + 1) == frames::kFrameStart1
            && acceptedInfoFrame(m_bytes, i)) {
            reply.answered = true;
            break;
        }
        if (at(m_bytes, i) == 0x55 && at(m_bytes, i + 1) == 0xAA && at(m_bytes, i + 2) == 0x02 && i + 9 <= n
            && at(m_bytes, i + 5) == 0x55 && at(m_bytes, i + 6) == 0xAA && at(m_bytes, i + 7) == 0x01) {
            if (at(m_bytes, i + 8) == 0x00) {
                reply.answered = true;
                reply.recordCount = at(m_bytes, i + 3) * 256 + at(m_bytes, i + 4);
                break;
            }
            continue;
        }
        if (at(m_bytes, i) == 0x55 && at(m_bytes, i + 1) == 0xAA && at(m_bytes, i + 2) == 0x01) {
            // Together with the loop's own increment this passes four bytes: an acknowledgement at
            // 0 leaves i at 3, sets drop to 4 and resumes there.
            i += 3;
            drop = i + 1;
        }
    }
    m_bytes.remove(0, drop);
    return reply;
}

int probeTargetFrom(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 && v <= 100 ? v : 0;
}

PortTestSequencer::PortTestSequencer(QList<int> ports, int target, std::function<bool(int)> skipPort)
    : m_ports(std::move(ports)), m_target(target), m_skip(std::move(skipPort)), m_index(int(m_ports.size()) - 1)
{ }

int PortTestSequencer::baudOfStep(int step)
{
    switch (step) {
    case 1:
        return 38400;
    case 2:
        return 115200;
    case 3:
        return 19200;
    default:
        return 0;
    }
}

PortTestSequencer::Step PortTestSequencer::next()
{
    if (m_baudStep < 3) {
        ++m_baudStep;
    } else {
        --m_index;
        m_baudStep = 1;
    }
    while (m_index >= 0 && m_ports[m_index] > 0 && m_skip && m_skip(m_ports[m_index])) {
        --m_index;
        m_baudStep = 1;
    }
    if (m_index < 0 || targetReached())
        return {Step::Kind::Done, m_index, 0, 0};
    const int port = m_ports[m_index];
    if (isConnected(port)) {
        // Any step of 3 or more makes the next call move to the next lower port.
        m_baudStep = 5;
        return {Step::Kind::Skip, m_index, port, 0};
    }
    return {Step::Kind::Probe, m_index, port, baudOfStep(m_baudStep)};
}

void PortTestSequencer::answered()
{
    if (m_index >= 0 && m_index < m_ports.size() && !isConnected(m_ports[m_index]))
        m_connected.append(m_ports[m_index]);
    m_baudStep = 5;
}

} // namespace tl::select
