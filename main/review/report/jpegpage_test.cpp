/*
 * Checks the file name rule and saves a two-coloured page to a temporary directory, then reads the
 * file back to compare its size, colours and compression quality. The failure test makes one save
 * fail at a missing directory and another at an empty size, and looks at what is left on disk.
 */
#include "review/report/jpegpage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace tl::report;

namespace {

// A page whose left half is red and right half blue, on white margins.
ReportPage twoColourPage()
{
    QImage left(1, 1, QImage::Format_RGB32);
    left.fill(Qt::red);
    QImage right(1, 1, QImage::Format_RGB32);
    right.fill(Qt::blue);
    // The halves meet at x = 105, the middle of the 210 mm page, and leave a 10 mm margin on all
    // four sides.
    const ReportItem a = ReportItem::picture(QRectF(10, 10, 95, 277), left);
    const ReportItem b = ReportItem::picture(QRectF(105, 10, 95, 277), right);
    return ReportPage{QSizeF(210, 297), {PlacedItem{a, a.rectMm}, PlacedItem{b, b.rectMm}}};
}

bool near(QRgb pixel, QRgb expected)
{
    // JPEG is lossy, so each channel may be off by up to 23.
    return std::abs(qRed(pixel) - qRed(expected)) < 24 && std::abs(qGreen(pixel) - qGreen(expected)) < 24
           && std::abs(qBlue(pixel) - qBlue(expected)) < 24;
}

// The first value of the first quantisation table (DQT marker) in the file.
int firstQuantValue(const QByteArray &jpeg)
{
    // The value is five bytes after the marker's start: two for the marker itself, then three of
    // header. A missing or cut-off table gives -1.
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    if (at < 0 || at + 5 >= jpeg.size())
        return -1;
    return static_cast<unsigned char>(jpeg[at + 5]); // length (2), precision/table (1)
}

} // namespace

TEST(JpegPage, FileNameEndsInOneJpg)
{
    const std::pair<const char *, const char *> cases[] = {
        {"night", "night.jpg"},
        {"night.JPG.jpg", "night.jpg"},
        {"night.jpg.jpg.Jpg", "night.jpg"},
        {"night.jpeg", "night.jpeg.jpg"},
        {".jpg", ".jpg"},
        {"a.jpgx", "a.jpgx.jpg"},
    };
    for (const auto &[chosen, name] : cases)
        EXPECT_EQ(jpegFileName(QString::fromLatin1(chosen)), QString::fromLatin1(name)) << chosen;
}

// Heights that are not a multiple of the strip, one row and several strips.
TEST(JpegPage, WrittenInStripsAndReadBackWithThePageSizeAndColours)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // In strips of 64 rows, 594 leaves a last strip of 18, 1188 one of 36, and 64 fills one strip
    // exactly. All sizes go to the same path, so the later rounds also replace an existing file.
    for (const QSize size : {QSize(420, 594), QSize(1, 1), QSize(840, 1188), QSize(211, 64)}) {
        SCOPED_TRACE(size.width());
        const QString path = dir.filePath("page.jpg");
        QString error;
        ASSERT_TRUE(saveJpegPage(twoColourPage(), size, path, kJpegQuality, &error)) << error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The standard luminance table starts with 16, and quality 75 scales it by 200 - 2 * 75 =
        // 50 percent: (16 * 50 + 50) / 100 is 8 in integers.
        EXPECT_EQ(firstQuantValue(bytes), 8); // quality 75
        QImage back;
        ASSERT_TRUE(back.loadFromData(bytes, "JPG"));
        EXPECT_EQ(back.size(), size);
        if (size.height() < 500) // colours checked on the A4-shaped pages
            continue;
        const int w = size.width();
        const int h = size.height();
        // At 420 x 594 a millimetre is 2 pixels, so the margin is 20 pixels wide and holds (2, 2)
        // as well as row h - 3, while w / 4 = 105 falls in the red half.
        EXPECT_TRUE(near(back.pixel(2, 2), qRgb(255, 255, 255)));
        EXPECT_TRUE(near(back.pixel(w / 4, h / 2), qRgb(255, 0, 0)));
        EXPECT_TRUE(near(back.pixel(3 * w / 4, h / 2), qRgb(0, 0, 255)));
        EXPECT_TRUE(near(back.pixel(w / 4, h - 3), qRgb(255, 255, 255)));
        EXPECT_TRUE(near(back.pixel(3 * w / 4, h * 10 / 297 + 3), qRgb(0, 0, 255))); // a strip's seam region
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"page.jpg"}); // no temporary left
}

TEST(JpegPage, FailureLeavesNoFileAndKeepsAnExistingOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // The directory does not exist, so the file cannot be created there.
    EXPECT_FALSE(saveJpegPage(twoColourPage(), QSize(100, 100), dir.filePath("missing/page.jpg"), 75, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/page.jpg")));

    const QString kept = dir.filePath("kept.jpg");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    error.clear();
    // A width of 0 is refused before the file is opened, which is why the old content must
    // survive.
    EXPECT_FALSE(saveJpegPage(twoColourPage(), QSize(0, 100), kept, 75, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.jpg"});
}
