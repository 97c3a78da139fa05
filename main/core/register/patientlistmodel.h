#pragma once

#include "core/database/patientlist.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <span>

namespace tl::core {

// The register's patient list as a table model. One column table serves the
// grid, the title-click sort and the CSV export, so the three always agree
// on which field a column shows and how.
class PatientListModel : public QAbstractTableModel
{
public:
    // Which unit setting shows a column: both, centimetres and kilograms,
    // or inches and pounds.
    enum class Unit { Any, Metric, Imperial };
    struct Column {
        const char *key;   // the Patient_Table field, also the sort column
        const char *title; // the design title until the language file gives one
        Unit unit;
        QString (*format)(const QVariant &value, const QString &dateFormat);
        bool csvLeadingBlank; // a date is exported as " " and the date, so spreadsheets keep it text
    };
    static std::span<const Column> columns();
    static constexpr int kColumnCount = 12;

    explicit PatientListModel(QObject *parent = nullptr);

    // Every row at once.
    void setRows(db::PatientRows rows);
    // Rows read a batch at a time as the view needs them: each row's Indexno
    // in list order (their number is the list's length), and a reader of
    // `count` rows from `first` that gives one row per position. The first
    // batch is read at once; it covers a screen (a taller one than any
    // yet: 128 rows of the grid are 2,800 pixels and more).
    using RowReader = std::function<db::PatientRows(qsizetype first, qsizetype count)>;
    static constexpr qsizetype kBatch = 128;
    void setRows(QList<int> indexNos, RowReader read);
    // The rows in the list, read or not.
    qsizetype length() const { return m_indexNos.size(); }
    // Reads the rows up to and including `row` (all for -1).
    void fetchThrough(qsizetype row);
    void fetchAll() { fetchThrough(-1); }
    void setDateFormat(const QString &format);
    void setInches(bool inches);

    bool columnShown(int column) const;
    QString columnKey(int column) const;
    // A row as field name to value.
    QVariantMap rowAt(int row) const { return m_rows.map(row); }
    // The row's Indexno, read or not; 0 outside the list.
    int indexNoAt(int row) const;
    // The row holding that Indexno, read or not; -1 when none does.
    int rowOfIndexNo(int indexNo) const;

    // The shown columns and every row of the list as the register's CSV file.
    QByteArray csv();

    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    QString text(int row, int column) const;
    void findFields();

    db::PatientRows m_rows; // the rows read so far, from the first
    QList<int> m_indexNos;  // every row's Indexno
    RowReader m_read;
    // Each column's field in the rows, and Indexno's (-1: not there).
    std::array<int, kColumnCount> m_fieldOf{};
    int m_indexNoField = -1;
    QStringList m_titles;
    QString m_dateFormat = QStringLiteral("yyyy-MM-dd");
    bool m_inches = false;
};

} // namespace tl::core
