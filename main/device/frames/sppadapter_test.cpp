/*
 * Checks the command bytes against fixed sizes and CRCs, and the scan reader against tables of
 * texts, filters and expected devices. The report helper builds a well-formed line, while the
 * malformed cases are joined from pieces or cut from a good line. The last test varies exclusion
 * and list size, then cuts a two-report text at every position to show when each report starts to
 * count.
 */
#include "sppadapter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

using namespace tl::frames;

namespace {

// The address must fill all 17 characters; a shorter one moves the head nearer to the name marker
// and the report is no longer recognised.
std::string report(std::string_view address17, std::string_view name)
{
    return std::string(kSppReportHead) + std::string(address17) + std::string(kSppReportName) + std::string(name)
           + std::string("\r\n\0", 3);
}

// Pieces of a scan text joined one by one (GCC 12 warns falsely about one
// long chain of string concatenations).
std::string joined(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view p : parts)
        text.append(p.data(), p.size());
    return text;
}

// The length is given so that the closing NUL belongs to the text.
constexpr std::string_view kLineEnd("\r\n\0", 3);

} // namespace

TEST(SppCommand, BytesAndCrcOfEveryTextSent)
{
    // Each size is the text plus 4. The connect text has 12 + 17 + 8 = 37 characters, which makes
    // 41.
    const struct {
        std::string text;
        size_t size;
        uint8_t crc;
    } cases[] = {
        {"SPP:setScan on", 18, 0xFA},
        {"SPP:setScan off", 19, 0xAD},
        {"SPP:disconnect", 18, 0xA8},
        {"SPP:setConnInt 10 20 0 200", 30, 0x93},
        {sppConnectText("00:11:22:33:44:55"), 41, 0x8C},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> bytes = SppCommand(c.text);
        ASSERT_EQ(bytes.size(), c.size) << c.text;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(c.text.size())), c.text);
        EXPECT_EQ(bytes[c.size - 4], 0x0D);
        EXPECT_EQ(bytes[c.size - 3], 0x0A);
        EXPECT_EQ(bytes[c.size - 2], 0x00);
        EXPECT_EQ(bytes.back(), c.crc) << c.text;
    }
}

TEST(SppScanReports, AcceptanceTable)
{
    const std::string good = report("00:11:22:33:44:55", "SpO2_WQT");
    const std::vector<std::string> tz{"TZ-93E"};
    // The short address puts the head 14 + 11 = 25 characters before the marker instead of 31. The
    // case without a line end lacks only the NUL, so CR LF alone must not complete a report.
    const struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> names;
        bool emptyAcceptsAll;
        std::vector<SppScanDevice> expected;
    } cases[] = {
        {"accepted without a name list", good, {}, true, {{"00:11:22:33:44:55", "SpO2_WQT"}}},
        {"an empty list can accept none", good, {}, false, {}},
        {"empty DevName: one empty entry accepts nothing", good, {""}, true, {}},
        {"short address field", joined({kSppReportHead, "00:11:22:33", kSppReportName, "X", kLineEnd}), {}, true, {}},
        {"marker within the first 31 characters", joined({kSppReportName, "X", kLineEnd}), {}, true, {}},
        {"no line end yet", good.substr(0, good.size() - 1), {}, true, {}},
        {"duplicate kept once", good + good, {}, true, {{"00:11:22:33:44:55", "SpO2_WQT"}}},
        {"the last accepted comes last",
         good + report("C0:00:00:00:00:01", "TZ-93E"),
         {},
         true,
         {{"00:11:22:33:44:55", "SpO2_WQT"}, {"C0:00:00:00:00:01", "TZ-93E"}}},
        {"exact name", report("C0:00:00:00:00:01", "TZ-93E"), tz, true, {{"C0:00:00:00:00:01", "TZ-93E"}}},
        {"name with a colon suffix",
         report("C0:00:00:00:00:01", "TZ-93E:1234"),
         tz,
         true,
         {{"C0:00:00:00:00:01", "TZ-93E:1234"}}},
        {"name only containing the entry", report("C0:00:00:00:00:01", "XTZ-93E1"), tz, true, {}},
        {"address with a control byte",
         report("C0:00:00:00:\x01"
                "0:01",
                "TZ-93E"),
         {},
         true,
         {}},
        {"control bytes leave the name",
         report("C0:00:00:00:00:01", "TZ\x07-93E"),
         {},
         true,
         {{"C0:00:00:00:00:01", "TZ-93E"}}},
        {"garbage before and between",
         "\xAA\x55junk" + good + "OK\r\n" + report("C0:00:00:00:00:02", "B"),
         {},
         true,
         {{"00:11:22:33:44:55", "SpO2_WQT"}, {"C0:00:00:00:00:02", "B"}}},
    };
    for (const Case &c : cases) {
        // A new filter for each case keeps the default list size and leaves no exclusions behind.
        SppScanFilter filter;
        filter.acceptedNames = c.names;
        filter.emptyListAcceptsAll = c.emptyAcceptsAll;
        EXPECT_EQ(readSppScanReports(c.text, filter).accepted, c.expected) << c.what;
    }
}

TEST(SppScanReports, ExclusionListSizeAndSplitReads)
{
    const std::string a = report("C0:00:00:00:00:01", "A");
    const std::string b = report("C0:00:00:00:00:02", "B");
    SppScanFilter filter;
    filter.excludedAddresses = {"C0:00:00:00:00:02"};
    EXPECT_EQ(readSppScanReports(a + b, filter).accepted.size(), 1u);

    // Starting again from the defaults clears the exclusion, so only the list size can keep B out.
    filter = SppScanFilter();
    filter.listSize = 1;
    const SppScanResult full = readSppScanReports(a + b, filter);
    ASSERT_NE(full.last(), nullptr);
    // B is valid but finds no room, so the last accepted device is still A.
    EXPECT_EQ(full.last()->name, "A");

    // A report split over two reads is taken once both parts are there.
    const std::string text = a + b;
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        // The text is passed from its start each time, as a caller that collects its reads would
        // do.
        const size_t seen = readSppScanReports(text.substr(0, cut), SppScanFilter()).accepted.size();
        // One report is 14 + 17 + 14 + 1 + 3 = 49 bytes. A cut at 48 therefore shows no device, 49
        // to 97 show one and 98 shows both.
        EXPECT_EQ(seen, cut < a.size() ? 0u : cut < text.size() ? 1u : 2u) << cut;
    }
}
