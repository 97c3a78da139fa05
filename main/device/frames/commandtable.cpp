/*
 * Holds the fixed table of device frames and looks rows up by token, command, Len and direction.
 * The table is built at compile time, and the assertions below it tie the named kinds of the
 * header to its rows, so the two cannot drift apart unnoticed. At run time nothing is changed:
 * callers get either a view of the whole table or a pointer to one row.
 */
#include "commandtable.h"

#include <array>

namespace tl::frames {

namespace {

using D = Direction;

// Rows in the order of the device protocol's own table. Requests carry the
// command with bit 7 set and are answered with bit 7 clear, except in the
// second device family (tokens FF, 50..53), which keeps one code for both.
constexpr std::array kTable{
    CommandEntry{"GetDeviceInfo", D::Request, 0xF0, 0x81, exactly(2)},
    CommandEntry{"GetDeviceInfo answer", D::Answer, 0xF0, 0x01, moreThanTwo()},
    CommandEntry{"GetSerialNumber", D::Request, 0xF0, 0x82, exactly(2)},
    CommandEntry{"GetSerialNumber answer", D::Answer, 0xF0, 0x02, moreThanTwo()},
    CommandEntry{"GetBattery", D::Request, 0xF0, 0x83, exactly(2)},
    CommandEntry{"GetBattery answer", D::Answer, 0xF0, 0x03, exactly(3)},
    CommandEntry{"GetBacklight", D::Request, 0xF0, 0x84, exactly(2)},
    CommandEntry{"GetBacklight answer", D::Answer, 0xF0, 0x04, moreThanTwo()},
    CommandEntry{"SetBacklight", D::Request, 0xF0, 0x85, exactly(3)},
    CommandEntry{"GetStatusText", D::Request, 0xF0, 0x86, exactly(2)},
    CommandEntry{"GetStatusText answer", D::Answer, 0xF0, 0x06, moreThanTwo()},
    CommandEntry{"EnterDiskMode", D::Request, 0xF0, 0x87, exactly(2)},
    CommandEntry{"EnterDiskMode answer", D::Answer, 0xF0, 0x07, moreThanTwo()},
    CommandEntry{"GetUserId", D::Request, 0xE1, 0x81, exactly(2)},
    CommandEntry{"GetUserId answer", D::Answer, 0xE1, 0x01, moreThanTwo()},
    // SetUserId carries n >= 1 characters, so its Len is any value above 2.
    CommandEntry{"SetUserId", D::Request, 0xE1, 0x82, moreThanTwo()},
    CommandEntry{"KeepAlive", D::Request, 0x0F, 0x80, exactly(3)},
    CommandEntry{"GetModelInfo", D::Request, 0x0F, 0x83, exactly(2)},
    CommandEntry{"GetModelInfo answer", D::Answer, 0x0F, 0x03, moreThanTwo()},
    CommandEntry{"SetParamStream", D::Request, 0x0F, 0x84, exactly(3)},
    CommandEntry{"SetParamStream answer", D::Answer, 0x0F, 0x04, exactly(3)},
    CommandEntry{"SetWaveStream", D::Request, 0x0F, 0x85, exactly(3)},
    CommandEntry{"SetWaveStream answer", D::Answer, 0x0F, 0x05, exactly(3)},
    CommandEntry{"GetDeviceClock", D::Request, 0x0F, 0x86, exactly(2)},
    CommandEntry{"GetDeviceClock answer", D::Answer, 0x0F, 0x06, exactly(9)},
    CommandEntry{"SetDeviceClock", D::Request, 0x0F, 0x87, exactly(9)},
    CommandEntry{"SetDeviceClock answer", D::Answer, 0x0F, 0x07, exactly(3)},
    CommandEntry{"GetAlarmBlock", D::Request, 0x0F, 0x8C, exactly(3)},
    CommandEntry{"SetAlarmBlock", D::Request, 0x0F, 0x8C, exactly(9)},
    CommandEntry{"GetAlarmBlock answer", D::Answer, 0x0F, 0x0C, exactly(8)},
    CommandEntry{"GetAlarmItem", D::Request, 0x0F, 0x91, exactly(3)},
    CommandEntry{"GetAlarmItem answer", D::Answer, 0x0F, 0x11, exactly(4)},
    CommandEntry{"SetAlarmItem", D::Request, 0x0F, 0x92, exactly(4)},
    CommandEntry{"SetAlarmItem answer", D::Answer, 0x0F, 0x12, exactly(4)},
    // The answer to KeepAlive, also sent unasked: Params[1] bit 1 probe off,
    // Params[2] bit 5 wave stream running, Params[3] bit 0 parameter stream
    // running (those three only when Len >= 6).
    CommandEntry{"StatusReport", D::Report, 0x0F, 0x00, moreThanTwo()},
    CommandEntry{"ParamReport", D::Report, 0x0F, 0x01, moreThanTwo()},
    CommandEntry{"ParamReport", D::Report, 0x53, 0x01, moreThanTwo()},
    CommandEntry{"WaveReport", D::Report, 0x0F, 0x02, moreThanTwo()},
    CommandEntry{"WaveReport", D::Report, 0x52, 0x01, moreThanTwo()},
    CommandEntry{"FlowSnoreReport", D::Report, 0x2D, 0x01, moreThanTwo()},
    CommandEntry{"RespRateReport", D::Report, 0x2D, 0x02, moreThanTwo()},
    CommandEntry{"TempReport", D::Report, 0x3C, 0x01, moreThanTwo()},
    CommandEntry{"EraseMemory", D::Request, 0x4B, 0x81, exactly(2)},
    CommandEntry{"EraseMemory answer", D::Answer, 0x4B, 0x01, moreThanTwo()},
    CommandEntry{"GetDeviceName", D::Request, 0xFF, 0x01, exactly(2)},
    CommandEntry{"GetDeviceName answer", D::Answer, 0xFF, 0x01, moreThanTwo()},
    CommandEntry{"GetFamilyInfo", D::Request, 0x51, 0x01, exactly(2)},
    CommandEntry{"GetFamilyInfo answer", D::Answer, 0x51, 0x01, exactly(4)},
    // Family status: answer during identification, report afterwards.
    CommandEntry{"FamilyStatus", D::Report, 0x51, 0x02, exactly(3)},
    CommandEntry{"SetFamilyStream", D::Request, 0x50, 0x02, exactly(3)},
};

// Each named kind is the row it is named after.
constexpr bool listed(std::string_view name, FrameKind k)
{
    // A linear search that runs in the compiler, for the assertions below. It compares name, token
    // and command but not Len or direction, because a FrameKind carries neither; a wrong Len rule
    // in a row is therefore not noticed here.
    for (const CommandEntry &entry : kTable) {
        if (entry.name == name && entry.token == k.token && entry.cmd == k.cmd)
            return true;
    }
    // Reaching this makes the assertion false and stops the build.
    return false;
}

// One line per named kind. Changing a code or a name in the table or the header alone breaks the
// build at the matching line. A new row without a line here compiles unnoticed, so add its kind
// and its assertion together with the row.
static_assert(listed("GetDeviceInfo", kind::kGetDeviceInfo));
static_assert(listed("GetDeviceInfo answer", kind::kGetDeviceInfoAnswer));
static_assert(listed("GetSerialNumber", kind::kGetSerialNumber));
static_assert(listed("GetSerialNumber answer", kind::kGetSerialNumberAnswer));
static_assert(listed("GetBattery", kind::kGetBattery));
static_assert(listed("GetBattery answer", kind::kGetBatteryAnswer));
static_assert(listed("GetBacklight", kind::kGetBacklight));
static_assert(listed("GetBacklight answer", kind::kGetBacklightAnswer));
// The table has no answer row for SetBacklight, so there is no answer kind to check; the same
// holds for SetUserId, SetAlarmBlock and SetFamilyStream.
static_assert(listed("SetBacklight", kind::kSetBacklight));
static_assert(listed("GetStatusText", kind::kGetStatusText));
static_assert(listed("GetStatusText answer", kind::kGetStatusTextAnswer));
static_assert(listed("EnterDiskMode", kind::kEnterDiskMode));
static_assert(listed("EnterDiskMode answer", kind::kEnterDiskModeAnswer));
static_assert(listed("GetUserId", kind::kGetUserId));
static_assert(listed("GetUserId answer", kind::kGetUserIdAnswer));
static_assert(listed("SetUserId", kind::kSetUserId));
static_assert(listed("KeepAlive", kind::kKeepAlive));
static_assert(listed("GetModelInfo", kind::kGetModelInfo));
static_assert(listed("GetModelInfo answer", kind::kGetModelInfoAnswer));
// Shows the bit 7 rule in numbers: request 0x84 with bit 7 cleared gives 0x04, the command of the
// answer on the next line.
static_assert(listed("SetParamStream", kind::kSetParamStream));
static_assert(listed("SetParamStream answer", kind::kSetParamStreamAnswer));
static_assert(listed("SetWaveStream", kind::kSetWaveStream));
static_assert(listed("SetWaveStream answer", kind::kSetWaveStreamAnswer));
static_assert(listed("GetDeviceClock", kind::kGetDeviceClock));
static_assert(listed("GetDeviceClock answer", kind::kGetDeviceClockAnswer));
static_assert(listed("SetDeviceClock", kind::kSetDeviceClock));
static_assert(listed("SetDeviceClock answer", kind::kSetDeviceClockAnswer));
// GetAlarmBlock and SetAlarmBlock are both 0F/8C, so their kinds compare equal and only the name
// tells these two assertions apart. Code that must distinguish such frames has to look at Len as
// well, 3 for the get and 9 for the set.
static_assert(listed("GetAlarmBlock", kind::kGetAlarmBlock));
static_assert(listed("SetAlarmBlock", kind::kSetAlarmBlock));
static_assert(listed("GetAlarmBlock answer", kind::kGetAlarmBlockAnswer));
static_assert(listed("GetAlarmItem", kind::kGetAlarmItem));
static_assert(listed("GetAlarmItem answer", kind::kGetAlarmItemAnswer));
static_assert(listed("SetAlarmItem", kind::kSetAlarmItem));
static_assert(listed("SetAlarmItem answer", kind::kSetAlarmItemAnswer));
static_assert(listed("StatusReport", kind::kStatusReport));
// Two rows share the name ParamReport, so the token decides which one is meant: 0F here, 53 for
// the second family. A lookup by name alone would be ambiguous.
static_assert(listed("ParamReport", kind::kParamReport));
static_assert(listed("ParamReport", kind::kFamilyParamReport));
// The two WaveReport rows differ in command as well as token: 0F/02 and 52/01.
static_assert(listed("WaveReport", kind::kWaveReport));
static_assert(listed("WaveReport", kind::kFamilyWaveReport));
static_assert(listed("FlowSnoreReport", kind::kFlowSnoreReport));
static_assert(listed("RespRateReport", kind::kRespRateReport));
static_assert(listed("TempReport", kind::kTempReport));
static_assert(listed("EraseMemory", kind::kEraseMemory));
static_assert(listed("EraseMemory answer", kind::kEraseMemoryAnswer));
// Request and answer are both FF/01 and their kinds compare equal. Len separates them: exactly 2
// is the request, anything above 2 the answer.
static_assert(listed("GetDeviceName", kind::kGetDeviceName));
static_assert(listed("GetDeviceName answer", kind::kGetDeviceNameAnswer));
// Here too both sides share one code, 51/01, with Len 2 for the request and 4 for the answer. Len
// 3 fits neither row.
static_assert(listed("GetFamilyInfo", kind::kGetFamilyInfo));
static_assert(listed("GetFamilyInfo answer", kind::kGetFamilyInfoAnswer));
// Listed as a Report, so a lookup limited to Direction::Answer does not find it even while the
// device is being identified; kFromDevice does.
static_assert(listed("FamilyStatus", kind::kFamilyStatus));
static_assert(listed("SetFamilyStream", kind::kSetFamilyStream));

} // namespace

// The span views a constant with static storage, so it stays valid for the whole program.
std::span<const CommandEntry> commandTable() { return kTable; }

// The returned pointer leads into the constant table, so callers may keep it and must not free it.
// For 0F/8C with Len 9 the GetAlarmBlock row is passed over, as it wants 3, and SetAlarmBlock is
// returned.
const CommandEntry *findCommand(uint8_t tokenValue, uint8_t cmd, uint8_t len, DirectionMask directions)
{
    // No two present rows accept the same token, command and Len, so their order does not affect
    // the result. A new row that overlaps an older one would be hidden behind it.
    for (const CommandEntry &entry : kTable) {
        // The direction values are single bits, so the AND tests membership: kFromDevice is 2 | 4
        // = 6, which lets an Answer (2 & 6 = 2) through and drops a Request (1 & 6 = 0).
        if (entry.token == tokenValue && entry.cmd == cmd && entry.len.accepts(len)
            && (static_cast<DirectionMask>(entry.direction) & directions) != 0)
            return &entry;
    }
    // Covers an unknown code, a known code with a Len its row does not accept, and a row outside
    // the wanted directions; the caller cannot tell these apart. An empty mask ends here too.
    return nullptr;
}

} // namespace tl::frames
