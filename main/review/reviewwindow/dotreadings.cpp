/*
 * Copies one patient's single readings from the kept tables into a working table that feeds the
 * grid, the chart and the report labels. copyReadings has to run first, since count, plotValues
 * and temperatureRange read the working table and nothing else. The grid's statement ties the
 * parts together: DotListModel runs it as it stands, plotValues borrows its order, and
 * dotStatementInTimeOrder judges that order. The statistics take another way, from the visible
 * points of a chart series through DotStats to label texts.
 */
#include "review/reviewwindow/dotreadings.h"

#include "charts/model/sampleseries.h"
#include "core/database/gridsort.h"
#include "core/database/schema.h"
#include "review/report/forms/reportfilling.h"
#include "tl/dateformat.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl::review {

namespace t = db::table;

namespace {

const QString &keptTable(DotKind kind) { return kind == DotKind::Spot ? t::Spo2Dot : t::TempDot; }
const QString &workTable(DotKind kind) { return kind == DotKind::Spot ? t::Spo2DotTmp : t::TempDotTmp; }
QString countColumn(DotKind kind)
{
    return kind == DotKind::Spot ? QStringLiteral("Spo2Dot") : QStringLiteral("TempDot");
}

// Halves round away from zero, as the report always printed them (printf
// alone would round an exact binary half to even).
QString numberText(const char *format, int decimals, double v)
{
    // With one decimal, 36.25 becomes 362.5, is rounded to 363 and prints as 36.3; printf on 36.25
    // itself would give 36.2.
    const double scale = std::pow(10.0, decimals);
    return QString::asprintf(format, std::round(v * scale) / scale);
}

} // namespace

// The order is a contract: dotListStatement selects in it, rows returns its values in it, and
// DotListModel takes a name's place in it as the column number.
QStringList dotGridFields(DotKind kind)
{
    if (kind == DotKind::Spot)
        return {QStringLiteral("CureNo"), QStringLiteral("EndTi"),    QStringLiteral("Spo2Val"),
                QStringLiteral("PrVal"),  QStringLiteral("ModeName"), QStringLiteral("IDs")};
    return {QStringLiteral("CureNo"), QStringLiteral("EndTi"), QStringLiteral("TempVal"), QStringLiteral("TempFVal"),
            QStringLiteral("IDs")};
}

QString dotListStatement(DotKind kind)
{
    return QStringLiteral("select ") + dotGridFields(kind).join(QLatin1Char(',')) + QStringLiteral(" from ")
           + workTable(kind) + QStringLiteral(" order by EndTi ASC");
}

bool dotStatementInTimeOrder(const QString &statement)
{
    // Spacing and case do not matter, but the direction does: a clause that ends in DESC, or names
    // no direction, counts as another order.
    return db::orderByClause(statement).simplified().toUpper() == QLatin1String("ORDER BY ENDTI ASC");
}

QString modeText(const std::array<QString, 3> &modeNames, int modeNo)
{
    // Mode 2 gives index 1, while 0 or 4 falls back to index 0. The SQL case in copyReadings
    // follows the same rule, so change both together.
    return modeNames[size_t(modeNo >= 1 && modeNo <= 3 ? modeNo - 1 : 0)];
}

QString sexText(const std::array<QString, 3> &sexNames, int sexIdx)
{
    // The size is cast to int so that a negative index is compared as a signed number. Unlike
    // modeText there is no fallback name.
    return sexIdx >= 0 && sexIdx < int(sexNames.size()) ? sexNames[size_t(sexIdx)] : QString();
}

