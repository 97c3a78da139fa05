/*
 * Reads the stored sleep events with SQL, keeps the raw values in memory and turns them into text
 * only when a cell is asked for. kColumns ties the parts together: its index is the position of a
 * value in a row, of a title and of a grid column. open() and sortByColumn() both go through
 * load(), so sorting is a new query and not a reordering in memory. The CSV export walks the same
 * rows in their current order and then writes them through a file that replaces the target on
 * commit.
 */
#include "review/snuevent/snueventlist.h"

#include "core/database/schema.h"
#include "core/routines/textnumbers.h"
#include "tl/dateformat.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QFileInfo>
#include <tl/storedfile.h>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tl::snuevent {

namespace {

using K = ColumnKind;
// The order here is the order of the grid and of the export. An entry added or removed needs
// kSnuEventColumnCount changed with it: a list that is too short still compiles and leaves null
// field names at the end.
constexpr SnuEventColumn kColumns[kSnuEventColumnCount] = {
    {"ItemNo", K::Plain, 40},  {"EventNo", K::Plain, 40}, {"StartTi", K::DateTime, 114}, {"EndTi", K::DateTime, 114},
    {"Duration", K::Time, 64}, {"EType", K::Plain, 50},   {"MinSpO2", K::Plain, 90},     {"MaxPr", K::Plain, 90},
    {"MinPr", K::Plain, 90},   {"MaxDur", K::Plain, 110}, {"Body2", K::Plain, 70},
};
// Must stay the index of "StartTi" in kColumns, since startAt reads the value by position.
constexpr int kStartTi = 2;

QString plainText(const QVariant &v)
{
    if (v.isNull())
        return {};
    // Fifteen significant digits hide binary rounding and drop trailing zeros: 91.0 becomes "91",
    // and 0.1 + 0.2 becomes "0.3".
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

std::span<const SnuEventColumn> snuEventColumns() { return kColumns; }

int snuEventColumnOf(const QString &field)
{
    for (int c = 0; c < kSnuEventColumnCount; ++c) {
        if (field.compare(QLatin1String(kColumns[c].field), Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

QString snuEventListStatement()
{
    return QStringLiteral("select * from ") + db::table::SnuEvent + QStringLiteral(" order by ItemNo");
}

QString snuEventSortStatement(const QString &statement, const QString &field, review::SortState &state)
{
    const int column = snuEventColumnOf(field);
    // An unknown field leaves before `state` is touched, so it does not count as a click.
    if (column < 0)
        return {};
    // The field name comes from kColumns and not from the caller: "etype" is only used to find the
    // entry "EType". The whole statement is upper-cased, which suits it because it holds nothing
    // but keywords and names.
    return review::sortStatement(statement.toUpper(), QLatin1String(kColumns[column].field), state);
}

QList<QVariantList> SnuEventRepository::rows(const QString &statement)
{
    QSqlQuery q = m_db.run(statement);
    const QSqlRecord record = q.record();
    // Positions are looked up once, by name, because "select *" returns the fields in the table's
    // own order. A field the result does not have gets -1 and yields a null value in each row,
    // which shows as an empty cell.
    int at[kSnuEventColumnCount];
    for (int c = 0; c < kSnuEventColumnCount; ++c)
        at[c] = record.indexOf(QLatin1String(kColumns[c].field));
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(kSnuEventColumnCount);
        for (int c = 0; c < kSnuEventColumnCount; ++c)
            row.append(at[c] < 0 ? QVariant() : q.value(at[c]));
        rows.append(std::move(row));
    }
    return rows;
}

SnuEventListModel::SnuEventListModel(db::Database &db, QObject *parent) : QAbstractTableModel(parent), m_repository(db)
{
    // The field names serve as titles until setTitles brings better ones.
    for (const SnuEventColumn &c : kColumns)
        m_titles << QLatin1String(c.field);
}

void SnuEventListModel::load(const QString &statement)
{
    // The query runs before the reset begins. If it throws, the old rows and statement stay and
    // the views never see a half-finished reset.
    QList<QVariantList> rows = m_repository.rows(statement);
    beginResetModel();
    m_rows = std::move(rows);
    m_statement = statement;
    m_open = true;
    endResetModel();
}

void SnuEventListModel::open()
{
    // Forgets the last click, so the first title click after opening sorts ascending whatever was
    // sorted before.
    m_sort = {};
    load(snuEventListStatement());
}

void SnuEventListModel::close()
{
    beginResetModel();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

void SnuEventListModel::sortByColumn(int column)
{
    if (!m_open || column < 0 || column >= kSnuEventColumnCount)
        return;
    // Works on a copy of the sort state because load() may throw. After a failed descending query,
    // for example, the next click on that title tries descending again. The statement comes from
    // the previous click, whose Order By is cut off before the new one is added.
    review::SortState next = m_sort;
    const QString statement = snuEventSortStatement(m_statement, QLatin1String(kColumns[column].field), next);
    if (statement.isEmpty())
        return;
    load(statement);
    m_sort = next; // only a statement that ran counts as the last click
}

void SnuEventListModel::setDateFormat(const QString &FormatDate)
{
    m_formatDate = FormatDate;
    // The rows hold raw numbers, so a new format needs no query, only a repaint. Without rows
    // there is no valid index to announce.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, kSnuEventColumnCount - 1));
}

void SnuEventListModel::setTitles(const QStringList &titles)
{
    // Titles missing at the end of the list or empty in it keep their present text, so a partial
    // translation never blanks a heading.
    for (int c = 0; c < kSnuEventColumnCount && c < titles.size(); ++c) {
        if (!titles[c].isEmpty())
            m_titles[c] = titles[c];
    }
    emit headerDataChanged(Qt::Horizontal, 0, kSnuEventColumnCount - 1);
}

MsTime SnuEventListModel::startAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return 0;
    // Taken from the raw value, so the date format has no influence. A null start counts as 0.0
    // before the conversion.
    return toMs(m_rows[row][kStartTi].toDouble());
}

QString SnuEventListModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= kSnuEventColumnCount)
        return {};
    const QVariant &v = m_rows[row][column];
    // Has to come before the switch: a null converts to 0.0 and would otherwise show as a real
    // date or as 00:00:00.
    if (v.isNull())
        return {};
    switch (kColumns[column].kind) {
    case K::DateTime:
        return formatDateTime(m_formatDate + QStringLiteral(" hh:mm:ss"), v.toDouble());
    case K::Time:
        return formatDateTime(QStringLiteral("hh:mm:ss"), v.toDouble());
    case K::Plain:
        break;
    }
    return plainText(v);
}

QString SnuEventListModel::exportText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= kSnuEventColumnCount)
        return {};
    if (kColumns[column].kind == K::Plain)
        return text(row, column);
    // Here the grid and the export differ. An event without duration reads "00:00:00" in the grid
    // but leaves the field empty in the file; a null also converts to 0 and ends the same way.
    return m_rows[row][column].toDouble() > 0 ? QLatin1Char(' ') + text(row, column) : QString();
}

QByteArray SnuEventListModel::csv() const
{
    QString out = QStringLiteral("# ");
    for (const QString &title : m_titles)
        out += title + QLatin1Char(',');
    // The header goes out with two line ends: a blank line follows it.
    out += QStringLiteral("\r\n\r\n");
    for (int r = 0; r < m_rows.size(); ++r) {
        // The last value gets its comma too, so each line ends in "," before the line break.
        for (int c = 0; c < kSnuEventColumnCount; ++c)
            out += exportText(r, c) + QLatin1Char(',');
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

int SnuEventListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int SnuEventListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kSnuEventColumnCount;
}

QVariant SnuEventListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The tooltip repeats the cell, so a text cut off by a narrow column can still be read.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return text(index.row(), index.column());
    return {};
}

QVariant SnuEventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kSnuEventColumnCount || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_titles[section];
}

