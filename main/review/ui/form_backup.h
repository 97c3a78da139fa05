#pragma once

#include "review/maintenance/maintenancetexts.h"
#include "review/ui/maintenancedialog.h"

#include <functional>

namespace tl::review {

// `Form_backup`: the patient's continuous SpO2 records; writes the checked
// ones into one backup file, deletes records with their files, and starts
// the restore or the record import of the review window.
class TForm_backup : public MaintenanceDialog
{
    Q_OBJECT
public:
    TForm_backup(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, platform::IFileDialogs &dialogs,
                 QWidget *parent = nullptr);

    struct Patient {
        int indexNo = 0;
        QString caseId;
    };
    // Rows: CureNo, Start, Finish, mode, interval, device ID.
    void fill(const Patient &patient, const std::vector<QStringList> &rows);

    // The review's record list after a delete (recount, re-query, the
    // record under the cursor loaded).
    std::function<void()> recordsDeleted;
    // The review's restore (asks for a backup, shows Form_Restore).
    std::function<void()> restoreRequested;
    // The review's import; true when it added a record.
    std::function<bool()> importRequested;

    void SBtn_BackupClick();
    void SBtn_DeleteClick();
    void N_DelClick();
    void SBtn_RestoreClick();
    void SBtn_ImportClick();

protected:
    void FormShow() override;

private:
    void DeleteSpo2Records(const std::vector<int> &rows);

    Patient m_patient;
    maintenance::BackupTexts m_texts;
    QPushButton *SBtn_Backup = nullptr, *SBtn_Restore = nullptr, *SBtn_Import = nullptr, *SBtn_Delete = nullptr,
                *SBtn_Quit = nullptr;
    QAction *N_Del = nullptr;
};

} // namespace tl::review
