#pragma once

// Form_download: what a device holds, a patient to store it for, and the
// save. A thin window over the download engine's events (link mode) or the
// data-file readers (file mode), the tick rules of DownloadSelection and
// the saving code.

#include "device/datafiles/datafiles.h"
#include "device/download/downloadobserver.h"
#include "device/download/recordslots.h"
#include "device/downloadmodes/filemode.h"
#include "device/downloadmodes/linkmode.h"
#include "device/downloadlists/downloadselection.h"
#include "device/save/savedownloads.h"
#include "device/select/volumematch.h"

#include <QDateTime>
#include <QDialog>
#include <QSet>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSqlQueryModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QDateEdit;
class QTimeEdit;
class QWidget;

namespace tl::platform {
class IByteStream;
class IMessages;
class IScheduler;
class ITimer;
} // namespace tl::platform

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core

namespace tl::download {
class DownloadEngine;
}

namespace tl::kv71 {
class Kv71ImportEngine;
}

namespace tl::downloadui {

class TForm_download : public QDialog, public download::DownloadObserver
{
public:
    TForm_download(core::AppGlobals &g, core::TDM &dm, platform::IScheduler &scheduler, platform::IMessages &messages,
                   QWidget *parent = nullptr);
    ~TForm_download() override;

    // The link: the engine that lists and reads the device's records, and
    // the HID bridge it may run over (closed with the window).
    void setLink(download::DownloadEngine *engine, platform::IByteStream *bridge);
    // The run to show next: file mode with the volume's data file, or link
    // mode (the engine has found the device and lists its records).
    void prepare(const select::SelectOutcome &outcome);
    // The sleep-screener import that a KV-71.DAT run drives.
    void setKv71Import(kv71::Kv71ImportEngine *engine);

    // BitBtn_file: the patient register, shown modally.
    std::function<void()> showPatientRegister;

    // Handlers.
    void FormShow();
    void FormClose();
    void StopDownload();
    void Btn_ArrowClick();
    void BitBtn_quitClick();
    void BitBtn_fileClick();
    void BitBtn_timeClick();
    void BitBtn_deldevClick();
    void SBtn_TimeOkClick();
    void SBtn_TimeCancelClick();
    void Timer_CopyTimer();
    void SBtn_respStopClick();
    void SBtn_respStartClick();
    void chkTypeClick(int type);
    void chkRecAllClick();
    void chkIdAllClick();

    // Controls.
    QPushButton *BitBtn_time = nullptr;
    QPushButton *BitBtn_deldev = nullptr;
    QPushButton *BitBtn_file = nullptr;
    QPushButton *BitBtn_quit = nullptr;
    QPushButton *Btn_Arrow = nullptr;
    QGroupBox *GBox_explain = nullptr;
    QLabel *Lab_explain = nullptr;
    QLabel *lblHint = nullptr;
    QGroupBox *GBox_idList = nullptr;
    QGroupBox *GBox_recList = nullptr;
    QCheckBox *chkIdAll = nullptr;
    QCheckBox *chkRecAll = nullptr;
    QCheckBox *chkSpo2Cont = nullptr;
    QCheckBox *chkSpo2 = nullptr;
    QCheckBox *chkTemp = nullptr;
    QTableView *ListViewId = nullptr;
    QTableView *ListView2 = nullptr;
    QTableView *ListView1 = nullptr;
    QTableView *ListViewSpo2 = nullptr;
    QTableView *ListViewTemp = nullptr;
    QTabWidget *pageCtrl_Record = nullptr;
    QWidget *tabSpo2Cont = nullptr;
    QWidget *tabSpo2 = nullptr;
    QWidget *tabTemp = nullptr;
    QLabel *Panel_noData = nullptr;
    QLabel *Lab_userlist = nullptr;
    QTableView *DBGrid_Pati = nullptr;
    QWidget *Panel_TS = nullptr;
    QLabel *lblPanel_ts = nullptr;
    QProgressBar *PBar_DQ = nullptr;
    QPushButton *SBtn_respStop = nullptr;
    QPushButton *SBtn_respStart = nullptr;
    QLabel *lblState = nullptr;    // the pass: nights asked for - done
    QLabel *lblDuration = nullptr; // the pass: started - now
    QGroupBox *GBox_setTime = nullptr;
    QLabel *lblDateTimeDev = nullptr; // the device clock as read
    QDateEdit *SetDate = nullptr;
    QTimeEdit *SetTime = nullptr;
    QPushButton *SBtn_TimeOk = nullptr;
    QPushButton *SBtn_TimeCancel = nullptr;
    // Hidden labels that only carry texts.
    QLabel *lblPanel_ts1 = nullptr;
    QLabel *lblPanel_ts2 = nullptr;
    QLabel *lblPanel_ts3 = nullptr;
    QLabel *lblPanel_ts10 = nullptr;
    QLabel *lblDelDev = nullptr;
    QLabel *lblDelOk = nullptr;
    QLabel *lblFailWrite = nullptr;
    QLabel *lblTimeSet = nullptr;
    QLabel *lblDataExist = nullptr;

