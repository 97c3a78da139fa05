#pragma once

#include <QByteArray>

namespace tl::hid {

// Before the bridge's device has answered DownloadConnect, what the bridge
// receives is dropped, up to the first DownloadAck (55 AA 01 00) anywhere in
// the stream, even when it is split over two reads.
class PreLinkFilter
{
public:
    // The bytes from the Ack on when this read completes one; empty
    // otherwise (the bytes are dropped, the last three kept for the next
    // read).
    QByteArray scan(const QByteArray &bytes);
    void reset() { m_tail.clear(); }

private:
    QByteArray m_tail;
};

} // namespace tl::hid
