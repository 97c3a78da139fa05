// Text decoding of outside files: UTF-8 (with or without its mark) or a
// legacy code page.
#include "tl/textcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)tl::isValidUtf8(bytes);
    (void)tl::decodeText(bytes);
    (void)tl::decodeText(bytes, "GB18030");
    (void)tl::decodeText(bytes, "WINDOWS-1251");
    return 0;
}
