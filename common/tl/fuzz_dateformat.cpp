// The date formatter: the first eight bytes are the value (a stored or
// decoded date-time, bit for bit), the rest the pattern from a language file.
#include "tl/dateformat.h"
#include "tl/datetime.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const QString pattern = QString::fromUtf8(reinterpret_cast<const char *>(data + 8), qsizetype(size - 8));
    const tl::DateTimeParts p = tl::decodeDateTime(value);
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.dayOfWeek < 1 || p.dayOfWeek > 7 || p.hour < 0
        || p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 || p.msec < 0 || p.msec > 999)
        std::abort();
    (void)tl::formatDateTime(pattern, value);
    (void)tl::toMs(value);
    (void)tl::toQDateTime(value);
    return 0;
}
