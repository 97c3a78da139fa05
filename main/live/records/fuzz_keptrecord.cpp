// The kept-record reader and the checks before a store on any bytes: the
// reader accepts only a whole file of either version's layout, what it
// accepts encodes back to the same bytes (the current version), and a
// record the checks pass is one a store can take as it is.
#include "live/records/keptrecord.h"

#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto kept = tl::live::decodeKeptRecord(in);
    if (!kept)
        return 0;
    if (kept->indexNo < 1 || kept->record.Datacnt < 0 || kept->record.Datacnt > 10'240)
        std::abort();
    const auto &r = kept->record;
    if (tl::live::keptRecordDamage(*kept).isEmpty()
        && (!std::isfinite(r.JH_time) || !(r.End_time >= r.JH_time) || r.Datacnt < 1 || r.speed < 1 || r.mode > 3))
        std::abort();
    if (in.size() < 44 || std::memcmp(in.constData(), "TLLIVRC2", 8) != 0)
        return 0;
    // Texts that are not valid UTF-8 come back changed; the rest is the same.
    const int n = qFromLittleEndian<quint16>(in.constData() + 22);
    const int m = qFromLittleEndian<quint16>(in.constData() + 24);
    const int c = qFromLittleEndian<quint16>(in.constData() + 26);
    if (kept->name.toUtf8() == in.mid(44, n) && kept->ids.toUtf8() == in.mid(44 + n, m)
        && kept->caseId.toUtf8() == in.mid(44 + n + m, c)) {
        const QByteArray again = tl::live::encodeKeptRecord(*kept);
        if (again.size() != in.size() || again.left(44) != in.left(44))
            std::abort();
    }
    return 0;
}
