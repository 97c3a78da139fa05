/*
 * Holds the rules for the event threshold edits and moves their values between settings, dialog
 * texts and para.ini. One table drives the typing rule, the check on OK, the defaults and the keys
 * written, and arrays of values share its order. Saving checks the values first and then writes
 * them together.
 */
#include "core/eventset/eventsettings.h"

#include "core/settings/globals.h"
#include "core/texts/inibatch.h"

#include <QFileInfo>

namespace tl::core {

// The rows must stay in the order of EventFieldIndex, which indexes the same arrays. Default and
// replacement can differ: an emptied Edit_drop is saved as 0, not as its default 4.
const std::array<EventField, kEventFieldCount> kEventFields{{
    {"Edit_drop", "spo2drop", 4, 2, 0, 10000, 0, false},
    {"Edit_sd", "spo2time", 10, 4, 0, 10000, 0, false},
    {"Edit_change", "prchange", 6, 4, 0, 10000, 0, false},
    {"Edit_pd", "prtime", 8, 4, 0, 10000, 0, false},
    {"Edit_time", "eventtime", 1, 2, 0, 100, 1, false},
    {"Edit_event", "eventcnt", 5, 3, 0, 1000, 1, false},
    {"Edit_level", "eventlevel", 88, 2, 0, 100, 0, false},
    {"Edit_RespD", "respdur", 10, 2, 0, 100, 10, true},
    {"Edit_Apnea", "apnea", 20, 3, 0, 1000, 20, true},
    {"Edit_Hypopnea", "hypopnea", 50, 3, 0, 1000, 50, true},
    {"Edit_Snore", "snore", 400, 4, 400, 1000, 400, true},
}};

namespace {

// True for empty text, so callers that need a number test for that themselves.
bool allDigits(const QString &text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

// Bounds are not checked here. With maxChars 2, "12" stays and "123" becomes empty.
QString applyChangeRule(const EventField &field, const QString &text)
{
    if (!allDigits(text) || text.size() > field.maxChars)
        return {};
    return text;
}

int eventOkValue(const EventField &field, const QString &text)
{
    // Nine digits always fit an int, so the conversion below cannot overflow.
    if (text.isEmpty() || !allDigits(text) || text.size() > 9)
        return field.replacement;
    const int v = text.toInt();
    // For example, a snore value of 350 lies below 400 and becomes 400, and a level of 101 becomes
    // 0.
    if (v < field.lower || v > field.upper)
        return field.replacement;
    return v;
}

EventSentences buildEventSentences(const LanguageTexts &t, const EventTexts &v, int languageIndex)
{
    auto join = [](const std::array<QString, 3> &parts, const QString &a, const QString &b) {
        return parts[0] + QLatin1Char(' ') + a + QLatin1Char(' ') + parts[1] + QLatin1Char(' ') + b + QLatin1Char(' ')
               + parts[2];
    };
    EventSentences s;
    s.se = join(t.SentenceSE, v[Drop], v[Sd]);
    s.pe = join(t.SentencePE, v[Change], v[Pd]);
    // The values are swapped to suit the sentence parts: with 1 hour and 5 events, the 1 fills the
    // first gap here and the 5 does otherwise.
    const bool hoursFirst = languageIndex == 1 || languageIndex == 3;
    s.sas = hoursFirst ? join(t.SentenceSAS, v[Time], v[Event]) : join(t.SentenceSAS, v[Event], v[Time]);
    return s;
}

EventTexts eventTextsFromSettings(const AppGlobals &g)
{
    const ParaSettings &p = g.para;
    // Listed by hand in the order of kEventFields; a new field needs its place here too.
    const int values[kEventFieldCount] = {p.spo2drop,   p.spo2time, p.prchange, p.prtime,   p.eventtime, p.eventcnt,
                                          p.eventlevel, p.respdur,  p.apnea,    p.hypopnea, p.snore};
    EventTexts out;
    for (int i = 0; i < kEventFieldCount; ++i)
        out[size_t(i)] = QString::number(values[i]);
    return out;
}

EventTexts defaultEventTexts()
{
    EventTexts out;
    for (int i = 0; i < kEventFieldCount; ++i)
        out[size_t(i)] = QString::number(kEventFields[size_t(i)].defaultValue);
    return out;
}

std::array<int, kEventFieldCount> saveEventSettings(const AppGlobals &g, const EventTexts &values)
{
    std::array<int, kEventFieldCount> out{};
    for (int i = 0; i < kEventFieldCount; ++i)
        out[size_t(i)] = eventOkValue(kEventFields[size_t(i)], values[size_t(i)]);
    const QString para = g.paraIniPath();
    // A missing file is not created, yet the caller still gets the checked values.
    if (!QFileInfo(para).isFile())
        return out;
    const bool written = editIniAtomically(para, "WINDOWS-1252", [&](IniFile &file) {
        for (int i = 0; i < kEventFieldCount; ++i)
            file.writeInteger(kParaSection, QLatin1String(kEventFields[size_t(i)].key), out[size_t(i)]);
    });
    // On failure the caller gets the exception and no values.
    if (!written)
        throw std::runtime_error(("Cannot write " + para).toStdString());
    return out;
}

} // namespace tl::core
