/*
 * Fills the text structures of the report forms from a language file, and the hospital header from
 * an ini file. Each form has a table of keys, and most loaders walk it side by side with an
 * equally long list of target fields, so the order of the two is what joins a key to its field. A
 * null language file is accepted throughout and leaves the words empty. The same tables feed
 * reportFormTextKeys, which lists section and key pairs so that language files can be checked for
 * gaps.
 */
#include "review/report/forms/reporttexts.h"

#include "tl/inifile.h"

namespace tl::report {

namespace {

// The order has to match the targets in loadHeaderWords. The keys are the same for each form; only
// the section differs.
const char *const HeaderKeys[] = {"Title",    "Address", "Bir",    "Height",  "ID",     "Name",
                                  "Sex",      "Weight",  "Tel",    "RcdTime", "RcdEnd", "Duration",
                                  "Analyzed", "comment", "doctor", "hosptel", "hospfax"};
const char *const ComKeys[] = {"Hipr",    "Lopr",   "mappr",  "Hispo2", "LoSpo2",
                               "mapspo2", "spo290", "spo280", "spo270", "spo260"};
const char *const DesKeys[] = {"spo2", "Pr", "Start", "End", "Dur", "Onset", "Low", "Prlo", "PrHi"};
const char *const ListChartKeys[] = {"label1", "label2", "label3", "label4", "label5", "label6", "label7", "label8"};
// The order is shared with timeListWordLabels, which derives its names from this table, so both
// can be indexed alike.
const char *const TimeListKeys[] = {"label6",  "label7",  "label5",  "label10", "label11",  "label31",
                                    "label2",  "label4",  "label50", "label30", "label55",  "label53",
                                    "label65", "label79", "label77", "label89", "label103", "label82",
                                    "label54", "label56", "label83", "label84"};
// Used for the key list only. LoadSleepReportTexts reads these keys by name, so a new key has to
// be added in both places.
const char *const SleepKeys[] = {"lblLongestHyp", "lblLongestApn", "lblStartAt", "rowResp",
                                 "rowSnore",      "rowRR",         "rowSpo2Pr",  "rowBody"};
const char *const ApnColumnKeys[] = {"DBGrid_snuEvent0", "DBGrid_snuEvent2", "DBGrid_snuEvent4",
                                     "DBGrid_snuEvent5", "DBGrid_snuEvent6", "DBGrid_snuEvent7",
                                     "DBGrid_snuEvent8", "DBGrid_snuEvent9", "DBGrid_snuEvent10"};

// The one place that handles a missing file for the words: null gives an empty string, so the
// loaders need no check of their own.
QString read(const tl::core::LanguageFile *file, const QString &section, const char *key)
{
    return file ? file->text(section, QString::fromLatin1(key)) : QString();
}

// Joins the abbreviation and its explanation to one caption. Without an explanation the first text
// is returned exactly as the file has it, colon and spaces included.
QString odiCaption(const tl::core::LanguageFile *file)
{
    const QString desc = read(file, QStringLiteral("Var_def"), "ODIdesc");
    const QString desc2 = read(file, QStringLiteral("Var_def"), "ODIdesc2");
    if (desc2.isEmpty())
        return desc;
    // The language files write the abbreviation as a caption ("ODI : "):
    // before " = " its colon would read "ODI : = desaturations per hour".
    QString abbreviation = desc.trimmed();
    // "IDO : " is trimmed to "IDO :", loses its colon and is trimmed again to "IDO", so that the
    // caption reads "IDO = par heure".
    if (abbreviation.endsWith(QLatin1Char(':')))
        abbreviation.chop(1);
    return abbreviation.trimmed() + QStringLiteral(" = ") + desc2;
}

} // namespace

HeaderWords loadHeaderWords(const tl::core::LanguageFile *file, const QString &section)
{
    HeaderWords w;
    QString *const targets[] = {&w.Title,    &w.Address, &w.Bir,    &w.Height,  &w.ID,     &w.Name,
                                &w.Sex,      &w.Weight,  &w.Tel,    &w.RcdTime, &w.RcdEnd, &w.Duration,
                                &w.Analyzed, &w.comment, &w.doctor, &w.hosptel, &w.hospfax};
    // Catches a key added on one side only. It compares the lengths and not the order, so two
    // swapped entries would still compile and exchange their words.
    static_assert(std::size(targets) == std::size(HeaderKeys));
    for (size_t i = 0; i < std::size(HeaderKeys); ++i)
        *targets[i] = read(file, section, HeaderKeys[i]);
    return w;
}

ComReportTexts LoadComReportTexts(const tl::core::LanguageFile *file)
{
    const QString section = QStringLiteral("Form_comReport");
    ComReportTexts t;
    t.header = loadHeaderWords(file, section);
    QString *const targets[] = {&t.Hipr,    &t.Lopr,   &t.mappr,  &t.Hispo2, &t.LoSpo2,
                                &t.mapspo2, &t.spo290, &t.spo280, &t.spo270, &t.spo260};
    static_assert(std::size(targets) == std::size(ComKeys));
    for (size_t i = 0; i < std::size(ComKeys); ++i)
        *targets[i] = read(file, section, ComKeys[i]);
    t.odi = odiCaption(file);
    return t;
}

// Turns the user's date format into the mask for event starts, which leaves out the year:
// "dd.MM.yyyy" gives "DD.MM  HH:MM:SS". Only the order of day and month and the first separator
// are taken over.
QString eventStartMask(const QString &formatDate)
{
    // The month is searched as a capital M only, since a small m stands for minutes in Qt formats;
    // the day may be written either way.
    const qsizetype month = formatDate.indexOf(QLatin1Char('M'));
    const qsizetype day = formatDate.indexOf(QLatin1Char('d'), 0, Qt::CaseInsensitive);
    if (month < 0 || day < 0)
        return QStringLiteral("MM-DD  HH:MM:SS");
    QChar separator = QLatin1Char('-');
    // The first character that is not a letter counts as the separator. A format without one, such
    // as "ddMM", keeps the dash and gives "DD-MM".
    for (const QChar c : formatDate) {
        if (!c.isLetter()) {
            separator = c;
            break;
        }
    }
    const QString date = day < month ? QStringLiteral("DD") + separator + QStringLiteral("MM")
                                     : QStringLiteral("MM") + separator + QStringLiteral("DD");
    return date + QStringLiteral("  HH:MM:SS");
}

DesReportTexts LoadDesReportTexts(const tl::core::LanguageFile *file)
{
    const QString section = QStringLiteral("Form_desReport");
    DesReportTexts t;
    t.header = loadHeaderWords(file, section);
    QString *const targets[] = {&t.spo2, &t.Pr, &t.Start, &t.End, &t.Dur, &t.Onset, &t.Low, &t.Prlo, &t.PrHi};
    static_assert(std::size(targets) == std::size(DesKeys));
    for (size_t i = 0; i < std::size(DesKeys); ++i)
        *targets[i] = read(file, section, DesKeys[i]);
    // Without a file startMask keeps the value it was constructed with, whereas a file that lacks
    // FormatDate gives the month-first default.
    if (file)
        t.startMask = eventStartMask(file->text(QStringLiteral("parameter"), QStringLiteral("FormatDate")));
    return t;
}

ListChartTexts LoadListChartTexts(const tl::core::LanguageFile *file)
{
    const QString section = QStringLiteral("Form_ListChart");
    ListChartTexts t;
    t.header = loadHeaderWords(file, section);
    // The array counts from 0 and the keys from 1, so label1 lands in QRLabel[0].
    for (size_t i = 0; i < std::size(ListChartKeys); ++i)
        t.QRLabel[i] = read(file, section, ListChartKeys[i]);
    t.odi = odiCaption(file);
    return t;
}

const std::vector<QString> &timeListWordLabels()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid and the initialisation is thread-safe.
    static const std::vector<QString> labels = [] {
        std::vector<QString> v;
        // mid(5) cuts off the word "label" and leaves the number, so every key in the table has to
        // start with these five letters.
        for (const char *k : TimeListKeys)
            v.push_back(QStringLiteral("QRLabel") + QLatin1String(k).mid(5)); // label31 sets QRLabel31
        return v;
    }();
    return labels;
}

