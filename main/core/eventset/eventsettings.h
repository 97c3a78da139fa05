#pragma once

#include "core/settings/languagetexts.h"

#include <QString>

#include <array>

namespace tl::core {

struct AppGlobals;

// One threshold edit of the event settings: its key in para.ini, its
// default, how many characters it keeps and what OK writes for an empty or
// out-of-bounds value.
struct EventField {
    const char *edit;
    const char *key;
    int defaultValue;
    int maxChars;
    int lower;       // values below are replaced (only the snore sensitivity has one)
    int upper;       // values above are replaced
    int replacement; // written for empty or out-of-bounds values
    bool digitsOnly; // the edit takes digits alone (else the change rule empties it)
};

inline constexpr int kEventFieldCount = 11;
// In the order of the dialog's pages and of the writes.
extern const std::array<EventField, kEventFieldCount> kEventFields;
enum EventFieldIndex { Drop, Sd, Change, Pd, Time, Event, Level, RespD, Apnea, Hypopnea, Snore };

using EventTexts = std::array<QString, kEventFieldCount>;

// The change rule of the first seven edits: a text with anything but the
// digits 0 to 9, or longer than the edit keeps, is emptied.
QString applyChangeRule(const EventField &field, const QString &text);

// What OK puts into an edit: its value, or the replacement when it is empty
// or outside the bounds.
int eventOkValue(const EventField &field, const QString &text);

// The three rule sentences (Label7, Label1, Label6). In languages 1 and 3 the
// suspected-apnoea sentence names the hours before the event count.
struct EventSentences {
    QString se, pe, sas;
};
EventSentences buildEventSentences(const LanguageTexts &texts, const EventTexts &values, int languageIndex);

// The values the dialog shows: ReadEventSettings' results.
EventTexts eventTextsFromSettings(const AppGlobals &g);
EventTexts defaultEventTexts();

// OK: every value checked and replaced as the table says, then written to
// para.ini in one piece when the file exists. Returns the values written.
std::array<int, kEventFieldCount> saveEventSettings(const AppGlobals &g, const EventTexts &values);

} // namespace tl::core
