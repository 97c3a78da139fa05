#pragma once

#include "review/report/choosers/reportkind.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tl::core {
struct ParaSettings;
struct LanguageTexts;
} // namespace tl::core

namespace tl::report {

// The analysis results of the reported range that the choosers read.
struct ChooserCounts {
    int SeEventCount = 0;
    int HypEventCount = 0;
    int ApnEventCount = 0;
    int RangeSampleCount = 0;
    bool ReportAnalysisOk = false;
};

// What the preview button (or a report button of the preview) leads to.
struct PreviewDecision {
    enum class Action {
        Preview,  // preview `kind`
        NoSeData, // the desaturation list has nothing to show: the noSeData message
        Nothing,  // no radio button checked
    };
    Action action = Action::Nothing;
    ReportKind kind = ReportKind::ComReport;
    bool operator==(const PreviewDecision &) const = default;
};

// The report buttons of the preview window for the chooser that opened it.
struct ReportButtons {
    QList<ReportKind> visible; // in tool-bar order
    QList<ReportKind> enabled; // of the visible ones
    std::optional<ReportKind> pressed;
    // lblReport and the separators around the buttons show with any button.
    bool shown() const { return !visible.isEmpty(); }
};

// The radio buttons of a chooser. Every radio button of a chooser excludes
// every other, also across its two group boxes, so one flag per form is kept
// and checking one clears the rest.
class ReportRadios
{
public:
    void check(ReportKind kind);
    void uncheckAll() { m_checked.fill(false); }
    bool isChecked(ReportKind kind) const { return m_checked[size_t(kind)]; }
    // The first checked form in the order given.
    std::optional<ReportKind> firstChecked(std::initializer_list<ReportKind> order) const;

private:
    std::array<bool, 6> m_checked{};
};

// The rules of the chooser of continuous SpO2 records (Form_Print): four radio
// buttons, no check boxes; the composite holds every report it can show.
class PrintChooserRules
{
public:
    // Showing the chooser: comreport checked; DesReport enabled exactly when
    // the analysis counted desaturation events and the current patient has
    // rows in EventInfo_Table (desRows).
    void show(const ChooserCounts &counts, int desRows);
    // A click on a radio button; the sleep forms are not on this chooser.
    void check(ReportKind kind);
    bool isChecked(ReportKind kind) const { return m_radios.isChecked(kind); }
    bool isEnabled(ReportKind kind) const;
    static bool offers(ReportKind kind);

    // Button1: the checked form, tried in the order chartlist, timelist,
    // comreport, DesReport.
    PreviewDecision preview() const;
    // The composite: summary, brief analysis, time shares, and the
    // desaturation list when it can be previewed on its own.
    QList<ReportKind> compositeReports() const;
    ReportButtons previewButtons() const;

private:
    ChooserCounts m_counts;
    bool m_desEnabled = false;
    ReportRadios m_radios;
};

// The rules of the chooser of sleep-screener recordings (Form_snuPrint): six
// radio buttons in two group boxes, a check box beside each for the
// composite, and chkSelectAll.
class SnuPrintChooserRules
{
public:
    // Showing the chooser: GBox_Spo2 only with a usable SpO2 analysis;
    // rdoSnuReport and every box checked; rdoApnReport enabled when the
    // analysis found hypopneas or apneas and SnuEvent_Table has rows
    // (apnRows); DesReport as on the SpO2 chooser.
    void show(const ChooserCounts &counts, int apnRows, int desRows);
    void check(ReportKind kind);
    bool isChecked(ReportKind kind) const { return m_radios.isChecked(kind); }
    bool isEnabled(ReportKind kind) const;

    // The composite check boxes (chkSnuRpt .. chkDesRpt).
    void setSelected(ReportKind kind, bool on) { m_selected[size_t(kind)] = on; }
    bool isSelected(ReportKind kind) const { return m_selected[size_t(kind)]; }
    // chkSelectAllClick: every box follows chkSelectAll.
    void selectAll(bool on) { m_selected.fill(on); }
    // chkApnRpt and chkDesRpt show only while their form can be previewed.
    bool selectBoxVisible(ReportKind kind) const;
    bool spo2BoxVisible() const { return m_counts.ReportAnalysisOk; }

    // Button1: the checked form, tried in the order rdoSnuReport,
    // rdoApnReport, chartlist, timelist, comreport, DesReport.
    PreviewDecision preview() const;
    // The composite of the checked boxes; sets SelectedReportCount.
    QList<ReportKind> compositeReports();
    int SelectedReportCount() const { return m_selectedReportCount; }
    ReportButtons previewButtons() const;

private:
    ChooserCounts m_counts;
    bool m_apnEnabled = false;
    bool m_desEnabled = false;
    ReportRadios m_radios;
    std::array<bool, 6> m_selected{};
    int m_selectedReportCount = 0;
};

// The event-definition sentences the choosers write into the forms, with
// the event settings and the language's sentence texts:
// lblSE1 spo2drop lblSE2 spo2time lblSE3, each part one blank apart.
QString desaturationSentence(const core::ParaSettings &para, const core::LanguageTexts &texts);
// lblPE1 prchange lblPE2 prtime lblPE3.
QString pulseRateSentence(const core::ParaSettings &para, const core::LanguageTexts &texts);
// The sentences and captions of one form by label name: QRLabel30,
// QRLabel26 and QRLab_88 on the summary; QRLabel30, QRLabel26, QRLabel28,
// QRLabel34, QRLabel32 and QRLabel31 on the brief analysis; none elsewhere.
QHash<QString, QString> chooserCaptions(ReportKind kind, const core::ParaSettings &para,
                                        const core::LanguageTexts &texts);

} // namespace tl::report
