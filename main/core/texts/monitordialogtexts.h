#pragma once

// The texts of the multi-bed monitor's alarm-limit dialog and note print.

#include "core/texts/textengine.h"

namespace tl::core {

struct AppGlobals;

// What the caption depends on besides the language file.
struct AlertSetTextContext {
    bool monitorVisible = false;                   // the multi-bed monitor shows
    int bedNo = 0;                                 // the bed the dialog is open for
    QString serialNumber;                          // that bed's device, empty when unknown
    QString okWord = QStringLiteral("Ok");         // stOk
    QString cancelWord = QStringLiteral("Cancel"); // stCancel
};

// The caption (Title; with the monitor showing " -> ", the bed number and
// "- UID : " with the serial number), the group boxes (the first from the
// set-up window's title), limit captions and check boxes, then the Ok and
// Cancel buttons' captions and hints.
TextPlan alertSetTextPlan(const LanguageFile &file, const AlertSetTextContext &context);
bool LoadAlertSetTexts(const AppGlobals &g, const AlertSetTextContext &context, ITextSink &sink);

// The dialog's message for a limit that is a number but not a whole one.
QString alertSetNotWholeText(const LanguageFile &file);

// Every (section, key) the dialog reads.
std::vector<TextKey> alertSetTextKeys();

// The printed note's title and doctor's line ([Form_PrtNote]).
struct NotePrintTexts {
    QString title;
    QString doctor;
};
NotePrintTexts notePrintTexts(const LanguageFile &file);
std::vector<TextKey> notePrintTextKeys();

} // namespace tl::core