    // For tests and the program.
    platform::ITimer &timerCopy() { return *m_timerCopy; }
    bool fileMode() const { return m_fileMode; }
    const download::RecordSlots &fileSlots() const { return m_file.recordSlots(); }
    const downloadlists::DownloadSelection &selection() const { return m_selection; }
    QStandardItemModel *listModel(int type) const { return m_lists[size_t(type)]; }
    QStandardItemModel *idModel() const { return m_ids; }
    QStandardItemModel *typeModel() const { return m_types; }
    // Ticks row `row` of a list (as a click on its box).
    void tickRow(int type, int row, bool ticked);
    void tickId(int row, bool ticked);
    // Makes row `row` of the patient grid current.
    void choosePatient(int row);
    // Whether the window still reads or saves (buttons off).
    bool busy() const { return m_busy; }
    // A save runs on the snapshot taken at the arrow: the patient grid and
    // the lists are off until it ends.
    bool saving() const { return m_saving; }
    bool kv71SavePending() const { return m_kv71SavePending || m_kv71Staging; }

    // DownloadObserver.
    void linkStateChanged(download::LinkState state) override;
    void featureProbed(download::DeviceFeature feature, bool offered) override;
    void headerProgress(int position, int maximum) override;
    void recordListed(const download::RecordListRow &row) override;
    void listingFinished() override;
    void noDataPanelDue() override;
    void clockAnswered(const download::ClockEvent &answer) override;
    void deviceErased() override;
    void recordRead(int recordNo, int position, int maximum) override;
    void readFinished(bool ok) override;
    void closeRequested() override;
    void message(const QString &text, const QString &caption) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    void buildLists();
    void openPatients();
    void sortPatients(int column);
    void clearLists();
    downloadmodes::FileModeTexts fileTexts() const;
    void showRows(const downloadmodes::ListingRows &rows);
    void showContinuousColumns(bool sleepScreener, bool multiDevice);
    void fitLists();
    void applyTexts();
    void setButtons(bool enabled);
    void setBusy(bool busy);
    void listChanged(int type);
    void idsChanged();
    void syncChecks();
    void saveTicked();
    void setSaving(bool saving);
    QString nameTitle() const;
    template <typename F> void guard(F &&handler);
    void startKv71Import(const QString &path);
    void kv71ImportFinished(bool ok, const QStringList &messages);
    void ListKv71Records();
    void kv71PassEnded();
    void showRespPass();
    void showRespDuration();
    void hideRespPass();
    void tickHighlighted(QTableView *view, bool ticked);
    void SaveKv71Records();
    void kv71SaveStaged(const save::Kv71SavePlan &plan);
    QList<bool> kv71Ticks() const;
    void finish(const QStringList &messages);
    void inform(const QString &text, const QString &caption);
    QString var(const char *key) const;
    download::RecordSlots &activeSlots();
    QList<int> tickedRecordNumbers() const;
    int currentPatient(QString *name = nullptr) const;

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    kv71::Kv71ImportEngine *m_kv71 = nullptr;
    bool m_kv71Running = false;     // an import or its pass: buttons stay off
    bool m_kv71SavePending = false; // the save waits for the pass
    bool m_kv71Staging = false;     // its sleep files are being copied
    save::SaveTexts m_saveTexts;    // of the save under way
    std::unique_ptr<platform::ITimer> m_timerCopy;
    std::unique_ptr<platform::ITimer> m_timerResp; // the pass's duration, every 3 s
    QDateTime m_respStart;
    downloadmodes::FileModeController m_file;
    downloadmodes::LinkModeController m_link;
    select::SelectOutcome m_outcome;
    bool m_fileMode = false;
    bool m_busy = false;
    bool m_closed = true;
    bool m_syncing = false;
    bool m_listed = false; // the lists are complete: the patients show
    bool m_saving = false;
    int m_patientOrder = 9; // the column the patient grid is sorted by
    // What the arrow saves, as the user chose it when pressing it.
    save::SaveChoice m_snapshot;
    // Rows of the record list that cannot be ticked (no valid start time).
    QSet<int> m_untickable;
    QString m_datName;
    QStringList m_idOrder; // the device list's identifiers, in its order
    downloadlists::DownloadSelection m_selection;
    std::array<QStandardItemModel *, downloadlists::kTypeCount> m_lists{};
    QStandardItemModel *m_ids = nullptr;
    QStandardItemModel *m_types = nullptr;
    QSqlQueryModel *m_patients = nullptr;
};

} // namespace tl::downloadui
