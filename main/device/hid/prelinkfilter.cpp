/*
 * Joins the kept tail to each new read and searches both as one stream.
 */
#include "device/hid/prelinkfilter.h"

#include "device/download/downloadcommand.h"

namespace tl::hid {

QByteArray PreLinkFilter::scan(const QByteArray &bytes)
{
    const QByteArray stream = m_tail + bytes;
    const int at = int(stream.indexOf(download::downloadAck()));
    if (at >= 0) {
        m_tail.clear();
        return stream.mid(at);
    }
    // Three bytes are the longest unfinished Ack.
    m_tail = stream.right(download::kAckSize - 1);
    return QByteArray();
}

} // namespace tl::hid
