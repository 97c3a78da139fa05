#pragma once

// The download window's patient grid: the patients to store records for,
// sorted by a click on a column title, with the chosen one kept across a
// new query. Every column name comes from our own list.

#include <QString>
#include <QTableView>

class QSqlDatabase;
class QSqlQueryModel;

namespace tl::downloadui {

class DownloadPatientGrid : public QTableView
{
public:
    explicit DownloadPatientGrid(QWidget *parent);

    // Runs the query again, in the order of the last title click; the
    // birthday in `dateFormat`, heights and weights in inches and pounds
    // when `inches`. The first row is chosen.
    void open(const QSqlDatabase &connection, const QString &dateFormat, bool inches);
    // Sorts by `column` (a title click); the chosen patient stays chosen.
    void sortBy(int column, const QSqlDatabase &connection, const QString &dateFormat, bool inches);
    // The chosen patient's IndexNo (0: no patient) and name.
    int currentPatient(QString *name = nullptr) const;
    int patientCount() const;
    void choose(int row);
    // Chooses the patient with this IndexNo when the grid lists it.
    void chooseIndexNo(int indexNo);
    // The title of the name column, for the completion box.
    QString nameTitle() const;

private:
    QSqlQueryModel *m_patients = nullptr;
    int m_order; // the column the grid is sorted by
};

} // namespace tl::downloadui
