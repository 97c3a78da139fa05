// The kept-record reader on any bytes: it accepts only a whole file of its
// layout, and what it accepts encodes back to the same bytes.
#include "live/records/keptrecord.h"

#include <QtEndian>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto kept = tl::live::decodeKeptRecord(in);
    if (!kept)
        return 0;
    if (kept->indexNo < 1 || kept->record.Datacnt < 0 || kept->record.Datacnt > 10'240)
        std::abort();
    // Names that are not valid UTF-8 come back changed; the rest is the same.
    if (kept->name.toUtf8().size() <= tl::live::kKeptTextMax && kept->ids.toUtf8().size() <= tl::live::kKeptTextMax
        && kept->name.toUtf8() == in.mid(26, qFromLittleEndian<quint16>(in.constData() + 22))
        && kept->ids.toUtf8()
               == in.mid(26 + qFromLittleEndian<quint16>(in.constData() + 22),
                         qFromLittleEndian<quint16>(in.constData() + 24))) {
        const QByteArray again = tl::live::encodeKeptRecord(*kept);
        if (again.size() != in.size() || again.left(26) != in.left(26))
            std::abort();
    }
    return 0;
}
