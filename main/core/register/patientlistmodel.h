#pragma once

#include "core/database/patientlist.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <array>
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

    void setRows(db::PatientRows rows);
    void setDateFormat(const QString &format);
    void setInches(bool inches);

    bool columnShown(int column) const;
    QString columnKey(int column) const;
    // A row as field name to value.
    QVariantMap rowAt(int row) const { return m_rows.map(row); }
    // The row's Indexno; 0 outside the list.
    int indexNoAt(int row) const;
    // The row holding that Indexno; -1 when none does.
    int rowOfIndexNo(int indexNo) const;

    // The shown columns and rows as the register's CSV file.
    QByteArray csv() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    QString text(int row, int column) const;

    db::PatientRows m_rows;
    // Each column's field in the rows, and Indexno's (-1: not there).
    std::array<int, kColumnCount> m_fieldOf{};
    int m_indexNoField = -1;
    QStringList m_titles;
    QString m_dateFormat = QStringLiteral("yyyy-MM-dd");
    bool m_inches = false;
};

} // namespace tl::core
