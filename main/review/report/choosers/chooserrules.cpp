/*
 * Decides what the two report choosers offer, preview and put into a composite, working from
 * counts and flags without touching a window. show() has to run first: it checks the default radio
 * button and works out which forms have data. After that check() moves the flag in ReportRadios,
 * and preview(), compositeReports() and previewButtons() answer from that flag, the data flags
 * and, on the sleep chooser, the check boxes. The functions at the end build caption texts and
 * share no state with the rules.
 */
#include "review/report/choosers/chooserrules.h"

#include "core/settings/languagetexts.h"
#include "core/settings/parasettings.h"

namespace tl::report {

namespace {

using K = ReportKind;

// The order in which each chooser's preview button looks for the checked radio button.
constexpr std::initializer_list<ReportKind> kPrintPreviewOrder = {K::ListChart, K::TimeList, K::ComReport,
                                                                  K::DesReport};
// A kind missing from the list is not found even when checked. ReportRadios holds at most one
// flag, so the order itself does not change the answer.
constexpr std::initializer_list<ReportKind> kSnuPreviewOrder = {K::SleepReport, K::ApnReport, K::ListChart,
                                                                K::TimeList,    K::ComReport, K::DesReport};
// The order in which the preview window presses the button of the checked form.
constexpr std::initializer_list<ReportKind> kPrintButtonOrder = {K::ComReport, K::ListChart, K::TimeList, K::DesReport};

// desEnabled matters for DesReport alone: when it is false, a checked DesReport gives NoSeData
// instead of a preview. With nothing checked, the default action Nothing comes back.
PreviewDecision decide(std::optional<ReportKind> checked, bool desEnabled)
{
    if (!checked)
        return {};
    if (*checked == K::DesReport && !desEnabled)
        return {PreviewDecision::Action::NoSeData, K::DesReport};
    return {PreviewDecision::Action::Preview, *checked};
}

// Both must be positive, since counts and rows can disagree: 3 counted events with 0 rows give
// false, and so do 0 events with 2 rows.
bool desUsable(const ChooserCounts &counts, int desRows) { return counts.SeEventCount > 0 && desRows > 0; }

} // namespace

void ReportRadios::check(ReportKind kind)
{
    m_checked.fill(false);
    m_checked[size_t(kind)] = true;
}

std::optional<ReportKind> ReportRadios::firstChecked(std::initializer_list<ReportKind> order) const
{
    for (ReportKind kind : order)
        if (isChecked(kind))
            return kind;
    return std::nullopt;
}

// --- the SpO2 chooser ---

void PrintChooserRules::show(const ChooserCounts &counts, int desRows)
{
    m_counts = counts;
    m_radios.check(K::ComReport);
    m_desEnabled = desUsable(counts, desRows);
}

bool PrintChooserRules::offers(ReportKind kind) { return kind != K::SleepReport && kind != K::ApnReport; }

void PrintChooserRules::check(ReportKind kind)
{
    // An ignored click leaves the earlier choice standing: a sleep form clicked right after show()
    // keeps ComReport checked.
    if (offers(kind))
        m_radios.check(kind);
}

bool PrintChooserRules::isEnabled(ReportKind kind) const
{
    if (!offers(kind))
        return false;
    return kind != K::DesReport || m_desEnabled;
}

PreviewDecision PrintChooserRules::preview() const
{
    return decide(m_radios.firstChecked(kPrintPreviewOrder), m_desEnabled);
}

QList<ReportKind> PrintChooserRules::compositeReports() const
{
    QList<ReportKind> list{K::ComReport, K::ListChart, K::TimeList};
    // The same condition as the single preview: a patient whose events were
    // counted but whose rows are gone must not get an empty list in the
    // composite.
    if (m_desEnabled)
        list.append(K::DesReport);
    return list;
}

ReportButtons PrintChooserRules::previewButtons() const
{
    ReportButtons b;
    b.visible = {K::ComReport, K::ListChart, K::TimeList, K::DesReport};
    b.enabled = {K::ComReport, K::ListChart, K::TimeList};
    if (m_desEnabled)
        b.enabled.append(K::DesReport);
    b.pressed = m_radios.firstChecked(kPrintButtonOrder);
    return b;
}

// --- the sleep chooser ---

void SnuPrintChooserRules::show(const ChooserCounts &counts, int apnRows, int desRows)
{
    m_counts = counts;
    m_radios.check(K::SleepReport);
    selectAll(true);
    // One kind of event is enough, but rows are needed as well: 1 hypopnea, 0 apneas and 1 row
    // give true, the same counts with 0 rows give false.
    m_apnEnabled = (counts.HypEventCount > 0 || counts.ApnEventCount > 0) && apnRows > 0;
    m_desEnabled = desUsable(counts, desRows);
}

void SnuPrintChooserRules::check(ReportKind kind) { m_radios.check(kind); }

bool SnuPrintChooserRules::isEnabled(ReportKind kind) const
{
    if (kind == K::ApnReport)
        return m_apnEnabled;
    if (kind == K::DesReport)
        return m_desEnabled;
    // The SpO2 forms other than DesReport count as enabled even while spo2BoxVisible() is false;
    // compositeReports() and previewButtons() test the group themselves.
    return true;
}

bool SnuPrintChooserRules::selectBoxVisible(ReportKind kind) const { return isEnabled(kind); }

PreviewDecision SnuPrintChooserRules::preview() const
{
    return decide(m_radios.firstChecked(kSnuPreviewOrder), m_desEnabled);
}

QList<ReportKind> SnuPrintChooserRules::compositeReports()
{
    QList<ReportKind> list;
    if (isSelected(K::SleepReport))
        list.append(K::SleepReport);
    // show() ticks the box of a disabled form too, so the tick alone does not prove there is data.
    if (isSelected(K::ApnReport) && m_apnEnabled)
        list.append(K::ApnReport);
    // Without SpO2 data the SpO2 group is hidden, so its boxes (all checked
    // when the chooser opened) cannot be unchecked: leave its reports out.
    if (m_counts.RangeSampleCount > 0 && spo2BoxVisible()) {
        for (ReportKind kind : {K::ComReport, K::ListChart, K::TimeList})
            if (isSelected(kind))
                list.append(kind);
        if (isSelected(K::DesReport) && m_desEnabled)
            list.append(K::DesReport);
    }
    // Updated here alone, so SelectedReportCount() tells the size of the last composite built, not
    // the state of boxes ticked since.
    m_selectedReportCount = int(list.size());
    return list;
}

ReportButtons SnuPrintChooserRules::previewButtons() const
{
    ReportButtons b;
    b.visible = {K::SleepReport};
    if (m_apnEnabled)
        b.visible.append(K::ApnReport);
    // The ticks play no part here, and ReportAnalysisOk decides without RangeSampleCount, which
    // compositeReports() also requires.
    if (spo2BoxVisible()) {
        b.visible.append({K::ComReport, K::ListChart, K::TimeList});
        if (m_desEnabled)
            b.visible.append(K::DesReport);
    }
    b.enabled = b.visible;
    b.pressed =
        m_radios.firstChecked({K::SleepReport, K::ApnReport, K::ComReport, K::ListChart, K::TimeList, K::DesReport});
    return b;
}

// --- sentences and captions ---

QString desaturationSentence(const core::ParaSettings &para, const core::LanguageTexts &texts)
{
    const auto &s = texts.SentenceSE;
    // The blanks come from join(), so the language texts need none at their edges; an empty text
    // part would still bring its blank and leave two in a row.
    return QStringList{s[0], QString::number(para.spo2drop), s[1], QString::number(para.spo2time), s[2]}.join(
        QLatin1Char(' '));
}

QString pulseRateSentence(const core::ParaSettings &para, const core::LanguageTexts &texts)
{
    const auto &s = texts.SentencePE;
    return QStringList{s[0], QString::number(para.prchange), s[1], QString::number(para.prtime), s[2]}.join(
        QLatin1Char(' '));
}

QHash<QString, QString> chooserCaptions(ReportKind kind, const core::ParaSettings &para,
                                        const core::LanguageTexts &texts)
{
    QHash<QString, QString> c;
    if (kind != K::ComReport && kind != K::ListChart)
        return c;
    c[QStringLiteral("QRLabel30")] = desaturationSentence(para, texts);
    c[QStringLiteral("QRLabel26")] = pulseRateSentence(para, texts);
    const QString level = QString::number(para.eventlevel);
    if (kind == K::ComReport) {
        // These two texts have to bring their own blanks and percent sign, while the other branch
        // adds them in code: "at or below " and " %" around 88 give "at or below 88 %".
        c[QStringLiteral("QRLab_88")] = texts.Spo2Level88[0] + level + texts.Spo2Level88[1];
    } else {
        c[QStringLiteral("QRLabel28")] = texts.Spo2Level8e[0] + QLatin1Char(' ') + level + QStringLiteral(" %");
        c[QStringLiteral("QRLabel34")] = texts.Spo2Level8e[1];
        c[QStringLiteral("QRLabel32")] = texts.Spo2Level8t[0] + QLatin1Char(' ') + level + QStringLiteral(" %");
        c[QStringLiteral("QRLabel31")] = texts.Spo2Level8t[1];
    }
    return c;
}

} // namespace tl::report
