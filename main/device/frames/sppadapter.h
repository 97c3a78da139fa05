#pragma once

// The serial Bluetooth adapter's text protocol.
//
// Command (host to adapter), sent in one write:
//
//   offset    width   field
//   0         n       command text, 8-bit characters, no terminator
//   n         1       0x0D
//   n + 1     1       0x0A
//   n + 2     1       0x00
//   n + 3     1       Crc8Maxim of bytes 0 .. n + 2
//
// Scan report (adapter to host), one line per device found, each ended by
// CR LF NUL; several may come in one read and a line may be split over two:
//
//   "SPP: dev addr " <17 characters, the address up to its first blank>
//   " public name =" <device name>
//
// "SPP: dev addr " begins exactly 31 characters before " public name =".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tl::frames {

// The texts the live views send.
inline constexpr std::string_view kSppDisconnect = "SPP:disconnect";
inline constexpr std::string_view kSppScanOn = "SPP:setScan on";
inline constexpr std::string_view kSppScanOff = "SPP:setScan off";
inline constexpr std::string_view kSppConnInterval = "SPP:setConnInt 10 20 0 200";

// The adapter commands of a port's opening, each in the two spellings the
// views send: the bed frames end all three with a blank, the connection
// window the two scan texts, the single live view none. The adapter takes
// either; the bytes (and so the CRC) differ.
enum class SppVerb : uint8_t { Disconnect, ScanOff, ScanOn };
enum class SppEnding : uint8_t { Bare, Blank };

struct SppVerbText {
    SppVerb verb;
    std::string_view bare;
    std::string_view blank;
};

inline constexpr SppVerbText kSppVerbTexts[] = {
    {SppVerb::Disconnect, kSppDisconnect, "SPP:disconnect "},
    {SppVerb::ScanOff, kSppScanOff, "SPP:setScan off "},
    {SppVerb::ScanOn, kSppScanOn, "SPP:setScan on "},
};

// Rows in the order of the enum, so a verb indexes its row.
static_assert(kSppVerbTexts[0].verb == SppVerb::Disconnect && kSppVerbTexts[1].verb == SppVerb::ScanOff
              && kSppVerbTexts[2].verb == SppVerb::ScanOn);

constexpr std::string_view sppText(SppVerb verb, SppEnding ending)
{
    const SppVerbText &row = kSppVerbTexts[static_cast<size_t>(verb)];
    return ending == SppEnding::Blank ? row.blank : row.bare;
}

// SppCommand: the text, CR LF NUL and the CRC-8 (text size + 4 bytes).
std::vector<uint8_t> SppCommand(std::string_view text);
// "SPP:connect " + address + " public ".
std::string sppConnectText(std::string_view address);

inline constexpr std::string_view kSppReportHead = "SPP: dev addr ";
inline constexpr std::string_view kSppReportName = " public name =";
inline constexpr size_t kSppHeadBeforeName = 31;
inline constexpr size_t kSppMaxAddress = 17;

struct SppScanDevice {
    std::string address;
    std::string name;
    bool operator==(const SppScanDevice &) const = default;
};

// How one view filters scan reports.
struct SppScanFilter {
    // Accepted names: a name qualifies when it contains an entry E (never
    // an empty one) and equals E after trimming or contains E + ":".
    std::vector<std::string> acceptedNames;
    // With no entries at all: every name (the live window without BTD.ini)
    // or none.
    bool emptyListAcceptsAll = true;
    // Addresses in use elsewhere: never accepted.
    std::vector<std::string> excludedAddresses;
    // Room in the list of accepted devices; once full, later devices are
    // not accepted.
    size_t listSize = 51;
};

struct SppScanResult {
    std::vector<SppScanDevice> accepted; // in text order, no duplicates
    // The last accepted device: the one the view connects to.
    const SppScanDevice *last() const { return accepted.empty() ? nullptr : &accepted.back(); }
};

// True when a text holds both markers of a scan report.
bool looksLikeSppScanReport(std::string_view text);

// ParseSppScanReply: every complete report of the text through the filter.
// An address is used only when it is longer than 5 characters, at most 17
// and printable ASCII without blanks; control bytes are dropped from names,
// and a name left empty is skipped.
SppScanResult readSppScanReports(std::string_view text, const SppScanFilter &filter);

} // namespace tl::frames
