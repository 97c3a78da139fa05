/*
 * Builds the adapter's command bytes and picks the accepted devices out of its scan text. The
 * reader keeps nothing between calls, so a caller has to pass a split report again once its
 * remainder has arrived. It finds each name marker, looks back a fixed distance for the report
 * head, then checks address, duplicates, exclusions, name and room.
 */
#include "sppadapter.h"

#include "crc8maxim.h"

#include <algorithm>

namespace tl::frames {
namespace {

// The explicit length keeps the NUL, at which a plain literal would end.
constexpr std::string_view kLineEnd("\r\n\0", 3);

std::string_view trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isPrintableAddress(std::string_view a)
{
    // Bytes from 0x80 up fail whether char is signed or not. An empty text passes, so the caller
    // checks the minimum length.
    return a.size() <= kSppMaxAddress && std::all_of(a.begin(), a.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::string withoutControlBytes(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        // Without the cast, bytes from 0x80 up could be negative and be dropped as control bytes.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F)
            out.push_back(c);
    }
    return out;
}

bool nameAccepted(const std::string &name, const SppScanFilter &filter)
{
    if (filter.acceptedNames.empty())
        return filter.emptyListAcceptsAll;
    const std::string_view trimmedName = trimmed(name);
    for (const std::string &entry : filter.acceptedNames) {
        // An empty entry is found in every name, so it must be skipped. A list holding only ""
        // therefore accepts nothing, unlike a list without entries.
        if (entry.empty() || name.find(entry) == std::string::npos)
            continue;
        if (trimmedName == entry || name.find(entry + ':') != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

std::vector<uint8_t> SppCommand(std::string_view text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), {0x0D, 0x0A, 0x00});
    // The CRC is taken after the line end is added, so it covers those three bytes too.
    bytes.push_back(Crc8Maxim(bytes.data(), bytes.size()));
    return bytes;
}

std::string sppConnectText(std::string_view address) { return "SPP:connect " + std::string(address) + " public "; }

bool looksLikeSppScanReport(std::string_view text)
{
    return text.find(kSppReportHead) != std::string_view::npos && text.find(kSppReportName) != std::string_view::npos;
}

SppScanResult readSppScanReports(std::string_view text, const SppScanFilter &filter)
{
    SppScanResult result;
    std::string_view rest = text;
    for (;;) {
        const size_t p = rest.find(kSppReportName);
        if (p == std::string_view::npos)
            break;
        const std::string_view afterMarker = rest.substr(p + kSppReportName.size());
        const size_t end = afterMarker.find(kLineEnd);
        const std::string name =
            end == std::string_view::npos ? std::string() : withoutControlBytes(afterMarker.substr(0, end));
        // The head's 14 characters and the 17 of the address field make the 31; the size test
        // keeps the subtraction from wrapping below zero.
        if (p >= kSppHeadBeforeName && !name.empty()
            && rest.substr(p - kSppHeadBeforeName).starts_with(kSppReportHead)) {
            const std::string_view field = rest.substr(p - kSppHeadBeforeName + kSppReportHead.size());
            const size_t blank = field.find(' ');
            const std::string_view address =
                blank == std::string_view::npos ? std::string_view() : trimmed(field.substr(0, blank));
            if (address.size() > 5 && isPrintableAddress(address)) {
                const SppScanDevice device{std::string(address), name};
                // Address and name must both match, so one address under two names gives two
                // entries.
                const bool duplicate =
                    std::find(result.accepted.begin(), result.accepted.end(), device) != result.accepted.end();
                const bool excluded =
                    std::find(filter.excludedAddresses.begin(), filter.excludedAddresses.end(), device.address)
                    != filter.excludedAddresses.end();
                if (!duplicate && !excluded && nameAccepted(name, filter) && result.accepted.size() < filter.listSize)
                    result.accepted.push_back(device);
            }
        }
        rest = afterMarker;
    }
    return result;
}

} // namespace tl::frames
