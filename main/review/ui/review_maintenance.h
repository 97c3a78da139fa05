#pragma once

#include "review/backup/recordlists.h"
#include "review/ui/form_batall.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core
namespace tl::platform {
class IMessages;
class IFileDialogs;
} // namespace tl::platform

namespace tl::review {

class TForm_backup;
class TForm_Restore;

// The review's patient as the maintenance windows need it.
struct MaintenancePatient {
    int indexNo = 0; // 0: no patient
    QString caseId;
    QString name;
    QString caseIdTitle; // titles of the patient grid's CaseID and Name columns
    QString nameTitle;
};

// The three record-maintenance windows of the review window and the review
// handlers that fill and show them. The review window wires the hooks; the
// spot-check, temperature and sleep pages call openBatAll with their list.
class ReviewMaintenance
{
public:
    ReviewMaintenance(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages,
                      platform::IFileDialogs &dialogs, QWidget *parent);
    ~ReviewMaintenance();

    // What the review window tells and does.
    std::function<MaintenancePatient()> patient;
    std::function<std::vector<backup::Spo2RecordRow>()> spo2Rows; // Qry_Spo2's rows
    std::function<QString()> spo2PageCaption;
    // After records were restored or imported: the count row refreshed when
    // on the patient page, the record page shown and reloaded, the record
    // selected and loaded.
    std::function<void(int cureNo)> spo2RecordsAdded;
    // After a delete in Form_backup: recount and re-query without reload.
    std::function<void()> spo2RecordsDeleted;

    // SBtn_Spo2DMClick: the patient's records in Form_backup, shown modally.
    void SBtn_Spo2DMClick();
    // SBtn_RestoreSpo2Click: a chosen SpO2 backup listed in Form_Restore.
    void SBtn_RestoreSpo2Click();
    // The review window's record import (SBtn_importSpo2Click); true when a
    // record was added.
    std::function<bool()> importRecord;
    // The batch window for a page's list (SBtn_SnoreDM, sbtn_Spo2DotDM,
    // SBtn_TempDM).
    void openBatAll(BatchPage page);

    TForm_backup &backupWindow() { return *m_backup; }
    TForm_Restore &restoreWindow() { return *m_restore; }
    TForm_BatAll &batAllWindow() { return *m_batAll; }

private:
    backup::ListTexts listTexts() const;

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    platform::IFileDialogs &m_dialogs;
    std::unique_ptr<TForm_Restore> m_restore;
    std::unique_ptr<TForm_backup> m_backup;
    std::unique_ptr<TForm_BatAll> m_batAll;
};

} // namespace tl::review
