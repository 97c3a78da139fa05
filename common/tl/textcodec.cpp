/*
 * Turns the bytes of a text file into a QString. decodeText drops a byte-order mark, takes the
 * rest as UTF-8 if isValidUtf8 accepts it, and otherwise hands it to decodeLegacy, which converts
 * through iconv. No path reports an error: undecodable bytes show up as U+FFFD in the text.
 */
#include "tl/textcodec.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace tl {

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result; converting it to a QString is what runs the decoder and sets
    // hasError().
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

namespace {

QString decodeLegacy(const QByteArray &bytes, const char *codePage)
{
    iconv_t cd = iconv_open("UTF-8", codePage);
    // An unknown code page falls back to Latin-1, which has a character for each byte value.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    std::vector<char> out(size_t(bytes.size()) * 4 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        // iconv moves the pointers and counts itself, so after an error they stand at the
        // offending byte.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // An undecodable byte becomes U+FFFD; go on with the next one.
            static const char replacement[] = "\xEF\xBF\xBD";
            if (outLeft < 3)
                break;
            for (char r : {replacement[0], replacement[1], replacement[2]})
                *outPtr++ = r;
            outLeft -= 3;
            ++in;
            --inLeft;
        } else {
            break;
        }
    }
    iconv_close(cd);
    return QString::fromUtf8(out.data(), qsizetype(outPtr - out.data()));
}

} // namespace

QString decodeText(const QByteArray &bytes, const char *legacyCodePage)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    if (isValidUtf8(body))
        return QString::fromUtf8(body);
    return decodeLegacy(body, legacyCodePage ? legacyCodePage : "WINDOWS-1252");
}

} // namespace tl
