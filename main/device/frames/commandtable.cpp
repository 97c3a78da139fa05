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

} // namespace

std::span<const CommandEntry> commandTable() { return kTable; }

const CommandEntry *findCommand(uint8_t tokenValue, uint8_t cmd, uint8_t len, DirectionMask directions)
{
    for (const CommandEntry &entry : kTable) {
        if (entry.token == tokenValue && entry.cmd == cmd && entry.len.accepts(len)
            && (static_cast<DirectionMask>(entry.direction) & directions) != 0)
            return &entry;
    }
    return nullptr;
}

} // namespace tl::frames
