/*
 * Builds the catalogue entries of the summary and the desaturation list. Each entry holds lambdas
 * that keep copies of the texts, header and values given at creation, and lay the form out when
 * called. The chooser's captions are put over the values at that moment. The desaturation list
 * also runs its query anew on every call, through one shared helper, so its row count and its
 * pages use the same SQL and patient number.
 */
#include "review/report/choosers/spo2entries.h"

#include "review/report/forms/reportforms.h"
#include "review/report/forms/sqlrowsource.h"

namespace tl::report {

namespace {

bool openDesRows(SqlRowSource &rows, const QSqlDatabase &db, int indexNo)
{
    rows.setDateTimeFields(desReportDateTimeFields());
    return rows.open(db, QLatin1String(DesReportQuery), {{QStringLiteral("indexno"), indexNo}});
}

} // namespace

// values is taken by value, so the stored set stays unchanged and the captions of one preview
// don't leak into the next. Where both hold a label, the caption wins; other labels stay.
LabelValues withCaptions(LabelValues values, const QHash<QString, QString> &captions)
{
    for (auto it = captions.begin(); it != captions.end(); ++it)
        values[it.key()] = it.value();
    return values;
}

ReportEntry comReportEntry(const ComReportTexts &texts, const HospitalHeader &hospital, const LabelValues &values,
                           const QImage &trend)
{
    ReportEntry e;
    e.pages = [=](const ReportInputs &in) {
        return layoutReport(buildComReport(texts, hospital, withCaptions(values, in.captions), trend));
    };
    return e;
}

ReportEntry desReportEntry(const DesReportTexts &texts, const HospitalHeader &hospital, const LabelValues &values,
                           const QSqlDatabase &db, int indexNo)
{
    ReportEntry e;
    // A copied QSqlDatabase refers to the same connection, so the connection must still be open
    // when the chooser asks.
    e.rowCount = [db, indexNo] {
        SqlRowSource rows;
        // A query that fails to open counts as 0 rows, the same as a patient without events.
        return openDesRows(rows, db, indexNo) ? rows.rowCount() : 0;
    };
    e.pages = [=](const ReportInputs &in) {
        SqlRowSource rows;
        openDesRows(rows, db, indexNo);
        // rows is a local handed over by address, so building and layout both run here while it is
        // alive.
        return layoutReport(buildDesReport(texts, hospital, withCaptions(values, in.captions), &rows));
    };
    return e;
}

} // namespace tl::report
