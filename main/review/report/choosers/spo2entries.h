#pragma once

#include "review/report/choosers/reportcatalogue.h"
#include "review/report/forms/reportfilling.h"
#include "review/report/forms/reporttexts.h"

#include <QSqlDatabase>

namespace tl::report {

// The form's filled values with the chooser's sentences and captions over them.
LabelValues withCaptions(LabelValues values, const QHash<QString, QString> &captions);

// The general summary from the review window's filled values (header,
// results, statistics) and its trend picture (736 x 450).
ReportEntry comReportEntry(const ComReportTexts &texts, const HospitalHeader &hospital, const LabelValues &values,
                           const QImage &trend);

// The desaturation list of one patient: its rows are read from
// EventInfo_Table each time the chooser asks, so the list and the chooser's
// decision about it see the same rows.
ReportEntry desReportEntry(const DesReportTexts &texts, const HospitalHeader &hospital, const LabelValues &values,
                           const QSqlDatabase &db, int indexNo);

} // namespace tl::report
