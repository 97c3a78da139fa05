#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tl::updater {

// The update package is a gzip-compressed tar archive that the updater reads
// itself, so no downloaded program runs to unpack it. Only plain files and
// folders are taken; a link, a device or a pipe refuses the whole archive,
// and so does a path that would leave the target folder. The archive is
// ustar, or pax: an extended header ('x') may give the next entry's path
// and size (long names, large files), a global one ('g') is read and its
// keys ignored; the path it gives passes the same checks. Sparse-file keys
// refuse the archive; GNU long-name headers ('L', 'K') are refused.
//
// A tar header block (512 bytes, numbers in octal text):
//   offset size field
//        0  100 name
//      100    8 mode
//      124   12 size
//      148    8 checksum (sum of the block, this field read as blanks)
//      156    1 type: '0' or NUL file, '5' folder, 'x'/'g' pax header;
//                 anything else refused
//      157  100 link name
//      257    6 magic "ustar"
//      345  155 prefix (ustar: the path is prefix + "/" + name)
// File data follows in 512-byte blocks; two zero blocks end the archive.
// A pax header's data are records "<length> <key>=<value>\n", the length
// counting the whole record in decimal.

enum class TarError {
    None,
    ReadFailed, // the source failed (a gzip fault included)
    Truncated,
    BadHeader,  // checksum or number fields
    UnsafePath, // absolute, "..", a drive, empty
    Refused,    // link, device, pipe, extended or unknown header
    TooLarge,   // past the limits on entries and bytes
    SinkFailed, // the receiver could not store an entry
    NoSpace,    // the free space fell under what was left to write
};

class TarSink
{
public:
    virtual ~TarSink() = default;
    virtual bool folder(const QString &path) = 0;
    // mode: the entry's permission bits (octal field at 100).
    virtual bool beginFile(const QString &path, qint64 size, int mode) = 0;
    virtual bool data(const char *bytes, qint64 size) = 0;
    virtual bool endFile() = 0;
};

// Reads bytes into the buffer; the count read, 0 at the end, -1 on a fault.
using TarSource = std::function<qint64(char *buffer, qint64 size)>;

struct TarLimits {
    qint64 maxEntries = 100000;
    qint64 maxBytes = qint64(8) << 30;
};

// Walks the archive, handing each entry to the sink. Paths are checked
// relative paths ("\" read as "/", a leading "./" dropped).
TarError readTar(const TarSource &source, TarSink &sink, const TarLimits &limits = {});

// The free space of the target folder, watched while extracting: the size
// a gzip trailer gives is only a hint (the last member's, modulo 4 GiB), so
// the space is checked on what will be written. Before each file and after
// every kCheckEvery bytes written, the free space must cover what is left
// (the rest of the current file, or what the hint leaves if that is more)
// plus the margin.
struct SpaceWatch {
    static constexpr qint64 kCheckEvery = 1024 * 1024;
    // The free bytes; negative when unknown (extraction goes on).
    std::function<qint64()> freeBytes;
    qint64 margin = 0;
    qint64 expectedTotal = 0; // the unpacked size as far as known
};

struct ExtractResult {
    TarError error = TarError::None;
    QStringList files; // relative paths of the files written
    // With NoSpace: the bytes that were wanted (left plus margin) and free.
    qint64 spaceWanted = 0;
    qint64 spaceFree = 0;
};

// Extracts a .tar.gz file into destDir (created when missing). Files get
// the archive's read and execute bits for their owner, group and others,
// never set-id bits; the owner may always write.
// onBytes gets the count of each block of file data written. When the free
// space runs short (NoSpace) the files written are removed again.
ExtractResult extractTarGz(const QString &archive, const QString &destDir, const TarLimits &limits = {},
                           const std::function<void(qint64)> &onBytes = {}, const SpaceWatch &space = {});

} // namespace tl::updater