TimeListTexts LoadTimeListTexts(const tl::core::LanguageFile *file)
{
    const QString section = QStringLiteral("Form_timeList");
    TimeListTexts t;
    t.header = loadHeaderWords(file, section);
    // The words are stored under their label names, not under their keys: the text of label6 is
    // found as QRLabel6.
    for (size_t i = 0; i < std::size(TimeListKeys); ++i)
        t.words[timeListWordLabels()[i]] = read(file, section, TimeListKeys[i]);
    return t;
}

// The state names come from the caller and not from the language file. names[1] to names[3] belong
// to counts[0] to counts[2], an offset of one, and names[0] is not used here.
SleepReportTexts LoadSleepReportTexts(const tl::core::LanguageFile *file, const std::array<QString, 4> &names,
                                      const std::array<int, 3> &counts, int total)
{
    const QString section = QStringLiteral("Form_Report");
    SleepReportTexts t;
    t.header = loadHeaderWords(file, section);
    t.lblAwake = names[3];
    t.lblRestless = names[2];
    t.lblRestful = names[1];
    auto share = [total](int count) {
        // With no total there is no share to print, so dashes appear instead of a division by
        // zero. Otherwise 1 of 3 gives "33.33%", and 5 of 100 gives " 5.00%", padded to five
        // characters before the sign.
        return total <= 0 ? QStringLiteral("--") : QString::asprintf("%5.2f", double(count) / total * 100) + u'%';
    };
    t.lblRestfulV = share(counts[0]);
    t.lblRestlessV = share(counts[1]);
    t.lblAwakeV = share(counts[2]);
    t.lblLongestHyp = read(file, section, "lblLongestHyp");
    t.lblLongestApn = read(file, section, "lblLongestApn");
    t.lblStartAt = read(file, section, "lblStartAt");
    t.rowResp = read(file, section, "rowResp");
    t.rowSnore = read(file, section, "rowSnore");
    t.rowRR = read(file, section, "rowRR");
    t.rowSpo2Pr = read(file, section, "rowSpo2Pr");
    t.rowBody = read(file, section, "rowBody");
    return t;
}

