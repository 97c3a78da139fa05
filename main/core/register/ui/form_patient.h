#pragma once

#include "core/register/patientlistmodel.h"
#include "core/register/patientregister.h"

#include <QDialog>

#include <functional>

namespace tl::core {
struct AppGlobals;
}
namespace tl::grids {
class CurrentRow;
}

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;
class QLayout;
class QStandardItemModel;
class QTableView;

namespace tl::platform {
class IFileDialogs;
class IMessages;
} // namespace tl::platform

namespace tl::core {

class TypedDateEdit;

// The patient register: list and search, the edit panel, the record counts
// of the current patient, CSV export, and the picker mode in which a double
// click on a row closes the window with that patient chosen.
class TForm_Patient : public QDialog
{
public:
    TForm_Patient(AppGlobals &g, TDM &dm, platform::IMessages &messages, platform::IFileDialogs &dialogs,
                  QWidget *parent = nullptr);

    // The grid's hint: on while the register serves as a picker.
    void setPickerHint(bool on) { m_picker = on; }
    // Run when the register closes with the IndexNo of its current patient
    // (0 when the list is empty); the other windows' lists follow it.
    void setOnClosed(std::function<void(int)> f) { m_onClosed = std::move(f); }
    // Set by the download and the multi-bed monitor windows: true while one
    // of them is open, so deleting the last patient keeps the working tables.
    void setWorkingTablesInUse(std::function<bool()> inUse) { m_register.setWorkingTablesInUse(std::move(inUse)); }
    void setLiveHooks(PatientRegister::LiveHooks hooks) { m_register.setLiveHooks(std::move(hooks)); }

    PatientListModel *patientList() const { return m_pati; }
    // Whether the edit panel differs from what it showed last (the current
    // row, or the empty panel of a new patient).
    bool hasUnsavedEdits() const;

    void FormShow();
    void SBtnSearchClick();
    void SBtnListClick();
    void SBtnAddClick();
    void SBtnOkClick();
    // Checks and stores the edit panel; askFirst asks the two save questions.
    void savePanel(bool askFirst);
    void SBtnDelClick();
    void SBtnExportClick();
    void titleClick(int column);
    int currentIndexNo() const;

    QTableView *DBGrid_pati = nullptr;
    QTableView *DBGrid_InfoAll = nullptr;
    QComboBox *CBox_qry = nullptr;
    QLineEdit *Edit_value = nullptr;
    QLabel *lblPatiCntV = nullptr;
    QLineEdit *edtID = nullptr;
    QLineEdit *edtName = nullptr;
    QComboBox *cboSex = nullptr;
    TypedDateEdit *dtpBirth = nullptr;
    QLineEdit *edtHeight = nullptr;
    QLineEdit *edtWeight = nullptr;
    QLineEdit *edtTel = nullptr;
    QLineEdit *edtAddress = nullptr;
    QPlainTextEdit *meErethism = nullptr;
    QPlainTextEdit *meDiag = nullptr;
    QLabel *lblBMI = nullptr;
    QLabel *lblIn = nullptr;
    QLabel *lblLb = nullptr;
    QPushButton *SBtnAdd = nullptr;
    QPushButton *SBtnOk = nullptr;
    bool PatientRegisterChanged = false;

    // Every way of closing (Close, Esc, the title bar, a double click in
    // picker mode) ends here, so the chosen patient is always handed on and
    // typing in the edit panel is saved, discarded or kept as the user says.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildGrid();
    QGroupBox *buildSearchPanel();
    QGroupBox *buildEditPanel();
    QLayout *buildButtons();
    QLayout *buildRecordPanel();
    void resetPatientForm();
    void runList(PatientRegister::SearchField field, const QString &text);
    void fitColumns();
    QStringList panelValues() const;
    void prepareNewPatient();
    void currentRowChanged();
    void clearPanel();
    void selectIndexNo(int indexNo);
    void showRow(int row);
    void showSortArrow();
    void guard(const std::function<void()> &handler);

    AppGlobals &m_g;
    TDM &m_dm;
    PatientRegister m_register;
    platform::IMessages &m_messages;
    platform::IFileDialogs &m_dialogs;
    PatientListModel *m_pati = nullptr;
    grids::CurrentRow *m_currentRow = nullptr;
    QStandardItemModel *m_infoAll = nullptr;
    PatientRegister::SearchField m_field = PatientRegister::SearchField::Name;
    QString m_text;
    PatientSortOrder m_order;
    QStringList m_shownValues; // the panel as last filled, for hasUnsavedEdits
    int m_newIndexNo = 0;      // the IndexNo shown while a new patient is prepared
    bool m_picker = false;
    std::function<void(int)> m_onClosed;
};

} // namespace tl::core
