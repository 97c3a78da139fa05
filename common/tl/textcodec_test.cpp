/*
 * Checks that the same Chinese text comes back from UTF-8 with a byte-order mark, GB18030 and
 * BIG5, and that Windows-1252 umlauts decode.
 */
#include "tl/textcodec.h"

#include <gtest/gtest.h>

namespace tl {
namespace {

TEST(DecodeText, Utf8AndLegacyCodePages)
{
    const QString zhong = QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"); // 中文
    EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF") + zhong.toUtf8(), "GB18030"), zhong);
    EXPECT_EQ(decodeText(QByteArray("\xD6\xD0\xCE\xC4"), "GB18030"), zhong);
    EXPECT_EQ(decodeText(QByteArray("\xA4\xA4\xA4\xE5"), "BIG5"), zhong);
    // The literal is split because \xDF would otherwise take the "e" as a further hex digit.
    EXPECT_EQ(decodeText(QByteArray("Gr\xF6\xDF"
                                    "e"),
                         "WINDOWS-1252"),
              QString::fromUtf8("Größe"));
}

} // namespace
} // namespace tl
