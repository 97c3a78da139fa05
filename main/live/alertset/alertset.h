#pragma once

// The alarm-limit dialog of a bed without its window: what it shows for the
// bed it opens for, its caption, and the checks of Ok.

#include "live/alarms/alarmranges.h"
#include "live/beds/bedobserver.h"
#include "live/link/liveobserver.h"

#include <framemessages.h>

#include <QString>

#include <array>

namespace tl::platform {
class IMessages;
}

namespace tl::live {

// The bed the dialog is opened for: its number, what its device said about
// itself and the alarm settings the bed holds at this moment.
struct AlertSetBed {
    int bedNo = 0;
    BedIdentity identity;
    frames::AlarmBlock settings;
};

// What the dialog shows: the held settings, the boxes the model offers and
// the ranges of this bed's own model (never of the model another bed or the
// live window learned last).
struct AlertSetForm {
    frames::AlarmBlock values;
    ModelOptions options;
    AlarmRanges ranges;
    // "( 85 ~ 99 ) %", "( 25 ~ 99 ) bpm", "( 100 ~ 240 ) bpm".
    std::array<QString, 3> rangeCaptions;
};
AlertSetForm alertSetForm(const AlertSetBed &bed);

// The dialog's entries when Ok is pressed.
struct AlertSetEntry {
    bool soundAlarm = false;
    bool pulseSound = false;
    bool probeOffAlarm = false; // also when the box is hidden
    QString spo2Low;
    QString prLow;
    QString prHigh;
};

// Ok's outcome. Send: `block` goes to the bed. Corrected: the edit `field`
// (0 SpO2 low, 1 PR low, 2 PR high) was empty or out of range, takes
// `corrected` and the focus, nothing is sent. NotANumber: the edit holds
// text that is not a whole number (pasted); the user was warned, the caret
// goes to `caret` (1-based) and nothing is sent.
struct AlertSetResult {
    enum class Kind { Send, Corrected, NotANumber };
    Kind kind = Kind::Send;
    int field = -1;
    int corrected = 0;
    int caret = 0;
    frames::AlarmBlock block;
};

// The checks of Ok in the order SpO2 low, PR low, PR high; the first that
// fails ends them. A text that is not a number gets the numeric check's
// warning ("Error at position n"); a number that is not whole (12.5, 1e2)
// gets `notWholeText`. The two pulse-rate limits are not compared.
AlertSetResult checkAlertSet(const AlertSetEntry &entry, const AlarmRanges &ranges, platform::IMessages &messages,
                             const QString &notWholeText, const QString &caption);

} // namespace tl::live