ApnReportTexts LoadApnReportTexts(const tl::core::LanguageFile *file)
{
    ApnReportTexts t;
    // This report borrows the header words of the desaturation list. Its own title is written
    // afterwards, since loading the header sets Title too.
    t.header = loadHeaderWords(file, QStringLiteral("Form_desReport"));
    t.header.Title = read(file, QStringLiteral("Form_snuPrint"), "rdoApnReport");
    QString *const targets[] = {&t.no, &t.start, &t.dur, &t.type, &t.minSpo2, &t.maxPr, &t.minPr, &t.maxDur, &t.body};
    static_assert(std::size(targets) == std::size(ApnColumnKeys));
    for (size_t i = 0; i < std::size(ApnColumnKeys); ++i)
        *targets[i] = read(file, QStringLiteral("Form_snuEvent"), ApnColumnKeys[i]);
    if (file)
        t.startMask = eventStartMask(file->text(QStringLiteral("parameter"), QStringLiteral("FormatDate")));
    return t;
}

std::optional<HospitalHeader> loadHospitalHeader(const QString &paraIniPath)
{
    const tl::IniFile para(paraIniPath);
    // A missing file is reported as nullopt, so the caller can tell it from a file whose entries
    // are empty.
    if (!para.exists())
        return std::nullopt;
    const QString section = QStringLiteral("parameter");
    // The values are matched by position, so they have to follow the member order of
    // HospitalHeader: name, address, telephone, fax.
    return HospitalHeader{
        para.readString(section, QStringLiteral("hospitalname")), para.readString(section, QStringLiteral("hospaddr")),
        para.readString(section, QStringLiteral("hosptel")), para.readString(section, QStringLiteral("hospfax"))};
}

// Lists section and key pairs from the same tables the loaders use, so a key added to a table is
// covered without a change here. The header keys repeat for each form section because each form
// has its own wording.
std::vector<tl::core::TextKey> reportFormTextKeys()
{
    std::vector<tl::core::TextKey> keys;
    for (const char *section : {"Form_comReport", "Form_desReport", "Form_ListChart", "Form_timeList", "Form_Report"})
        for (const char *k : HeaderKeys)
            keys.push_back({QString::fromLatin1(section), QString::fromLatin1(k)});
    for (const char *k : ListChartKeys)
        keys.push_back({QStringLiteral("Form_ListChart"), QString::fromLatin1(k)});
    for (const char *k : TimeListKeys)
        keys.push_back({QStringLiteral("Form_timeList"), QString::fromLatin1(k)});
    for (const char *k : SleepKeys)
        keys.push_back({QStringLiteral("Form_Report"), QString::fromLatin1(k)});
    // The column heads of the apnea list come from the section of the event grid, not from a
    // report section of their own.
    for (const char *k : ApnColumnKeys)
        keys.push_back({QStringLiteral("Form_snuEvent"), QString::fromLatin1(k)});
    keys.push_back({QStringLiteral("Form_snuPrint"), QStringLiteral("rdoApnReport")});
    for (const char *k : ComKeys)
        keys.push_back({QStringLiteral("Form_comReport"), QString::fromLatin1(k)});
    for (const char *k : DesKeys)
        keys.push_back({QStringLiteral("Form_desReport"), QString::fromLatin1(k)});
    // The spot-check and temperature reports: no analysed time, two titles.
    for (const char *k : HeaderKeys)
        if (QLatin1String(k) != QLatin1String("Analyzed"))
            keys.push_back({QStringLiteral("Form_PrtTemp"), QString::fromLatin1(k)});
    // These keys have no table of their own and are spelled out here, in addition to the header
    // words of the same section.
    for (const char *k : {"TitleSpo2", "lblTotalT", "lblMax", "lblMin", "lblAve", "rowPr", "rowTemp"})
        keys.push_back({QStringLiteral("Form_PrtTemp"), QString::fromLatin1(k)});
    return keys;
}

} // namespace tl::report
