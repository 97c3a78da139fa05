#pragma once

#include "live/patientchoice/patientchoice.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;

namespace tl::db {
class Database;
}
namespace tl::platform {
class IMessages;
}

namespace tl::core {
struct AppGlobals;
}
namespace tl::grids {
class CurrentRow;
}

namespace tl::live {

class PatientChoiceModel;

// The patient choice before one wireless device is received live: every
// patient of the register; Receive keeps the chosen one for the live
// windows and opens the display that suits the device in dev.ini.
class TForm_BTPati : public QDialog
{
public:
    TForm_BTPati(core::AppGlobals &g, db::Database &db, QWidget *parent = nullptr);
    ~TForm_BTPati() override;

    // Set by the program: the patient register, and the two displays.
    std::function<void()> showPatientRegister;
    std::function<void()> showLiveWindow;
    std::function<void()> showSimpleDisplay;

    // Reads the patients again; the register calls it when it closes while
    // this window is shown, then locate() moves to its patient.
    void RefreshPatientGrid();
    void locate(int indexNo);
    int currentIndexNo() const;

    QTableView *DBGrid_Pati = nullptr;
    QPushButton *BitBtn_file = nullptr;
    QPushButton *BitBtn_Rec = nullptr;
    QPushButton *BitBtn_quit = nullptr;
    QLabel *lblNoPatient = nullptr; // shown while the register has no patient
    QLabel *lblCaseID = nullptr;    // hidden: the current row's case ID

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BitBtn_RecClick();
    void BitBtn_fileClick();
    void titleClicked(int column);
    void currentRowChanged();
    void applyTexts();
    void showRow(int row);

    core::AppGlobals &m_g;
    PatientChoiceList m_list;
    PatientChoiceModel *m_model = nullptr;
    grids::CurrentRow *m_currentRow = nullptr;
    bool m_cellClicked = false; // the double-click guard
};

} // namespace tl::live