bool exportSnuEvents(const SnuEventListModel &model, const SnuEventExportTexts &texts, platform::IFileDialogs &dialogs,
                     platform::IMessages &messages, QString &lastName)
{
    if (!model.isOpen() || model.rowCount() == 0)
        return false;
    platform::IFileDialogs::Request request;
    request.fileName = lastName;
    request.filter = platform::fileFilterFromClassic(QStringLiteral("*.csv"));
    const QString chosen = dialogs.saveFile(request);
    if (chosen.isEmpty())
        return false;
    const QString name = core::StripTrailing(QStringLiteral(".csv"), chosen);
    // Remembered before the question about replacing, so the name is proposed again even after the
    // user answers No.
    lastName = name;
    const QString target = name + QStringLiteral(".csv");
    // Asks about the name really written. A user who types "ev" has not been asked by the dialog
    // about "ev.csv".
    if (QFileInfo::exists(target)
        && messages.show(name + QStringLiteral(".csv ") + texts.fExistRep, texts.sysInfo,
                         platform::IMessages::Icon::Question, platform::IMessages::Buttons::YesNo)
               != platform::IMessages::Answer::Yes)
        return false;
    tl::StoredFile out(target);
    const QByteArray text = model.csv();
    // The steps run from left to right and stop at the first failure: a short write counts as one,
    // and commit is reached only with the whole text written. Until then an existing target keeps
    // its content.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        // Copied before the write is cancelled, so the details shown belong to the step that
        // failed.
        const QString error = out.errorString();
        out.cancelWriting();
        messages.showWithDetails(texts.writeFail + QLatin1Char(' ') + target, texts.sysWarn,
                                 platform::IMessages::Icon::Warning, error);
        return false;
    }
    return true;
}

// With heights 800 and 600 the top is 180; with 610 and 600 the result would be -10 and becomes 0.
int snuEventWindowTop(int mainWindowHeight, int ownHeight) { return qMax(0, mainWindowHeight - ownHeight - 20); }

} // namespace tl::snuevent
