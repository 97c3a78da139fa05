// The answer scanner on arbitrary bytes: the first two bytes give a data
// answer's byte count to frame; the rest is scanned answer by answer as the
// line takes them off. Every frame lies inside the bytes, begins with the
// lead and has its form's size; a data frame ends with its Ack.

#include "device/download/downloadcommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tl::download;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int dataBytes = data[0] * 256 + data[1];
    QByteArray rest(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    while (!rest.isEmpty()) {
        const AnswerScan scan = scanAnswer(rest, {dataBytes});
        if (scan.skipped < 0 || scan.skipped > rest.size())
            std::abort();
        if (scan.result != AnswerScan::Found)
            break;
        const QByteArray &frame = scan.frame.bytes;
        if (frame.size() < kAckSize || scan.skipped + frame.size() > rest.size() || uint8_t(frame[0]) != kLead0
            || uint8_t(frame[1]) != kLead1)
            std::abort();
        if (scan.frame.form == AnswerForm::Data
            && (frame.size() != dataBytes + kDataAnswerOverhead || !frame.endsWith(downloadAck())))
            std::abort();
        rest.remove(0, scan.skipped + frame.size());
    }
    return 0;
}
