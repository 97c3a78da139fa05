#pragma once

// The bed list of the multi-bed monitor without its window: the beds of
// BT_tmp as a grid model, binding a register patient to a bed, removing it,
// and the number of bed frames the monitor shows.

#include "core/database/bedpatients.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::live {

// The beds of BT_tmp in the order of the last title click (BedN ascending
// at first). Columns and titles follow BedPatientRepository::gridColumns().
class BedListModel final : public QAbstractTableModel
{
public:
    explicit BedListModel(db::Database &db, QObject *parent = nullptr);

    // Reads the rows again with the current statement.
    void refresh();
    // Back to the order before any title click (read at the next refresh).
    void resetOrder();
    // A title click: sorts by that column (a second click on it turns the
    // order) and reads the rows again. False for a column that does not sort.
    bool sortByColumn(int column);
    const QString &statement() const { return m_statement; }

    const QList<db::BedListRow> &beds() const { return m_rows; }
    // The first row of the bed; -1 when the bed has none.
    int rowOfBed(int bed) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;

private:
    db::Database &m_db;
    QString m_statement;
    QList<db::BedListRow> m_rows;
    QStringList m_titles;
};

// What a save of the dialog did.
struct AssignOutcome {
    enum class Kind {
        Nothing, // no bed, or no patient chosen: nothing stored, nothing said
        Refused, // the patient is on another bed with a connected device
        Stored,
    };
    Kind kind = Kind::Nothing;
    int otherBed = 0; // Refused: the bed holding the patient
    int rows = 0;     // Stored: how many rows of the bed took the patient
};

// Save: the bed of the current row (0 without rows) takes the patient whose
// number the dialog holds as text (not a number counts as 0), with the
// dialog's CaseID and name. A patient on another bed whose device is not
// connected is taken as well: both beds then hold the patient.
AssignOutcome assignPatient(db::Database &db, int bed, const QString &indexNoText, const QString &caseId,
                            const QString &name);

// Remove: every row of the bed loses its patient; returns how many did.
int removePatient(db::Database &db, int bed);

// The message after a save, empty when none is shown:
// Refused: userInUsed + " ( " + bed caption + " " + other bed + " ) !";
// Stored: userSelOk, with " (n)" when n rows took the patient (n > 1).
QString assignMessage(const AssignOutcome &outcome, const QString &userInUsed, const QString &userSelOk,
                      const QString &bedCaption);

// The bed frame counts the display box offers, in its order.
const QStringList &displayCountItems();
// The count of a display box text; nothing for text other than its items.
std::optional<int> displayCountOf(const QString &text);

// What the dialog shows of the patient the register closed on: with a
// number below 1 (or a patient the register no longer holds) no CaseID and
// no name; the hidden number is the register's number.
struct ChosenPatient {
    QString caseId;
    QString name;
    QString indexNoText;
};
ChosenPatient chosenPatient(db::Database &db, int selPatientIndexNo);

} // namespace tl::live
