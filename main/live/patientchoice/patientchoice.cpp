/*
 * Reads the patient table into maps from field name to value, and turns one such row plus the
 * device entry of dev.ini into the values a live receive starts from. The list keeps its SQL
 * statement as state: a title click replaces it and refresh() runs whatever it holds, so a later
 * re-read keeps the sort. chooseReceive only gathers values; applyReceiveChoice is the step that
 * changes the globals and the shared record.
 */
#include "live/patientchoice/patientchoice.h"

#include "core/database/database.h"
#include "core/database/gridsort.h"
#include "core/settings/globals.h"
#include "storage/records/spo2record.h"

#include <tl/workerfiles.h>

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tl::live {

const QStringList &PatientChoiceList::gridColumns()
{
    static const QStringList columns{
        QStringLiteral("CaseID"),    QStringLiteral("Name"),     QStringLiteral("SexIdx"),
        QStringLiteral("SexName"),   QStringLiteral("Birthday"), QStringLiteral("Height"),
        QStringLiteral("Height_in"), QStringLiteral("Weight"),   QStringLiteral("Weight_in")};
    return columns;
}

bool PatientChoiceList::columnShown(int column, bool inches)
{
    // The cases are positions in gridColumns(): 2 is SexIdx, 5 and 7 are Height and Weight, 6 and
    // 8 their _in twins. With inches true, 5 gives false and 6 gives true; -1 and 9 give false.
    switch (column) {
    case 2:
        return false;
    case 5:
    case 7:
        return !inches;
    case 6:
    case 8:
        return inches;
    default:
        return column >= 0 && column < gridColumns().size();
    }
}

QString PatientChoiceList::initialStatement()
{
    return QStringLiteral("select Indexno,CaseID,Name,SexIdx,SexName,Birthday,Telephone,Address,Height,Weight, "
                          "Height_in,Weight_in from patient_table order By Indexno ASC");
}

void PatientChoiceList::refresh()
{
    m_rows.clear();
    QSqlQuery q = m_db.run(m_statement);
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap row;
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i), r.value(i));
        m_rows.append(row);
    }
}

bool PatientChoiceList::sortByColumn(int column)
{
    if (column < 0 || column >= gridColumns().size())
        return false;
    // The statement is replaced only after a successful sort, so a refused column leaves both
    // order and rows as they were.
    const auto sorted = db::sortByColumn(m_statement, gridColumns().at(column), gridColumns());
    if (!sorted)
        return false;
    m_statement = sorted->statement;
    refresh();
    return true;
}

int PatientChoiceList::rowOfIndexNo(int indexNo) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].value(QStringLiteral("Indexno")).toInt() == indexNo)
            return i;
    return -1;
}

ReceiveChoice chooseReceive(const QVariantMap &patient, const QString &devIniPath)
{
    ReceiveChoice c;
    c.indexNo = patient.value(QStringLiteral("Indexno")).toInt();
    c.name = patient.value(QStringLiteral("Name")).toString();
    c.caseId = patient.value(QStringLiteral("CaseID")).toString();
    if (QFileInfo::exists(devIniPath)) {
        const workerfiles::DeviceEntry device = workerfiles::readDevice(devIniPath, 1);
        c.btName = device.device;
        c.btComm = device.com;
    }
    c.view = c.btName == kSimpleWirelessDeviceName ? ReceiveView::SimpleDisplay : ReceiveView::LiveWindow;
    return c;
}

void applyReceiveChoice(core::AppGlobals &g, const ReceiveChoice &choice)
{
    g.RxPatientIndexNo = choice.indexNo;
    g.RxPatientName = choice.name;
    g.RxPatientCaseID = choice.caseId;
    g.LiveSampleCount = 0;
    // Replaces the whole record, so no field keeps a value from an earlier reception.
    records::CurrentRecord = records::TSpO2RecordFile{};
    g.BTName = choice.btName;
    g.BTComm = choice.btComm;
}

} // namespace tl::live
