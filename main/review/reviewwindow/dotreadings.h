#pragma once

#include "core/database/database.h"
#include "tl/datetime.h"

#include <QSqlQueryModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace tl::charts {
class SampleSeries;
}

namespace tl::review {

// The two pages of single readings: SpO2 spot checks and body temperatures.
enum class DotKind { Spot, Temp };

// The fields of a page's working table in grid order: Spo2Dot_tmp shows
// CureNo, EndTi, Spo2Val, PrVal, ModeName, IDs; TempDot_tmp shows CureNo,
// EndTi, TempVal, TempFVal, IDs.
QStringList dotGridFields(DotKind kind);
// The grid's statement: its fields from the working table, in time order.
QString dotListStatement(DotKind kind);
// Whether the grid shows the readings in time order (the report then gives
// their first and last time).
bool dotStatementInTimeOrder(const QString &statement);
// The text of a record mode; a mode outside 1..3 reads as mode 1.
QString modeText(const std::array<QString, 3> &modeNames, int modeNo);
// The text of a sex index; an index outside the names gives an empty text.
QString sexText(const std::array<QString, 3> &sexNames, int sexIdx);

// The statements of the two pages. Every value is bound; table names come
// from the schema's constants. Failures throw db::DbError.
class DotRepository
{
public:
    explicit DotRepository(db::Database &db) : m_db(db) { }

    // Replaces the working table by the patient's kept readings in one
    // transaction (the spot checks with the text of their mode) and returns
    // the number of rows of the working table.
    int copyReadings(DotKind kind, int indexNo, const std::array<QString, 3> &modeNames);
    int count(DotKind kind);
    // The rows of a statement over the working table, fields in grid order.
    QList<QVariantList> rows(DotKind kind, const QString &statement);
    // The plotted values in the statement's row order: SpO2 and pulse rate,
    // or the temperature in degrees Celsius (first) and Fahrenheit.
    std::pair<std::vector<double>, std::vector<double>> plotValues(DotKind kind, const QString &statement);
    // Removes every reading (indexNo, cureNo) from the kept and the working
    // table in one transaction; returns the rows removed from the kept table.
    int deleteReading(DotKind kind, int indexNo, int cureNo);
    // The patient's Spo2Dot or TempDot count of InfoAll_Table.
    void setCount(DotKind kind, int indexNo, int count);
    // Lowest and highest TempVal of TempDot_tmp; none for an empty table.
    std::pair<std::optional<double>, std::optional<double>> temperatureRange();

private:
    db::Database &m_db;
};

// A page's grid over the working table: a lazily fetching query model (a
// long list shows its first screen at once; rows are fetched as the grid or
// the cursor reaches them). EndTi shows with the date format and
// " hh:mm:ss"; temperatures with one decimal.
class DotListModel : public QSqlQueryModel, public db::Attachable
{
public:
    DotListModel(DotKind kind, db::Database &db, QObject *parent = nullptr);
    ~DotListModel() override;

    DotKind kind() const { return m_kind; }
    // Runs the statement; throws db::DbError.
    void open(const QString &statement);
    // Fetches the rows up to and including row (when there are so many).
    void fetchTo(int row);
    // A field of a row (fetching up to it); null outside the rows.
    QVariant field(int row, const QString &name);
    void setTitles(const QStringList &titles);
    void setDateFormat(const QString &formatDate) { m_formatDate = formatDate; }
    const QStringList &fields() const { return m_fields; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void close() override { clear(); }

private:
    DotKind m_kind;
    db::Database &m_db;
    QStringList m_fields;
    QStringList m_titles;
    QString m_formatDate = QStringLiteral("yyyy/MM/dd");
};

// Count, maximum, minimum and mean of the visible points above 0.
struct DotStats {
    int count = 0;
    double sum = 0;
    double maximum = 0;
    double minimum = 0;
    double mean() const { return count > 0 ? sum / count : 0.0; }
};
DotStats dotStatistics(const charts::SampleSeries &series);

using DotLabels = QHash<QString, QString>;
// The statistics labels of the spot-check report: maxima and minima as
// "%4.0f", means as "%5.1f", counts in decimal; empty without readings.
DotLabels spotStatisticsLabels(const DotStats &spo2, const DotStats &pr);
// The temperature report: maximum, minimum and mean as "%6.1f".
DotLabels tempStatisticsLabels(const DotStats &temp);
// QRLab_SysBegin, QRLab_SysEnd and QRLab_SysDuration of a report over the
// readings from begin to end (only when the grid is in time order).
DotLabels dotReportTimes(TDateTime begin, TDateTime end, const QString &formatDate, const QString &lblDays);

} // namespace tl::review
