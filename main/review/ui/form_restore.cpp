/*
 * Lists the entries of a backup with check boxes and restores the checked ones into one patient.
 * fillSpo2 and fillSleep store the patient and the source, then share fill, which builds the list;
 * the stored page kind later picks the restore routine. A restore that added rows updates the
 * patient's record count and calls the hook of the page concerned. Its result stays in m_outcome
 * until the window is next shown.
 */
#include "review/ui/form_restore.h"

#include "core/database/tdm.h"
#include "core/routines/recordcounts.h"
#include "core/settings/globals.h"
#include "review/backup/recordlists.h"
#include "tl/platform/messages.h"

#include <QCheckBox>
#include <QPushButton>

namespace tl::review {

using maintenance::ReviewPage;

TForm_Restore::TForm_Restore(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages,
                             platform::IFileDialogs &dialogs, QWidget *parent)
    : MaintenanceDialog(g, dm, messages, dialogs, "Form_Restore", "StatusBar1", parent)
{
    SBtn_Restore = addButton("SBtn_Restore");
    SBtn_Quit = addButton("SBtn_Quit");
    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    connect(SBtn_Restore, &QPushButton::clicked, this, platform::guarded(m, c, [this] { SBtn_RestoreClick(); }));
    connect(SBtn_Quit, &QPushButton::clicked, this, [this] { close(); });
}

void TForm_Restore::fill(ReviewPage page, const QString &pageCaption, const std::vector<QStringList> &rows)
{
    m_page = page;
    m_pageCaption = pageCaption;
    maintenance::LoadRestoreTexts(m_g, m_page, m_pageCaption, m_texts);
    QStringList captions;
    for (size_t i = 1; i < m_texts.columns.size(); ++i)
        captions << m_texts.columns[i];
    // The split file name travels in a last column of width 0.
    captions << QString();
    // Column 0 takes columns[0]; the cells of a row start at column 1, so the six widths belong to
    // columns 1 to 6. Cell 0 is thus the list number and cell 5 the file name in column 6.
    ListV_Rec->setColumns(m_texts.columns[0], captions, {60, 170, 170, 110, 90, 0});
    ListV_Rec->setRows(rows);
    m_status->setPanel(1, backup::totalText(m_g.texts.lblTotal, int(rows.size())));
}

void TForm_Restore::fillSpo2(const QString &backupPath, const maintenance::RestorePatient &patient,
                             const QString &pageCaption, const std::vector<QStringList> &rows)
{
    m_backupPath = backupPath;
    m_patient = patient;
    fill(ReviewPage::Spo2Records, pageCaption, rows);
}

void TForm_Restore::fillSleep(int indexNo, const QString &pageCaption, const std::vector<QStringList> &rows)
{
    // The sleep path needs only the patient's number; m_backupPath keeps its old value and is not
    // read there.
    m_patient = {indexNo, QString()};
    fill(ReviewPage::Sleep, pageCaption, rows);
}

void TForm_Restore::FormShow()
{
    maintenance::LoadRestoreTexts(m_g, m_page, m_pageCaption, m_texts);
    setCommonTexts(m_texts.caption, m_texts.chkSelectAll, m_texts.nSelect, m_texts.nUnselect, m_texts.listvHint);
    for (int i = 0; i < 6; ++i)
        ListV_Rec->headerItem()->setText(i, m_texts.columns[size_t(i)]);
    ListV_Rec->setColumnWidth(6, 0);
    setButtonTexts({{SBtn_Restore, m_texts.restore}, {SBtn_Quit, m_texts.quit}});
    // Cleared at each showing, so a caller asking after the window has closed sees the result of
    // that showing alone.
    m_recordsAdded = false;
    m_outcome = {};
}

void TForm_Restore::SBtn_RestoreClick()
{
    if (m_patient.indexNo <= 0 || (m_page != ReviewPage::Spo2Records && m_page != ReviewPage::Sleep))
        return;
    const std::vector<int> checked = ListV_Rec->checkedRows();
    if (checked.empty()) {
        m_messages.information(m_g.texts.selRecWarn, m_g.texts.sysInfo);
        return;
    }
    const bool spo2 = m_page == ReviewPage::Spo2Records;
    {
        // The busy state is limited to this block and so ends before a message box about the
        // result opens.
        BusyScope busy(ListV_Rec, {SBtn_Restore, SBtn_Quit, chkSelectAll});
        if (spo2) {
            // An SpO2 record is named to the restore by its list number, a split sleep recording
            // by the file name in the hidden column.
            std::vector<int> numbers;
            for (int r : checked)
                numbers.push_back(ListV_Rec->subItem(r, 0).toInt());
            m_outcome =
                maintenance::RestoreSpo2Records(m_dm.absDB_main, m_g.paths.dataDir, m_patient, m_backupPath, numbers);
        } else {
            QStringList names;
            for (int r : checked)
                names << ListV_Rec->subItem(r, 5);
            m_outcome = maintenance::RestoreSnoreRecords(m_dm.absDB_main, m_g.paths.dataDir, m_patient.indexNo,
                                                         maintenance::splitFolder(m_g.paths.appDir), names);
        }
    }
    // A file error does not end the method: whatever was restored still updates the count and
    // reaches the hook, and the result text follows.
    if (m_outcome.fileErr)
        m_messages.warning(m_outcome.writeErr ? m_g.texts.writeFail : m_g.texts.fileErr, m_g.texts.sysWarn);
    if (m_outcome.restored > 0) {
        // The count is updated before the hook runs, so a reload started there finds the new
        // number.
        core::UpdatePatientRecordCount(m_dm, m_patient.indexNo,
                                       spo2 ? QStringLiteral("Spo2List") : QStringLiteral("SnoreList"));
        m_recordsAdded = true;
        const auto &hook = spo2 ? spo2Restored : sleepRestored;
        if (hook)
            hook(m_outcome.lastCureNo);
    }
    m_messages.information(
        maintenance::restoreResultText(m_outcome, {m_g.texts.dataExist0, m_g.texts.dataAdded, m_texts.recSkipped}),
        m_g.texts.sysInfo);
}

} // namespace tl::review

#include "moc_form_restore.cpp"
