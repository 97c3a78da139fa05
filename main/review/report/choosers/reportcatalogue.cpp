/*
 * Keeps one pair of provider functions per report form and turns them into pages on request. The
 * review side registers entries with add; a chooser then asks for a row count, one form's pages or
 * a composite of several. Nothing is cached: every request calls the provider again. A form that
 * isn't registered yields no pages and a count of 0, so callers need no check of their own.
 */
#include "review/report/choosers/reportcatalogue.h"

namespace tl::report {

// There is no default label, so a compiler can warn when a new kind has no case. A value outside
// the enum gives an empty name.
QString reportFormName(ReportKind kind)
{
    switch (kind) {
    case ReportKind::SleepReport:
        return QStringLiteral("Form_Report");
    case ReportKind::ApnReport:
        return QStringLiteral("Form_apnReport");
    case ReportKind::ComReport:
        return QStringLiteral("Form_comReport");
    case ReportKind::ListChart:
        return QStringLiteral("Form_ListChart");
    case ReportKind::TimeList:
        return QStringLiteral("Form_TimeList");
    case ReportKind::DesReport:
        return QStringLiteral("Form_desReport");
    }
    return {};
}

// Adding a kind a second time replaces its earlier entry.
void ReportCatalogue::add(ReportKind kind, ReportEntry entry) { m_entries[kind] = std::move(entry); }

bool ReportCatalogue::contains(ReportKind kind) const
{
    const auto it = m_entries.find(kind);
    // An entry without a pages function counts as missing, because calling an empty std::function
    // throws.
    return it != m_entries.end() && it->second.pages;
}

int ReportCatalogue::rowCount(ReportKind kind) const
{
    const auto it = m_entries.find(kind);
    if (it == m_entries.end() || !it->second.rowCount)
        return 0;
    return it->second.rowCount();
}

ReportPages ReportCatalogue::pages(ReportKind kind, const ReportInputs &inputs) const
{
    if (!contains(kind))
        return {};
    // contains has found the key and a callable provider, so at() can't throw here.
    return m_entries.at(kind).pages(inputs);
}

ReportPages ReportCatalogue::composite(const QList<ReportKind> &kinds,
                                       const std::function<ReportInputs(ReportKind)> &inputsFor) const
{
    QList<ReportPages> parts;
    // A kind listed twice is laid out twice, and a missing one adds an empty part. inputsFor is
    // asked even for a missing kind.
    for (ReportKind kind : kinds)
        parts.append(pages(kind, inputsFor ? inputsFor(kind) : ReportInputs{}));
    return concatenate(parts);
}

} // namespace tl::report
