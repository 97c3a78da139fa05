#pragma once

// A temporary folder for tests and fuzz harnesses, without Qt: created
// under the system's temporary directory, removed with everything in it
// when the object goes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tl::testsupport {

class TempFolder
{
public:
    explicit TempFolder(std::string_view prefix = "tl_test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Writes a file inside the folder (replacing it) and returns its path.
    std::filesystem::path write(std::string_view name, const void *data, size_t size) const
    {
        const std::filesystem::path file = m_path / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
        return file;
    }
    std::filesystem::path write(std::string_view name, std::string_view text) const
    {
        return write(name, text.data(), text.size());
    }
    std::filesystem::path write(std::string_view name, const std::vector<uint8_t> &bytes) const
    {
        return write(name, bytes.data(), bytes.size());
    }

    // The whole content of a file, empty when it cannot be read.
    static std::vector<uint8_t> read(const std::filesystem::path &file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path;
};

} // namespace tl::testsupport
