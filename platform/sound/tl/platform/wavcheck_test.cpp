// The check behind the open-time sound warning: which files are WAV files
// we can play, judged from their bytes.
#include "tl/platform/wavcheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "littleendian.h"

using tl::platform::wavProblem;

namespace {

using tl::testsupport::le16;
using tl::testsupport::le32;

// Builds a WAV file in memory. dataBytes is how much data is really there and declaredData what
// the chunk header claims, so a difference between them makes a truncated file.
QByteArray wav(quint16 format, int dataBytes, int declaredData, bool listChunk = false)
{
    // 8000 samples a second of 2 bytes each give the byte rate of 16000 and the block size of 2.
    QByteArray fmt = le16(format) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16);
    QByteArray body = "WAVE";
    if (listChunk)
        body += "LIST" + le32(3) + "abc" + QByteArray(1, 0); // odd size: one pad byte
    body += "fmt " + le32(16) + fmt + "data" + le32(quint32(declaredData)) + QByteArray(dataBytes, 1);
    return "RIFF" + le32(quint32(body.size())) + body;
}

} // namespace

TEST(WavCheck, NamesWhatIsWrongWithAFile)
{
    QTemporaryDir dir;
    // "cut short" declares 100 bytes but holds 50; "no data" has a data chunk of size zero, which
    // also counts as short.
    const struct {
        const char *name;
        QByteArray bytes;
        QString problem;
    } cases[] = {
        {"good", wav(1, 100, 100), ""},           {"good after a padded chunk", wav(1, 100, 100, true), ""},
        {"not PCM", wav(3, 100, 100), "not PCM"}, {"cut short", wav(1, 50, 100), "short data"},
        {"no data", wav(1, 0, 0), "short data"},  {"text", "hello world, this is no sound", "not a WAV file"},
        {"empty", "", "not a WAV file"},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the bytes to disk before wavProblem() opens the same path itself.
        f.close();
        EXPECT_EQ(wavProblem(path), c.problem) << c.name;
    }
    // Never written, so the existence check answers before any open.
    EXPECT_EQ(wavProblem(dir.filePath("absent.wav")), "missing");
}