int DotRepository::copyReadings(DotKind kind, int indexNo, const std::array<QString, 3> &modeNames)
{
    const db::Params key{{QStringLiteral("In_no"), indexNo}};
    // The delete and the insert are committed together, as one replacement of the working table.
    db::Transaction tr(m_db);
    m_db.exec(QStringLiteral("Delete from ") + workTable(kind));
    // The working table is empty before the insert: its rows are the
    // inserted ones, and no count(*) has to read them again.
    int copied = 0;
    if (kind == DotKind::Spot) {
        // One list serves both the insert and the select, so each value lands in the column of its
        // own name. ModeName is added on both sides by hand because it is computed from ModeNo,
        // not copied.
        static const QString columns = QStringLiteral("CureNo,IndexNo,EndTi,Spo2Val,PrVal,ModeNo,IDs");
        // The else branch covers mode 1 as well as 0, 4 or a null mode. The names are bound, so a
        // quote inside one cannot break the statement.
        copied = m_db.run(QStringLiteral("insert into ") + t::Spo2DotTmp + QLatin1Char('(') + columns
                              + QStringLiteral(",ModeName) select ") + columns
                              + QStringLiteral(",case when ModeNo=2 then :m2 when ModeNo=3 then :m3 else :m1 end from ")
                              + t::Spo2Dot + QStringLiteral(" where IndexNo=:In_no"),
                          {{QStringLiteral("In_no"), indexNo},
                           {QStringLiteral("m1"), modeNames[0]},
                           {QStringLiteral("m2"), modeNames[1]},
                           {QStringLiteral("m3"), modeNames[2]}})
                     .numRowsAffected();
    } else {
        // Temperatures have no mode, so modeNames plays no part here.
        static const QString columns = QStringLiteral("CureNo,IndexNo,EndTi,TempVal,TempFVal,IDs");
        copied = m_db.run(QStringLiteral("insert into ") + t::TempDotTmp + QLatin1Char('(') + columns
                              + QStringLiteral(") select ") + columns + QStringLiteral(" from ") + t::TempDot
                              + QStringLiteral(" where IndexNo=:In_no"),
                          key)
                     .numRowsAffected();
    }
    tr.commit();
    return copied;
}

int DotRepository::count(DotKind kind)
{
    return m_db.scalar(QStringLiteral("select Count(*) from ") + workTable(kind) + QLatin1Char(' ')).toInt();
}

QList<QVariantList> DotRepository::rows(DotKind kind, const QString &statement)
{
    const QStringList fields = dotGridFields(kind);
    QList<QVariantList> out;
    QSqlQuery q = m_db.run(statement);
    // The record is looked up once: building it per row costs more than the
    // values themselves on a long list.
    const QSqlRecord record = q.record();
    // indexOf gives -1 for a field the statement does not select. Its cells become null below, so
    // a row keeps its full length and the other values keep their positions.
    std::vector<int> columns;
    for (const QString &f : fields)
        columns.push_back(record.indexOf(f));
    while (q.next()) {
        QVariantList row;
        row.reserve(fields.size());
        for (int c : columns)
            row.append(c >= 0 ? q.value(c) : QVariant());
        out.append(std::move(row));
    }
    return out;
}

std::pair<std::vector<double>, std::vector<double>> DotRepository::plotValues(DotKind kind, const QString &statement)
{
    // The same rows in the same order, but only what the chart plots:
    // fetching whole rows of a long list costs several times as much. The
    // two integers of a spot check travel as one 64-bit value (SpO2 in the
    // high half, the pulse rate's 32 bits in the low half), which halves the
    // per-value cost of the driver.
    const QString order = db::orderByClause(statement);
    const bool spot = kind == DotKind::Spot;
    // SpO2 97 with a pulse rate of 70 travels as 97 * 4294967296 + 70 = 416611827782. The mask
    // keeps a negative rate from borrowing from the high half: -3 goes in as 4294967293.
    const QString columns =
        spot ? QStringLiteral("Spo2Val * 4294967296 + (PrVal & 4294967295)") : QStringLiteral("TempVal,TempFVal");
    // Table and columns are fixed here and the statement adds just its order; without one the
    // database is free to choose the row order.
    QSqlQuery q = m_db.run(QStringLiteral("select ") + columns + QStringLiteral(" from ") + workTable(kind)
                           + (order.isEmpty() ? QString() : QLatin1Char(' ') + order));
    std::pair<std::vector<double>, std::vector<double>> v;
    while (q.next()) {
        if (spot) {
            const qint64 both = q.value(0).toLongLong();
            // The shift rounds down, so a negative SpO2 survives: -7 packed with a rate of
            // 2000000000 lies between -7 and -6 times 4294967296 and comes out as -7.
            v.first.push_back(double(both >> 32));
            // The way through uint32_t to int32_t restores the sign: 4294967293 becomes -3 again.
            v.second.push_back(double(int32_t(uint32_t(quint64(both) & 0xFFFFFFFFu))));
        } else {
            v.first.push_back(q.value(0).toDouble());
            v.second.push_back(q.value(1).toDouble());
        }
    }
    return v;
}

