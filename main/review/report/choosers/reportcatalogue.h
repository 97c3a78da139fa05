#pragma once

#include "review/report/bandreport.h"
#include "review/report/choosers/reportkind.h"

#include <QHash>
#include <QImage>
#include <QList>

#include <functional>
#include <map>

namespace tl::report {

// What a chooser hands a form when it asks for its pages: the sentences and
// captions it writes into that form, and the pictures copied from the review
// window.
struct ReportInputs {
    // By label name: QRLabel30 and QRLabel26 (the event definitions) on the
    // summary and the brief analysis, QRLab_88 on the summary, QRLabel28,
    // QRLabel34, QRLabel32 and QRLabel31 on the brief analysis. Empty for the
    // other forms.
    QHash<QString, QString> captions;
    QImage eventChart; // QRImage_Ev of the brief analysis, 345 x 257
    QImage timeChart;  // QRImage_Ti of the brief analysis, 345 x 257
    QImage sleepTrend; // QRImage_Spo2Pr of the sleep report, 738 x 610
};

// One form of the catalogue.
struct ReportEntry {
    // Fills and lays the form out; called each time the form is previewed or
    // put into a composite, so it shows the data of that moment.
    std::function<ReportPages(const ReportInputs &)> pages;
    // The list forms only: how many rows their query gives now (the current
    // patient's EventInfo_Table rows, the SnuEvent_Table rows). The choosers
    // enable a list form only when it has rows. Empty for the other forms.
    std::function<int()> rowCount;
};

// The result forms a chooser can preview, each behind a provider. The review
// window registers the real forms; tests register fakes.
class ReportCatalogue
{
public:
    void add(ReportKind kind, ReportEntry entry);
    bool contains(ReportKind kind) const;
    // The entry's row count; 0 for a form that is missing or has no rows.
    int rowCount(ReportKind kind) const;
    // The form's pages; none when the form is missing.
    ReportPages pages(ReportKind kind, const ReportInputs &inputs) const;
    // A composite document: the forms' pages one after the other, in the
    // order given. inputsFor gives each form its inputs.
    ReportPages composite(const QList<ReportKind> &kinds,
                          const std::function<ReportInputs(ReportKind)> &inputsFor) const;

private:
    std::map<ReportKind, ReportEntry> m_entries;
};

} // namespace tl::report
