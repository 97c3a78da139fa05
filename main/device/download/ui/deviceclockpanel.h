#pragma once

// The device clock panel of the download window (GBox_setTime): the date and
// time to set beside the device's clock as it was read, with Ok and Cancel.
// It asks the linked device through the link controller and shows its
// answers; the window turns its own buttons off while the panel is open.

#include "device/download/downloadobserver.h"

#include <QGroupBox>

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace tl::downloadmodes {
class LinkModeController;
}

namespace tl::downloadui {

class DeviceClockPanel final : public QGroupBox
{
public:
    DeviceClockPanel(downloadmodes::LinkModeController &link, QWidget *parent);

    // BitBtn_time: today's date and the time now proposed, the device's
    // clock read.
    void open();
    // SBtn_TimeOk: the date and time proposed set in the device.
    void setClock();
    // SBtn_TimeCancel.
    void cancel();
    // The device's answer; true when the panel is done with it (set or
    // refused) and the window's buttons come back.
    bool answered(const download::ClockEvent &answer);

    QDateEdit *SetDate = nullptr;
    QTimeEdit *SetTime = nullptr;
    QPushButton *SBtn_TimeOk = nullptr;
    QPushButton *SBtn_TimeCancel = nullptr;
    QLabel *lblDateTimeDev = nullptr; // the device clock as read

private:
    downloadmodes::LinkModeController &m_link;
};

} // namespace tl::downloadui
