#pragma once

// The patient chosen before one wireless device is received live, and which
// display receives it.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tl::db {
class Database;
}
namespace tl::core {
struct AppGlobals;
}

namespace tl::live {

// The device the simple wireless display is for; the name is compared
// exactly, letter case and blanks included.
inline const QString kSimpleWirelessDeviceName = QStringLiteral("quenlart wireless");

enum class ReceiveView { LiveWindow, SimpleDisplay };

// What Receive hands to the display.
struct ReceiveChoice {
    int indexNo = 0;
    QString name;
    QString caseId;
    QString btName; // dev.ini [System] DEVICE, empty without the file
    int btComm = 0; // dev.ini [System] COM, 1 when the key is missing
    ReceiveView view = ReceiveView::LiveWindow;
};

// The list of the patient choice: every patient, in the order of the last
// title click (Indexno ascending at first).
class PatientChoiceList
{
public:
    // The grid's columns in their order; SexIdx is never shown, and the
    // unit setting shows either Height and Weight or Height_in and Weight_in.
    static const QStringList &gridColumns();
    static bool columnShown(int column, bool inches);

    explicit PatientChoiceList(db::Database &db) : m_db(db) { }

    // Runs the statement again; the rows keep every column of the statement.
    void refresh();
    // A title click: sorts by that grid column (see db::sortByColumn) and
    // reads the rows again. False for a column that does not sort.
    bool sortByColumn(int column);

    const QString &statement() const { return m_statement; }
    const QList<QVariantMap> &rows() const { return m_rows; }
    // The row holding that Indexno; -1 when none does.
    int rowOfIndexNo(int indexNo) const;

private:
    db::Database &m_db;
    QString m_statement = initialStatement();
    QList<QVariantMap> m_rows;

    static QString initialStatement();
};

// Receive for this patient row: the patient, and the device the connection
// window left in dev.ini (devIniPath), with the display that suits it.
ReceiveChoice chooseReceive(const QVariantMap &patient, const QString &devIniPath);

// The choice into the program's globals: the patient the live windows store
// records under, the device, and an emptied shared record buffer.
void applyReceiveChoice(core::AppGlobals &g, const ReceiveChoice &choice);

} // namespace tl::live
