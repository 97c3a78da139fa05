/*
 * Encodes one report page as a JPEG through libjpeg while holding just 64 rows of pixels.
 * saveJpegPage checks the size, opens the file, then for each strip paints the page shifted up and
 * hands the rows to StripEncoder, whose start, write and finish must run in that order. Compressed
 * bytes collect in a buffer that the destination callbacks write to the file. Library errors come
 * back by longjmp and device errors by a flag; both end as a false return with the text in
 * message().
 */
#include "review/report/jpegpage.h"

#include "core/routines/textnumbers.h"

#include <QPainter>
#include <tl/storedfile.h>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace tl::report {

namespace {

constexpr int kStripRows = 64;
constexpr size_t kOutputBuffer = 64 * 1024;

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back into the encoder method that made the call. Those methods hold
// no objects with destructors between the setjmp and the library call.
struct ErrorManager {
    // Must stay the first member: libjpeg knows just this part, and errorExit casts its address
    // back to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Writes the compressed bytes to the device in blocks; a failed write is
// remembered and checked once the picture is complete.
struct Destination {
    // First member for the same reason: the callbacks get the whole Destination back from
    // cinfo->dest.
    jpeg_destination_mgr pub;
    QIODevice *device;
    bool failed;
    std::array<JOCTET, kOutputBuffer> buffer;
};

void errorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void initDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<Destination *>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer.data();
    dest->pub.free_in_buffer = dest->buffer.size();
}

void writeOut(Destination *dest, size_t count)
{
    if (count > 0
        && dest->device->write(reinterpret_cast<const char *>(dest->buffer.data()), qint64(count)) != qint64(count))
        dest->failed = true;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<Destination *>(cinfo->dest);
    // libjpeg calls this when the buffer is full and does not keep free_in_buffer current here, so
    // the whole buffer is written.
    writeOut(dest, dest->buffer.size());
    initDestination(cinfo);
    // TRUE even after a failed write, since FALSE would ask libjpeg to suspend; the failed flag
    // makes write or finish return false instead.
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto *dest = reinterpret_cast<Destination *>(cinfo->dest);
    writeOut(dest, dest->buffer.size() - dest->pub.free_in_buffer);
}

class StripEncoder
{
public:
    explicit StripEncoder(QIODevice *device)
    {
        m_cinfo.err = jpeg_std_error(&m_err.pub);
        m_err.pub.error_exit = errorExit;
        m_err.message[0] = '\0';
        m_dest.pub.init_destination = initDestination;
        m_dest.pub.empty_output_buffer = emptyOutputBuffer;
        m_dest.pub.term_destination = termDestination;
        m_dest.device = device;
        m_dest.failed = false;
    }
    ~StripEncoder()
    {
        if (m_created)
            jpeg_destroy_compress(&m_cinfo);
    }
    StripEncoder(const StripEncoder &) = delete;
    StripEncoder &operator=(const StripEncoder &) = delete;

    bool start(int width, int height, int quality)
    {
        // A libjpeg error further down returns here a second time with a nonzero value. start,
        // write and finish each set the jump anew, because the buffer is no longer valid once the
        // method that filled it has returned.
        if (setjmp(m_err.jump))
            return false;
        jpeg_create_compress(&m_cinfo);
        m_created = true;
        // Set after the create call, which clears the struct apart from a few fields such as err.
        m_cinfo.dest = &m_dest.pub;
        m_cinfo.image_width = JDIMENSION(width);
        m_cinfo.image_height = JDIMENSION(height);
        m_cinfo.input_components = 3;
        m_cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&m_cinfo);
        jpeg_set_quality(&m_cinfo, quality, TRUE);
        jpeg_start_compress(&m_cinfo, TRUE);
        return true;
    }

    // The first rowCount rows of an RGB888 strip as wide as the picture.
    bool write(const QImage &strip, int rowCount)
    {
        // rowCount must not exceed kStripRows, the size of m_rows.
        for (int i = 0; i < rowCount; ++i)
            m_rows[size_t(i)] = const_cast<JSAMPROW>(strip.constScanLine(i));
        if (setjmp(m_err.jump))
            return false;
        JDIMENSION done = 0;
        while (done < JDIMENSION(rowCount))
            done += jpeg_write_scanlines(&m_cinfo, m_rows.data() + done, JDIMENSION(rowCount) - done);
        return !m_dest.failed;
    }

    bool finish()
    {
        if (setjmp(m_err.jump))
            return false;
        jpeg_finish_compress(&m_cinfo);
        return !m_dest.failed;
    }

    QString message() const
    {
        return m_err.message[0] != '\0' ? QString::fromLocal8Bit(m_err.message) : m_dest.device->errorString();
    }

private:
    jpeg_compress_struct m_cinfo{};
    ErrorManager m_err{};
    Destination m_dest{};
    std::array<JSAMPROW, kStripRows> m_rows{};
    bool m_created = false;
};

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

QString jpegFileName(const QString &chosen)
{
    return tl::core::StripTrailing(QStringLiteral(".jpg"), chosen) + QStringLiteral(".jpg");
}

bool saveJpegPage(const ReportPage &page, const QSize &pixelSize, const QString &path, int quality, QString *error)
{
    // Checked before the file is opened, so a refused size leaves a file already at path alone.
    if (pixelSize.isEmpty() || pixelSize.width() > JPEG_MAX_DIMENSION || pixelSize.height() > JPEG_MAX_DIMENSION)
        return fail(error,
                    QStringLiteral("invalid picture size %1 x %2").arg(pixelSize.width()).arg(pixelSize.height()));
    tl::StoredFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    auto encoder = std::make_unique<StripEncoder>(&file);
    if (!encoder->start(pixelSize.width(), pixelSize.height(), quality))
        return fail(error, encoder->message());

    QImage strip(pixelSize.width(), kStripRows, QImage::Format_RGB888);
    if (strip.isNull())
        return fail(error, QStringLiteral("out of memory"));
    const QRectF whole(0, 0, pixelSize.width(), pixelSize.height());
    for (int top = 0; top < pixelSize.height(); top += kStripRows) {
        strip.fill(Qt::white);
        {
            QPainter painter(&strip);
            // The page keeps its full size and moves up by top: in the second strip, page row 64
            // lands on strip row 0. The scale is therefore the same in all strips and they join
            // without a step.
            renderPage(painter, page, whole.translated(0, -top));
        }
        // The last strip may be short: 594 rows make nine strips of 64 and one of 18.
        if (!encoder->write(strip, std::min(kStripRows, pixelSize.height() - top)))
            return fail(error, encoder->message());
    }
    if (!encoder->finish())
        return fail(error, encoder->message());
    encoder.reset();
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

} // namespace tl::report
