/*
 * Supplies the event window with its texts in two separate ways. LoadSnuEventTexts reads captions,
 * column titles and widths from the language file and hands them to a sink; snuEventLabelTexts
 * turns a finished analysis into pairs of label name and text. The tables at the top drive both
 * the loader and snuEventTextKeys, so an entry added there reaches the two together. Names are
 * plain strings, and a misspelt one is not caught by the compiler.
 */
#include "review/snuevent/snueventtexts.h"

#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "review/snuevent/snueventlist.h"

namespace tl::snuevent {

namespace {

using core::TextBinding;
using core::TextTarget;
constexpr TextTarget C = TextTarget::Caption, CH = TextTarget::CaptionAndHint;
constexpr const char *E = "Form_snuEvent";
constexpr const char *Com = "Form_comReport";

// One text can feed several labels: RcdTime goes to lblStart and to its three numbered siblings.
// Texts filed under another form are reused by naming that form, and the two buttons take a hint
// along with their caption.
constexpr TextBinding kSnuEvent[] = {
    {E, "Form_snuEvent", "Form_snuEvent", C},
    {E, "lblSnoreCnt", "lblSnoreCnt", C},
    {Com, "RcdTime", "lblStart", C},
    {Com, "RcdTime", "lblStart2", C},
    {Com, "RcdTime", "lblStart3", C},
    {Com, "RcdTime", "lblStart4", C},
    {Com, "RcdEnd", "lblEnd", C},
    {Com, "RcdEnd", "lblEnd2", C},
    {Com, "RcdEnd", "lblEnd3", C},
    {Com, "RcdEnd", "lblEnd4", C},
    {Com, "Duration", "lblDuration", C},
    {Com, "Duration", "lblDuration0", C},
    {Com, "Duration", "lblDuration2", C},
    {Com, "Duration", "lblDuration3", C},
    {Com, "Duration", "lblDuration4", C},
    {Com, "Analyzed", "lblAnalyzed", C},
    {Com, "Analyzed", "lblAnalyzed0", C},
    {Com, "Analyzed", "lblAnalyzed2", C},
    {Com, "Analyzed", "lblAnalyzed3", C},
    {Com, "Analyzed", "lblAnalyzed4", C},
    {"Form_PrtTemp", "lblMin", "lblRrMin", C},
    {"Form_PrtTemp", "lblMax", "lblRrMax", C},
    {"Form_PrtTemp", "lblAve", "lblRrAve", C},
    {E, "lblIndex", "lblHYPi", C},
    {E, "lblIndex", "lblSnoreI", C},
    {E, "lblIndex", "lblAPNi", C},
    {"Form_Bat", "SBtn_Backup", "SBtn_Backup", CH},
    {"Form_Bat", "Sbtn_quit", "SBtn_Quit", CH},
};

// Captions of the group boxes and of the count labels: the design's English
// until the language file gives its own.
struct Designed {
    // Used twice, as the key under E in the language file and as the name of the object that gets
    // the caption.
    const char *object;
    const char *design;
};
constexpr Designed kDesigned[] = {
    {"GBox_Resp", "Breathing"},      {"GBox_Snore", "Snoring"},   {"GBox_Spo2PR", "SpO2 / PR"},
    {"GBox_RR", "Respiration rate"}, {"GBox_Body", "Body state"}, {"lblHYPcnt", "Hypopneas"},
    {"lblAPNcnt", "Apneas"},         {"lblSEcnt", "SpO2 events"}, {"lblPEcnt", "PR events"},
};

// The window's messages: no design object shows them.
constexpr const char *kMessages[] = {"writeFail"};

// The suffix selects one of several label groups: an empty one gives lblStartV, "2" gives
// lblStartV2. The four names are built here alone, so the groups cannot drift apart.
void block(LabelTexts &out, const analysis::BlockLabels &b, const QString &suffix)
{
    out.append({QStringLiteral("lblStartV") + suffix, b.start});
    out.append({QStringLiteral("lblEndV") + suffix, b.end});
    out.append({QStringLiteral("lblDurationV") + suffix, b.duration});
    out.append({QStringLiteral("lblAnalyzedV") + suffix, b.analyzed});
}

} // namespace

bool LoadSnuEventTexts(const core::AppGlobals &g, core::ITextSink &sink, int referenceWidth)
{
    const auto file = core::openLanguageFile(g);
    // Without a language file nothing has been sent to the sink yet, so the window keeps what it
    // shows.
    if (!file)
        return false;
    core::applyTexts(core::planBindings(*file, kSnuEvent), sink);
    const QString own = QLatin1String(E);
    for (const Designed &d : kDesigned)
        sink.setCaption(QLatin1String(d.object), file->text(own, QLatin1String(d.object), QLatin1String(d.design)));
    const auto columns = snuEventColumns();
    // The index c links three things: the entry of snuEventColumns(), the grid column and the key,
    // DBGrid_snuEvent0 for the first. Moving a column in that table therefore also moves its title
    // to another key.
    for (int c = 0; c < kSnuEventColumnCount; ++c) {
        sink.setColumnTitle(QStringLiteral("DBGrid_snuEvent"), c,
                            file->text(own, QStringLiteral("DBGrid_snuEvent%1").arg(c)));
        sink.setColumnWidth(QStringLiteral("DBGrid_snuEvent"), c,
                            core::scaleColumn(columns[size_t(c)].baseWidth, referenceWidth,
                                              kSnuEventReferenceDesignWidth, core::ColumnRounding::Truncate));
    }
    return true;
}

QString snuEventText(const core::AppGlobals &g, const QString &key)
{
    // Opens the language file anew on each call, which suits a single message better than a long
    // series. Without a file the result is an empty string.
    const auto file = core::openLanguageFile(g);
    return file ? file->text(QLatin1String(E), key) : QString();
}

// Has to name what LoadSnuEventTexts reads plus the messages fetched singly through snuEventText.
// A new message needs an entry in kMessages, since no other table mentions it.
std::vector<core::TextKey> snuEventTextKeys()
{
    std::vector<core::TextKey> keys;
    core::addBindingKeys(kSnuEvent, keys);
    const QString own = QLatin1String(E);
    for (const Designed &d : kDesigned)
        keys.push_back({own, QLatin1String(d.object)});
    for (int c = 0; c < kSnuEventColumnCount; ++c)
        keys.push_back({own, QStringLiteral("DBGrid_snuEvent%1").arg(c)});
    for (const char *k : kMessages)
        keys.push_back({own, QLatin1String(k)});
    return keys;
}

// The set and order of names are the same for any input; snuEventValueLabels depends on that.
// FormatDate is used for the SpO2 block alone, because the other blocks arrive as finished text.
LabelTexts snuEventLabelTexts(const analysis::SleepViewAnalysis &run, const QString &FormatDate)
{
    const analysis::SleepEventLabels &l = run.sleep.labels;
    LabelTexts out;
    block(out, l.block, QString());
    out.append({QStringLiteral("lblHYPcntV"), l.lblHYPcntV});
    out.append({QStringLiteral("lblHYPiV"), l.lblHYPiV});
    out.append({QStringLiteral("lblAPNcntV"), l.lblAPNcntV});
    out.append({QStringLiteral("lblAPNiV"), l.lblAPNiV});
    out.append({QStringLiteral("lblAHIv"), l.lblAHIv});
    block(out, l.block2, QStringLiteral("2"));
    out.append({QStringLiteral("lblSnoreCntV"), l.lblSnoreCntV});
    out.append({QStringLiteral("lblSnoreIV"), l.lblSnoreIV});
    const analysis::RangeAnalysis &spo2 = run.spo2;
    if (spo2.analysed) {
        block(out,
              analysis::blockLabels({spo2.RangeStartTime, spo2.RangeEndTime, spo2.RangeSpanTime, spo2.AnalyzedTime},
                                    FormatDate),
              QStringLiteral("3"));
        out.append({QStringLiteral("lblSEcntV"), QString::number(spo2.SeEventCount)});
        out.append({QStringLiteral("lblPEcntV"), QString::number(spo2.PeEventCount)});
        out.append({QStringLiteral("lblODIv"), spo2.odiText()});
    } else {
        // Without an SpO2 analysis the labels are still listed, with empty texts, so applying the
        // result also clears values left from an earlier run.
        block(out, {}, QStringLiteral("3"));
        for (const char *name : {"lblSEcntV", "lblPEcntV", "lblODIv"})
            out.append({QLatin1String(name), QString()});
    }
    block(out, l.block4, QStringLiteral("4"));
    out.append({QStringLiteral("lblRrMinV"), l.lblRrMinV});
    out.append({QStringLiteral("lblRrMaxV"), l.lblRrMaxV});
    out.append({QStringLiteral("lblRrAveV"), l.lblRrAveV});
    out.append({QStringLiteral("lblBodyStEnd"), l.lblBodyStEnd});
    // Added singly and not through block(), because the group with the ending 0 gets only a
    // duration and an analyzed time here.
    out.append({QStringLiteral("lblDurationV0"), l.lblDurationV0});
    out.append({QStringLiteral("lblAnalyzedV0"), l.lblAnalyzedV0});
    out.append({QStringLiteral("lblAwake"), l.lblAwake});
    out.append({QStringLiteral("lblRestless"), l.lblRestless});
    out.append({QStringLiteral("lblRestful"), l.lblRestful});
    return out;
}

QStringList snuEventValueLabels()
{
    QStringList names;
    // Runs the real function on an empty analysis and keeps just the names, so a label added there
    // appears here without a second list to maintain.
    for (const auto &[name, text] : snuEventLabelTexts({}, {}))
        names << name;
    return names;
}

} // namespace tl::snuevent
