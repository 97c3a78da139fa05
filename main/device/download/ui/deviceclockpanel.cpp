/*
 * Proposes a date and time for the linked device and hands each request to m_link. open() fills in
 * the present time and asks for the device clock, setClock() and cancel() pass on the user's
 * choice, and outcomes come in through answered(). The constructor gives the buttons no captions
 * and no connections.
 */
#include "device/download/ui/deviceclockpanel.h"

#include "device/downloadmodes/linkmode.h"

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace tl::downloadui {

DeviceClockPanel::DeviceClockPanel(downloadmodes::LinkModeController &link, QWidget *parent)
    : QGroupBox(parent), m_link(link)
{
    setObjectName(QStringLiteral("GBox_setTime"));
    auto *timeRow = new QHBoxLayout(this);
    SetDate = new QDateEdit(this);
    SetDate->setCalendarPopup(true);
    SetTime = new QTimeEdit(this);
    SetTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    SBtn_TimeOk = new QPushButton(this);
    SBtn_TimeCancel = new QPushButton(this);
    lblDateTimeDev = new QLabel(this);
    SetDate->setObjectName(QStringLiteral("SetDate"));
    SetTime->setObjectName(QStringLiteral("SetTime"));
    SBtn_TimeOk->setObjectName(QStringLiteral("SBtn_TimeOk"));
    SBtn_TimeCancel->setObjectName(QStringLiteral("SBtn_TimeCancel"));
    lblDateTimeDev->setObjectName(QStringLiteral("lblDateTimeDev"));
    timeRow->addWidget(lblDateTimeDev);
    timeRow->addWidget(SetDate);
    timeRow->addWidget(SetTime);
    timeRow->addStretch();
    timeRow->addWidget(SBtn_TimeOk);
    timeRow->addWidget(SBtn_TimeCancel);
    // A child widget would otherwise appear together with its parent; open() is what shows it.
    hide();
}

void DeviceClockPanel::open()
{
    // The old reading goes before readClock() is called, so it can't stand beside the new proposal
    // or wipe a fresh answer.
    lblDateTimeDev->clear();
    SetDate->setDate(QDate::currentDate());
    SetTime->setTime(QTime::currentTime());
    show();
    SetDate->setFocus();
    m_link.readClock();
}

// The panel stays up after the request; a Set answer hides it in answered().
void DeviceClockPanel::setClock() { m_link.setClock(SetDate->date(), SetTime->time()); }

void DeviceClockPanel::cancel()
{
    m_link.cancelClock();
    hide();
}

bool DeviceClockPanel::answered(const download::ClockEvent &answer)
{
    switch (answer.kind) {
    case download::ClockEvent::Kind::Set:
        hide();
        return true;
    case download::ClockEvent::Kind::Refused:
        return true;
    case download::ClockEvent::Kind::Read:
        // The device clock as read, beside the time the user sets.
        lblDateTimeDev->setText(answer.text);
        // A reading only fills the label, and the user is still choosing a time, so the panel
        // isn't finished.
        return false;
    }
    return false;
}

} // namespace tl::downloadui
