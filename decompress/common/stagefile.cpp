#include "stagefile.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::decompress {

namespace {

// 64 KiB: a megabyte took more system time in fresh pages than the calls it
// saved.
constexpr size_t kIoBuffer = 1 << 16;

// A buffer of our own: with a null buffer the C library ignores the size and
// reads and writes in pieces of the file system's block size.
char *ioBuffer(int slot)
{
    thread_local std::unique_ptr<char[]> buffers[2];
    if (!buffers[slot])
        buffers[slot] = std::make_unique_for_overwrite<char[]>(kIoBuffer);
    return buffers[slot].get();
}

} // namespace

StageOutput::~StageOutput() { discard(); }

bool StageOutput::create(const std::string &target)
{
    discard();
    m_target = target;
    std::string pattern = target + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    m_temp = pattern;
    m_file = ::fdopen(fd, "w+b");
    if (!m_file) {
        ::close(fd);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    std::setvbuf(m_file, ioBuffer(1), _IOFBF, kIoBuffer);
    return true;
}

bool StageOutput::writeDirect(const void *data, size_t size)
{
    if (!m_file || std::fflush(m_file) != 0)
        return false;
    const int fd = ::fileno(m_file);
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool StageOutput::close()
{
    if (!m_file)
        return !m_temp.empty();
    const bool ok = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return ok && closed;
}

bool StageOutput::commit()
{
    if (m_file && !close())
        return false;
    if (m_temp.empty())
        return false;
    ::unlink(m_target.c_str());
    if (std::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return false;
    m_temp.clear();
    return true;
}

void StageOutput::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

std::FILE *openInput(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (file)
        std::setvbuf(file, ioBuffer(0), _IOFBF, kIoBuffer);
    return file;
}

bool readExactly(std::FILE *file, void *buffer, size_t n) { return n == 0 || std::fread(buffer, 1, n, file) == n; }

} // namespace tl::decompress