int DotRepository::deleteReading(DotKind kind, int indexNo, int cureNo)
{
    const db::Params key{{QStringLiteral("In_no"), indexNo}, {QStringLiteral("Cure_no"), cureNo}};
    // Condition and values are built once, so both deletes aim at the same reading.
    const QString where = QStringLiteral(" where IndexNo=:In_no and CureNo=:Cure_no");
    db::Transaction tr(m_db);
    QSqlQuery kept = m_db.run(QStringLiteral("delete from ") + keptTable(kind) + where, key);
    // The count belongs to the kept table's delete; a reading found only in the working table
    // gives 0.
    const int removed = kept.numRowsAffected();
    m_db.exec(QStringLiteral("delete from ") + workTable(kind) + where, key);
    tr.commit();
    return removed;
}

void DotRepository::setCount(DotKind kind, int indexNo, int count)
{
    // A column name cannot be bound, so it comes from the two fixed names of countColumn. An
    // update adds no row: a patient without one in this table stays without a count.
    m_db.exec(QStringLiteral("update ") + t::InfoAll + QStringLiteral(" set ") + countColumn(kind)
                  + QStringLiteral("=:cnt where IndexNo=:In_no"),
              {{QStringLiteral("cnt"), count}, {QStringLiteral("In_no"), indexNo}});
}

std::pair<std::optional<double>, std::optional<double>> DotRepository::temperatureRange()
{
    // Over an empty table Min and Max give one null value, not zero rows. The null tests below
    // keep that apart from a real reading of 0 degrees.
    const QVariant lo = m_db.scalar(QStringLiteral("select Min(TempVal) from ") + t::TempDotTmp + QLatin1Char(' '));
    const QVariant hi = m_db.scalar(QStringLiteral("select Max(TempVal) from ") + t::TempDotTmp + QLatin1Char(' '));
    std::pair<std::optional<double>, std::optional<double>> r;
    if (!lo.isNull())
        r.first = lo.toDouble();
    if (!hi.isNull())
        r.second = hi.toDouble();
    return r;
}

DotListModel::DotListModel(DotKind kind, db::Database &db, QObject *parent)
    : QSqlQueryModel(parent), m_kind(kind), m_db(db), m_fields(dotGridFields(kind))
{
    // Paired with the detach in the destructor, so the database is not left holding a destroyed
    // model.
    m_db.attach(this);
}

DotListModel::~DotListModel() { m_db.detach(this); }

void DotListModel::open(const QString &statement)
{
    QSqlQuery q(m_db.connection());
    // Both calls report failure by their result, and a statement that fails to prepare is not
    // executed.
    if (!q.prepare(statement) || !q.exec())
        db::throwQueryError(q, statement);
    // The model takes the query over and records its own errors in lastError instead of throwing,
    // hence the second check.
    setQuery(std::move(q));
    if (lastError().isValid())
        throw db::DbError(lastError().text());
}

void DotListModel::fetchTo(int row)
{
    // One fetchMore adds a block of rows, so a far row may take several. For a row past the end,
    // canFetchMore turns false and ends the loop; callers have to check rowCount afterwards, as
    // field does.
    while (row >= rowCount() && canFetchMore())
        fetchMore();
}

QVariant DotListModel::field(int row, const QString &name)
{
    // The place in the field list is used as the column, so the open statement must select the
    // fields in grid order, as dotListStatement does.
    const int c = int(m_fields.indexOf(name));
    if (row < 0 || c < 0)
        return {};
    fetchTo(row);
    if (row >= rowCount())
        return {};
    // The base class is called on purpose: it returns the stored value, where this class's data
    // would give the formatted text of a time or temperature.
    return QSqlQueryModel::data(index(row, c), Qt::DisplayRole);
}

void DotListModel::setTitles(const QStringList &titles)
{
    m_titles = titles;
    // Views repaint their titles on this signal; storing the texts alone would leave the old ones
    // on screen.
    emit headerDataChanged(Qt::Horizontal, 0, int(m_fields.size()) - 1);
}

