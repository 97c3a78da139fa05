#pragma once

#include "core/texts/textengine.h"
#include "live/alarms/alarmranges.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tl::core {
class LanguageFile;
}

namespace tl::live {

// The live views' own messages about sounds and records ([Var_def]).
struct LiveTexts {
    // Sounds that cannot play when the window opens; "%1" the file names.
    QString soundsCannotPlay = QStringLiteral("These alarm sounds cannot be played: %1");
    // The window was opened without a patient: nothing is recorded.
    QString noPatientNoRecord = QStringLiteral("No patient is chosen: nothing is recorded.");
    // A record could not be stored; "%1" says why. Shown once; the save is
    // tried again.
    QString recordSaveFailed = QStringLiteral("The record could not be stored (%1). It is kept and stored again.");
    // A patient folder that cannot be created; "%1" the folder.
    QString folderCreateFail = QStringLiteral("The folder %1 cannot be created.");
    // A record that could not be stored when its view closed or its bed's
    // patient changed; "%1" says why. It waits in a file of its own.
    QString recordKept = QStringLiteral("The record could not be stored (%1). It is kept and will be stored when "
                                        "the program starts again or the next record is stored.");
    // A kept record was stored: "%1" the patient, "%2" its start, "%3" seconds.
    QString recordRecovered = QStringLiteral("A kept record of %1 from %2 (%3 s) was stored.");
    // A record that could neither be stored nor kept: "%1" the patient, "%2"
    // its start, "%3" why.
    QString recordLost = QStringLiteral("The record of %1 from %2 could not be stored or kept and is lost (%3).");
    // What a bed's record says, in the monitor's box: "%1" the bed, "%2"
    // the message.
    QString bedNotice = QStringLiteral("Bed %1: %2");
    // Beside the values whenever this view's alarm sounds are off.
    QString alarmSoundsOff = QStringLiteral("Alarm sounds off");
    // A limit the device answered outside its model's range: "%1" the
    // device's value, "%2" the range, "%3" the limit that stays in effect.
    QString deviceLimitRefused =
        QStringLiteral("The device reports the limit %1, outside %2: the limit %3 stays in effect.");
    // No device answered on the port the window hunted; "%1" the port.
    QString noDeviceAnswers = QStringLiteral("No device answers on %1. Check that the oximeter is switched on, within "
                                             "reach and paired with this computer, or choose its port again in the "
                                             "connection window.");
    // None of the alarm sounds can be played on this computer.
    QString soundsScreenOnly =
        QStringLiteral("Sounds cannot be played on this computer: alarms show on the screen only.");

    // The texts of a language file; missing keys keep the defaults above.
    static LiveTexts load(const core::LanguageFile &file);
    // What the window says about sounds that cannot be played: one line
    // that alarms show on the screen only when none of the alarm sounds
    // plays, else the files that do not.
    QString soundWarning(const QStringList &files) const;
};

std::vector<core::TextKey> liveTextKeys();

// One line for each limit the device answered outside its model's range
// (empty when there is none): the alarm panel shows it.
QString refusedLimitsNote(const DeviceLimits &limits, const AlarmRanges &ranges, const LiveTexts &texts);

} // namespace tl::live
