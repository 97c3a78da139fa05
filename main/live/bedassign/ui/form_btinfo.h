#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tl::db {
class Database;
}
namespace tl::platform {
class IMessages;
class IScreen;
} // namespace tl::platform
namespace tl::core {
struct AppGlobals;
}
namespace tl::grids {
class CurrentRow;
}

namespace tl::live {

class BedListModel;

// The multi-bed monitor's bed list: the beds of BT_tmp with their devices
// and patients; binds a register patient to a bed, removes it, and sets how
// many bed frames the monitor shows.
class TForm_BtInfo : public QDialog
{
public:
    TForm_BtInfo(core::AppGlobals &g, db::Database &db, platform::IMessages &messages, QWidget *parent = nullptr);
    ~TForm_BtInfo() override;

    // A bed frame's list button: shows the list modally, standing on that
    // bed, with the display box on the monitor's number of frames.
    int showForBed(int bed, int bedsShown);
    // What showForBed sets before it shows the list.
    void standOnBed(int bed, int bedsShown);

    // Set by the monitor: the display box chose another number of frames
    // (the monitor lays its frames out again); the beds' patients changed
    // in the list (the monitor re-reads them into its frames).
    std::function<void(int bedsShown)> displayCountChanged;
    std::function<void()> showBedPatients;
    // Set by the program: the patient register, shown modally.
    std::function<void()> showPatientRegister;

    // The screen the list opens on: it never opens wider than that.
    void setScreen(const platform::IScreen *screen) { m_screen = screen; }

    // A bed frame changed BT_tmp: the next click on a cell refreshes the list.
    void setBedTableChanged() { m_bedTableChanged = true; }
    bool bedTableChanged() const { return m_bedTableChanged; }

    // The register closed while this list is shown, on this patient (below
    // 1: none).
    void patientRegisterClosed(int selPatientIndexNo);

    // Reads the list again on the same row, then has the monitor re-read
    // the beds' patients. Errors reading the list are ignored.
    void RefreshBedGrid();

    QTableView *DBGrid_BT = nullptr;
    QGroupBox *GBox_userInfo = nullptr;
    QLabel *lblBed = nullptr;
    QLabel *lblBedV = nullptr;
    QLabel *lblID = nullptr;
    QLineEdit *edtID = nullptr;
    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;
    QLabel *lblIndexno = nullptr; // hidden: the patient to assign
    QPushButton *SBtn_User = nullptr;
    QPushButton *SBtnSave = nullptr;
    QPushButton *SBtnDel = nullptr;
    QLabel *lblDispay = nullptr;
    QComboBox *cboDisplay = nullptr;
    QPushButton *SBtn_refresh = nullptr;
    QPushButton *SBtn_exit = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SBtnSaveClick();
    void SBtnDelClick();
    void SBtn_UserClick();
    void cboDisplayChange(int index);
    void titleClicked(int column);
    void currentRowChanged();
    void showRow(int row);
    int currentBed() const;
    void applyTexts();
    void widenToColumns();

    core::AppGlobals &m_g;
    db::Database &m_db;
    platform::IMessages &m_messages;
    const platform::IScreen *m_screen = nullptr;
    BedListModel *m_model = nullptr;
    grids::CurrentRow *m_currentRow = nullptr;
    int m_selectedBed = 0;
    int m_bedsShown = 0;
    bool m_bedTableChanged = false;
};

} // namespace tl::live
