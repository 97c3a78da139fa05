// The package reader over raw tar bytes: every path it hands on must be a
// checked relative path, no more data than announced is handed on, and the
// sizes it announces stay within the limit however large the numbers in the
// archive are.
#include "safepath.h"
#include "tarreader.h"

#include <cstdlib>
#include <cstring>

namespace {

class CheckingSink final : public tl::updater::TarSink
{
public:
    explicit CheckingSink(qint64 maxBytes) : m_max(maxBytes) { }

    bool folder(const QString &path) override { return check(path); }
    bool beginFile(const QString &path, qint64 size, int) override
    {
        if (size < 0 || size > m_max - m_total)
            std::abort();
        m_total += size;
        m_left = size;
        return check(path);
    }
    bool data(const char *, qint64 size) override
    {
        m_left -= size;
        if (m_left < 0)
            std::abort();
        return true;
    }
    bool endFile() override { return m_left == 0; }

private:
    static bool check(const QString &path)
    {
        if (!tl::updater::checkedRelativePath(path))
            std::abort();
        return true;
    }
    const qint64 m_max;
    qint64 m_total = 0;
    qint64 m_left = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t offset = 0;
    const tl::updater::TarSource source = [&](char *buffer, qint64 want) -> qint64 {
        const size_t n = std::min(size - offset, size_t(want));
        std::memcpy(buffer, data + offset, n);
        offset += n;
        return qint64(n);
    };
    tl::updater::TarLimits limits;
    limits.maxBytes = 1 << 24;
    CheckingSink sink(limits.maxBytes);
    (void)tl::updater::readTar(source, sink, limits);
    return 0;
}
