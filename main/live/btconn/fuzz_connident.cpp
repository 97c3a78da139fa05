// The connection window's identification reader: any bytes. Nothing may
// crash; an answer found must lie within the bytes given.

#include "live/btconn/connhunt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto answer = tl::live::firstIdentityAnswer(bytes)) {
        if (answer->kind == tl::live::IdentityAnswer::Kind::None || answer->name.size() > qsizetype(size))
            std::abort();
    }
    return 0;
}
