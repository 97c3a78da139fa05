/*
 * Declares the dialog through which a user searches for the device, changes its settings, erases
 * its recordings or switches it to disk mode. The form owns one session and three timers and
 * reacts to the session's signals; the device work itself is left to the session. An owner sets
 * showSelect before disk mode is used, and is called back once the window has closed.
 */
#pragma once

// Form_Hid: the sleep screener's set-up window, a thin shell over
// SleepScreenerSession.

#include "device/hidsetup/sleepscreenersession.h"

#include <QDialog>

#include <functional>
#include <memory>

// Forward declarations suffice, since the widgets are held by pointer only.
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
}

namespace tl::hidsetup {

// The handlers are ordinary private methods, connected by member pointer in the constructor and in
// buildUi().
class TForm_Hid : public QDialog
{
    Q_OBJECT
public:
    // `g` and `messages` are kept as references and must outlive the form. `hid` and `scheduler`
    // go to the session, and the scheduler also creates the timers.
    TForm_Hid(core::AppGlobals &g, platform::IHidReports &hid, platform::IScheduler &scheduler,
              platform::IMessages &messages, QWidget *parent = nullptr);
    ~TForm_Hid() override;

    // Disk mode: the device is now a disk; the selection window takes over
    // (shown by the owner) after this window has closed.
    std::function<void()> showSelect;

    // The reference is valid only as long as the form exists.
    SleepScreenerSession &session() { return *m_session; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Overridden because Esc ends a dialog here without a close event.
    void done(int result) override;

private:
    void buildUi();
    void shutDown();
    void loadTexts();
    void SBtn_SearchClick();
    void SBtn_setUserIdClick();
    void SBtn_SetTimeClick();
    void SBtn_SetLightClick();
    void SBtn_setAlertClick();
    void SBtn_AlertDefClick();
    void SBtn_DelRecClick();
    void SBtn_UploadClick();
    void Timer_nowTimer();
    void searchEnded(bool found);
    void showInfo();
    void stateChanged(SleepScreenerSession::State state);
    void eraseCountdown(int secondsLeft);
    void eraseFinished(bool answered);

    core::AppGlobals &m_g;
    platform::IMessages &m_messages;
    // Declared before the timers, so it is destroyed after them: their callbacks use the session.
    std::unique_ptr<SleepScreenerSession> m_session;
    std::unique_ptr<platform::ITimer> m_timerNow;
    std::unique_ptr<platform::ITimer> m_timerSbtnSearch;
    std::unique_ptr<platform::ITimer> m_timerSearch;
    // True from the confirmed delete until eraseFinished(); keeps stateChanged() away from the
    // delete and upload buttons.
    bool m_erasing = false;

    // The widgets belong to the form through Qt's parent ownership, so these pointers are never
    // deleted by hand. They are null until buildUi() has run.
    QPushButton *SBtn_Search = nullptr;
    QPushButton *SBtn_DelRec = nullptr;
    QPushButton *SBtn_Upload = nullptr;
    QLabel *lblDelProc = nullptr;
    // Never visible: this and lblInfo hold the texts that lblState shows during and after a
    // search.
    QLabel *lblSearch = nullptr;
    QLabel *lblInfo = nullptr;
    QLabel *lblState = nullptr;
    QLabel *SBar_Dev[4] = {};
    QLabel *SBar_Note = nullptr;
    QWidget *Panel_info = nullptr;
    QLabel *lblVerS = nullptr;
    QLabel *lblVerH = nullptr;
    QLabel *lblID = nullptr;
    QGroupBox *GBox_UserId = nullptr;
    QLineEdit *edtUserId = nullptr;
    QPushButton *SBtn_setUserId = nullptr;
    QPushButton *SBtn_getUserId = nullptr;
    QGroupBox *GBox_Time = nullptr;
    QLabel *lblCurTime = nullptr;
    QLineEdit *edtDevTime = nullptr;
    QPushButton *SBtn_GetTime = nullptr;
    QPushButton *SBtn_SetTime = nullptr;
    QGroupBox *GBox_Light = nullptr;
    QSlider *TBar_Light = nullptr;
    QPushButton *SBtn_SetLight = nullptr;
    QPushButton *SBtn_GetLight = nullptr;
    QGroupBox *gboxOverLimit = nullptr;
    QCheckBox *chkSndWarn = nullptr;
    QLabel *lblSpo2Low = nullptr;
    QLabel *lblPrLow = nullptr;
    QLabel *lblPrHigh = nullptr;
    QLineEdit *Edit_Spo2Low = nullptr;
    QLineEdit *Edit_PrLow = nullptr;
    QLineEdit *Edit_PrHigh = nullptr;
    QPushButton *SBtn_setAlert = nullptr;
    QPushButton *SBtn_getAlert = nullptr;
    QPushButton *SBtn_AlertDef = nullptr;
};

} // namespace tl::hidsetup
