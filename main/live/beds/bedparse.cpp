/*
 * Picks devices and frames out of the raw bytes of a bed's port. For identifying,
 * looksLikeScanText tells whether the bytes hold an adapter report, from which bedScanCandidates
 * and scanTextHasAddress read devices, while findIdentityAnswer looks for a framed answer whose
 * text acceptModel can compare with the device's name. For streaming, scanStreamFrames hands
 * checked frames to a callback and returns how far it got. The functions keep no state and leave
 * the buffer as it is, so removing used bytes falls to the caller.
 */
#include "live/beds/bedparse.h"

#include <crc8maxim.h>
#include <deviceframe.h>
#include <framemessages.h>
#include <sppadapter.h>

#include <span>

namespace tl::live {
namespace {

namespace kind = frames::kind;

QByteArray fromCodec(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

const QByteArray kHead = fromCodec(frames::kSppReportHead);
const QByteArray kName = fromCodec(frames::kSppReportName);
const QByteArray kLineEnd = QByteArray("\r\n\0", 3);
constexpr int kHeadBeforeName = int(frames::kSppHeadBeforeName);
constexpr int kMinAddress = 6;
constexpr qsizetype kMaxMatchesPerName = 51;

QString text(const std::string &s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

} // namespace

bool isSendableAddress(const QString &address)
{
    if (address.isEmpty() || address.size() > qsizetype(frames::kSppMaxAddress))
        return false;
    for (QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return false;
    return true;
}

QString withoutControlBytes(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out.append(c);
    return out;
}

QString latin1Text(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

QList<ScanCandidate> bedScanCandidates(const QByteArray &bytes, const QStringList &acceptedNames)
{
    QList<ScanCandidate> out;
    for (const QString &entry : acceptedNames) {
        if (entry.isEmpty())
            continue;
        const QByteArray needle = kName + entry.toLatin1();
        qsizetype found = 0;
        // The step expression runs on every `continue` too, so the cap of 51 counts matches found,
        // not candidates accepted. The search resumes one byte on, so a skipped match hides none
        // after it.
        for (qsizetype at = bytes.indexOf(needle); at >= 0 && found < kMaxMatchesPerName;
             at = bytes.indexOf(needle, at + 1), ++found) {
            const qsizetype nameStart = at + kName.size();
            const qsizetype end = bytes.indexOf(kLineEnd, nameStart);
            if (end < 0 || at < kHeadBeforeName)
                continue; // the report is not complete yet, or has no head
            if (bytes.mid(at - kHeadBeforeName, kHead.size()) != kHead)
                continue;
            const QString fullName = withoutControlBytes(QString::fromLatin1(bytes.mid(nameStart, end - nameStart)));
            // The needle matches a prefix, so the whole name decides: for the entry "ABC", "ABC "
            // and "ABC:123" pass, while "ABCD" was found by the search but is dropped here.
            if (!(fullName.trimmed() == entry || fullName.contains(entry + QLatin1Char(':'))))
                continue;
            // The address lies between head and marker: 31 - 14 leaves 17 characters, the longest
            // sendable address. A shorter one ends at the first blank.
            const qsizetype addrStart = at - kHeadBeforeName + kHead.size();
            const QByteArray addrField = bytes.mid(addrStart, at - addrStart);
            const qsizetype blank = addrField.indexOf(' ');
            const QString address = QString::fromLatin1(blank >= 0 ? addrField.left(blank) : addrField).trimmed();
            if (address.size() < kMinAddress || !isSendableAddress(address))
                continue;
            // Repeats are kept: a device reported twice is listed twice.
            out.append({fullName, address});
        }
    }
    return out;
}

bool scanTextHasAddress(const QByteArray &bytes, const QStringList &acceptedNames, const QString &wanted)
{
    frames::SppScanFilter filter;
    for (const QString &name : acceptedNames)
        filter.acceptedNames.push_back(name.toStdString());
    filter.emptyListAcceptsAll = true;
    filter.listSize = 51;
    const frames::SppScanResult result =
        frames::readSppScanReports(std::string_view(bytes.constData(), size_t(bytes.size())), filter);
    // A blank `wanted` matches nothing, not even a device whose address was read as empty.
    const QString key = wanted.trimmed();
    for (const frames::SppScanDevice &d : result.accepted)
        if (!key.isEmpty() && text(d.address).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool looksLikeScanText(const QByteArray &bytes)
{
    // The buffer may start with the tail of a report (the preamble emptied it
    // while the adapter was mid-line): the first marker that can have its
    // head before it counts, not the first marker of the buffer. A report
    // still arriving is handed over once its line is complete.
    const qsizetype name = bytes.indexOf(kName, kHeadBeforeName);
    return name >= 0 && bytes.contains(kHead) && bytes.indexOf(kLineEnd, name) >= 0;
}

std::optional<BedIdentityAnswer> findIdentityAnswer(const QByteArray &buffer)
{
    const auto *b = reinterpret_cast<const uint8_t *>(buffer.constData());
    const qsizetype n = buffer.size();
    if (n <= 7)
        return std::nullopt;
    // Seven bytes are the shortest known answer (Len 3 plus 4), and they keep the reads up to b[k
    // + 4] inside the buffer. Each failed test moves on by one byte only, so a chance start
    // pattern cannot swallow a real answer behind it.
    for (qsizetype k = 0; k + 7 <= n; ++k) {
        if (b[k] != frames::kFrameStart0 || b[k + 1] != frames::kFrameStart1)
            continue;
        const frames::FrameKind frameKind{b[k + 2], b[k + 4]};
        const int len = b[k + 3];
        const bool known =
            (frameKind == kind::kGetModelInfoAnswer && len > 2) || (frameKind == kind::kGetDeviceInfoAnswer && len > 2)
            || (frameKind == kind::kFamilyStatus && len == 3) || (frameKind == kind::kGetDeviceNameAnswer && len > 2)
            || (frameKind == kind::kGetFamilyInfoAnswer && len == 4);
        // An answer that has not fully arrived is passed over. This test must come before the CRC,
        // which reads all `total` bytes.
        const qsizetype total = qsizetype(len) + 4;
        if (!known || k + total > n)
            continue;
        if (frames::Crc8Maxim(b + k, size_t(total) - 1) != b[k + total - 1])
            continue;
        const frames::DeviceFrame f = frames::frameAt(std::span<const uint8_t>(b + k, size_t(total)), size_t(total));
        BedIdentityAnswer a;
        if (frameKind == kind::kGetModelInfoAnswer) {
            const auto info = frames::decodeModelInfo(f);
            if (!info)
                continue;
            a.kind = BedIdentityAnswer::Kind::ModelInfo;
            a.softwareVersion = text(info->softwareVersion);
            a.hardwareVersion = text(info->hardwareVersion);
            a.text = withoutControlBytes(text(info->modelName));
        } else if (frameKind == kind::kGetDeviceInfoAnswer) {
            const auto info = frames::decodeDeviceInfo(f);
            if (!info)
                continue;
            a.kind = BedIdentityAnswer::Kind::DeviceInfo;
            a.softwareVersion = text(info->softwareVersion);
            a.hardwareVersion = text(info->hardwareVersion);
            a.text = withoutControlBytes(text(info->productId));
        } else if (frameKind == kind::kGetDeviceNameAnswer) {
            a.kind = BedIdentityAnswer::Kind::DeviceName;
            a.text = withoutControlBytes(text(f.text(0)));
        } else if (frameKind == kind::kFamilyStatus) {
            a.kind = BedIdentityAnswer::Kind::FamilyStatus;
            // Bit 0x08 of the first parameter means probe off: 0x0A has it set, 0x07 does not. A
            // missing parameter counts as probe on.
            a.probeOff = (f.param(0).value_or(0) & 0x08) != 0;
        } else {
            // Only family versions are left here, since `known` let five kinds through and the
            // other four are handled above.
            const auto info = frames::decodeFamilyInfo(f);
            if (!info)
                continue;
            a.kind = BedIdentityAnswer::Kind::FamilyVersions;
            a.softwareVersion = text(info->softwareVersion);
            a.hardwareVersion = text(info->hardwareVersion);
        }
        return a;
    }
    return std::nullopt;
}

Acceptance acceptModel(const QString &address, const QString &btName, const QStringList &acceptedNames,
                       const QString &modelText)
{
    Acceptance r;
    r.btName = btName;
    // An empty address or one with an opening parenthesis marks a classic link; any other runs
    // through the adapter.
    r.adapter = !(address.isEmpty() || address.contains(QLatin1Char('(')));
    // Only a classic link may borrow its name from the list, first match in list order; an adapter
    // link without a name ends up refused below.
    if (!r.adapter && r.btName.isEmpty()) {
        for (const QString &entry : acceptedNames)
            if (!entry.isEmpty() && modelText.contains(entry)) {
                r.btName = entry;
                break;
            }
    }
    // What follows the colon is dropped: "ABC:123" is compared as "ABC". The empty key needs its
    // own test because contains() is true for an empty string, which would accept any model.
    const QString key = r.btName.section(QLatin1Char(':'), 0, 0);
    r.accepted = !key.isEmpty() && modelText.contains(key);
    return r;
}

qsizetype scanStreamFrames(const QByteArray &buffer, const std::function<bool(const frames::DeviceFrame &)> &handle)
{
    const auto *b = reinterpret_cast<const uint8_t *>(buffer.constData());
    const qsizetype n = buffer.size();
    qsizetype handledEnd = -1;
    for (qsizetype i = 0; i + 5 <= n;) {
        // A frame is Len + 4 bytes, its CRC over all but the last; a Len
        // below 2 has no command and is no frame.
        const qsizetype total = qsizetype(b[i + 3]) + 4;
        if (b[i] != frames::kFrameStart0 || b[i + 1] != frames::kFrameStart1 || b[i + 3] < 2 || i + total > n
            || frames::Crc8Maxim(b + i, size_t(total) - 1) != b[i + total - 1]) {
            ++i;
            continue;
        }
        if (!handle(frames::frameAt(std::span<const uint8_t>(b + i, size_t(total)), size_t(total)))) {
            ++i;
            continue;
        }
        i += total;
        // With a 7-byte frame taken at position 2 the result is 9. Bytes skipped later do not move
        // it, so a frame cut off at the buffer's end stays after the returned position.
        handledEnd = i;
    }
    return handledEnd;
}

} // namespace tl::live
