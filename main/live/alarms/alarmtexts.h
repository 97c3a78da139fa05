#pragma once

#include "core/texts/textengine.h"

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

} // namespace tl::live
