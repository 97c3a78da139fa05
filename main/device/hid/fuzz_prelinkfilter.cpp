// The bridge's pre-link filter: the first byte of the input sets the size
// of the reads the rest is cut into. Whatever the cutting, the bytes handed
// on start at the stream's first DownloadAck and run to the end of the read
// that completed it.

#include "device/hid/prelinkfilter.h"

#include "device/download/downloadcommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0] % 16) + 1;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype ack = stream.indexOf(tl::download::downloadAck());

    tl::hid::PreLinkFilter filter;
    for (qsizetype from = 0; from < stream.size(); from += qsizetype(piece)) {
        const QByteArray linked = filter.scan(stream.mid(from, qsizetype(piece)));
        if (linked.isEmpty())
            continue;
        const qsizetype end = std::min(stream.size(), from + qsizetype(piece));
        if (ack < 0 || linked != stream.mid(ack, end - ack))
            std::abort();
        return 0;
    }
    // No Ack was handed on: there must be none in the stream.
    if (ack >= 0)
        std::abort();
    return 0;
}