QVariant DotListModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    const QVariant v = QSqlQueryModel::data(index, role);
    if (role != Qt::DisplayRole || v.isNull() || index.column() >= m_fields.size())
        return v;
    const QString &f = m_fields[index.column()];
    if (f == QLatin1String("EndTi"))
        return formatDateTime(m_formatDate + QStringLiteral(" hh:mm:ss"), v.toDouble());
    if (f == QLatin1String("TempVal") || f == QLatin1String("TempFVal"))
        return QString::number(v.toDouble(), 'f', 1);
    return v;
}

QVariant DotListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSqlQueryModel::headerData(section, orientation, role);
    // value gives an empty text for a section without a title, and the field name then stands in.
    const QString title = m_titles.value(section);
    return title.isEmpty() ? m_fields.value(section) : title;
}

DotStats dotStatistics(const charts::SampleSeries &series)
{
    DotStats s;
    for (int i = series.firstVisible(); i <= series.lastVisible(); ++i) {
        const double v = series.y(i);
        // Written as a negated comparison so that NaN is skipped too; v <= 0 would let it through
        // into the sum.
        if (!(v > 0))
            continue;
        // The first counted value sets both extremes. Starting from the initial 0 instead, the
        // minimum of 97, 95 and 99 would stay 0.
        s.maximum = s.count == 0 ? v : std::max(s.maximum, v);
        s.minimum = s.count == 0 ? v : std::min(s.minimum, v);
        s.sum += v;
        ++s.count;
    }
    return s;
}

DotLabels spotStatisticsLabels(const DotStats &spo2, const DotStats &pr)
{
    DotLabels l;
    l[QStringLiteral("qrlbl_Title1")] = QStringLiteral("SpO2");
    const auto fill = [&l](const DotStats &s, const char *max, const char *min, const char *ave, const char *total) {
        // Without readings the texts stay empty; the zeros in DotStats would otherwise print as
        // measured values. The widths pad on the left, so 99 becomes two spaces and 99.
        const bool any = s.count > 0;
        l[QLatin1String(max)] = any ? numberText("%4.0f", 0, s.maximum) : QString();
        l[QLatin1String(min)] = any ? numberText("%4.0f", 0, s.minimum) : QString();
        l[QLatin1String(ave)] = any ? numberText("%5.1f", 1, s.mean()) : QString();
        l[QLatin1String(total)] = any ? QString::number(s.count) : QString();
    };
    fill(spo2, "qrlbl_SpMaxVal", "qrlbl_SpMinVal", "qrlbl_SpAveVal", "qrlbl_spTotalVal");
    fill(pr, "qrlbl_PrMaxVal", "qrlbl_PrMinVal", "qrlbl_PrAveVal", "qrlbl_prTotalVal");
    return l;
}

DotLabels tempStatisticsLabels(const DotStats &temp)
{
    DotLabels l;
    l[QStringLiteral("qrlbl_Title1")] = QStringLiteral("Temp");
    // The same rule as for spot checks: no readings, no numbers. A mean of 36.6 prints in six
    // characters, with two leading spaces.
    const bool any = temp.count > 0;
    l[QStringLiteral("qrlbl_MaxVal")] = any ? numberText("%6.1f", 1, temp.maximum) : QString();
    l[QStringLiteral("qrlbl_MinVal")] = any ? numberText("%6.1f", 1, temp.minimum) : QString();
    l[QStringLiteral("qrlbl_AveVal")] = any ? numberText("%6.1f", 1, temp.mean()) : QString();
    l[QStringLiteral("qrlbl_TotalVal")] = any ? QString::number(temp.count) : QString();
    return l;
}

DotLabels dotReportTimes(TDateTime begin, TDateTime end, const QString &formatDate, const QString &lblDays)
{
    // The same pattern as the grid's EndTi column, so report and grid show a time alike when given
    // the same date format.
    const QString pattern = formatDate + QStringLiteral(" hh:mm:ss");
    DotLabels l;
    l[QStringLiteral("QRLab_SysBegin")] = formatDateTime(pattern, begin);
    l[QStringLiteral("QRLab_SysEnd")] = formatDateTime(pattern, end);
    // From 22:00:00 on March 5 to 01:30:05 on March 7 the text is "1 days  03:30:05" when lblDays
    // is "days".
    l[QStringLiteral("QRLab_SysDuration")] = report::spanText(end - begin, lblDays);
    return l;
}

} // namespace tl::review
