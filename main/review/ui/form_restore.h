#pragma once

#include "review/maintenance/maintenancetexts.h"
#include "review/maintenance/restore.h"
#include "review/ui/maintenancedialog.h"

#include <functional>

namespace tl::review {

// `Form_Restore`: lists what a backup holds (the records of an SpO2 backup,
// or the recordings split out of a sleep backup) and restores the checked
// entries into the review's patient.
class TForm_Restore : public MaintenanceDialog
{
    Q_OBJECT
public:
    TForm_Restore(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, platform::IFileDialogs &dialogs,
                  QWidget *parent = nullptr);

    // The SpO2 backup's list (list number, start, finish, mode, interval).
    void fillSpo2(const QString &backupPath, const maintenance::RestorePatient &patient, const QString &pageCaption,
                  const std::vector<QStringList> &rows);
    // The split sleep recordings (list number, StartTi, EndTi, kind,
    // seconds, split file name).
    void fillSleep(int indexNo, const QString &pageCaption, const std::vector<QStringList> &rows);

    // Set by a restore that added rows; the window below closes then.
    bool recordsAdded() const { return m_recordsAdded; }
    const maintenance::RestoreOutcome &lastOutcome() const { return m_outcome; }

    // The review reloads its list and shows the last record restored.
    std::function<void(int lastCureNo)> spo2Restored;
    std::function<void(int lastCureNo)> sleepRestored;

    void SBtn_RestoreClick();

protected:
    void FormShow() override;

private:
    void fill(maintenance::ReviewPage page, const QString &pageCaption, const std::vector<QStringList> &rows);

    maintenance::ReviewPage m_page = maintenance::ReviewPage::Other;
    QString m_pageCaption;
    QString m_backupPath;
    maintenance::RestorePatient m_patient;
    bool m_recordsAdded = false;
    maintenance::RestoreOutcome m_outcome;
    maintenance::RestoreTexts m_texts;
    QPushButton *SBtn_Restore = nullptr, *SBtn_Quit = nullptr;
};

} // namespace tl::review
