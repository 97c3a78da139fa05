#pragma once

#include <cstdio>
#include <string>

namespace tl::decompress {

// The output of a step, written under a temporary name in the target's folder
// and renamed to the target only when the step succeeded; otherwise it is
// removed, so a caller never finds a half-written stage file under the
// target's name. An existing target is left alone until the rename.
class StageOutput
{
public:
    StageOutput() = default;
    StageOutput(const StageOutput &) = delete;
    StageOutput &operator=(const StageOutput &) = delete;
    ~StageOutput(); // discards anything not committed

    bool create(const std::string &target);
    std::FILE *file() const { return m_file; }
    const std::string &tempPath() const { return m_temp; }

    // Writes a large piece straight to the file, past the stream's buffer
    // (what the stream holds is flushed first); false on a write error.
    bool writeDirect(const void *data, size_t size);
    // Flushes and closes the temporary file; false on a write error.
    bool close();
    // Renames the closed temporary file to the target. An existing target is
    // removed first: renaming over a file makes ext4 write the new file's
    // data out before the rename returns (tens of milliseconds for a stage
    // file), and nothing needs the old one once the new one is complete.
    bool commit();
    void discard();

private:
    std::FILE *m_file = nullptr;
    std::string m_target;
    std::string m_temp;
};

// An input file opened for reading with a large buffer. The buffers are the
// thread's own and reused: one input and one StageOutput open at a time per
// thread (the steps run again and again in one process in tests and fuzzing,
// and fresh buffers each time cost more than the step).
std::FILE *openInput(const std::string &path);
// Reads exactly n bytes; false on a short read.
bool readExactly(std::FILE *file, void *buffer, size_t n);

} // namespace tl::decompress
