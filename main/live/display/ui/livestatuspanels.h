#pragma once

// The device's status panels both live windows show under their charts:
// its identity (product, serial number and, in the live window, the user
// ID), its software and hardware versions, and its battery. The captions
// come from hidden labels whose texts the language files set (lblIDname,
// lblVerS, lblVerH, lblUID, lblUserId, lblBatteryN). The live window shows
// the panels in a status bar, a bed frame in a row of framed labels
// (Options).

#include "live/display/livecaptions.h"

#include <QLabel>
#include <QString>

class QBoxLayout;
class QStatusBar;
class QWidget;

namespace tl::live {

class LiveStatusPanels
{
public:
    struct Options {
        // The live window's status bar StatusBar1 (panels StatusBar1_0 to
        // _2), with the identity's caption and the user ID; else a row of
        // framed labels SBar0 to SBar2.
        bool statusBar = false;
        // A device that has told no software version keeps the versions
        // shown (else the panel empties).
        bool keepVersions = false;
    };

    LiveStatusPanels(QWidget *window, const Options &options);

    // Adds the bar or the row at the end of `layout`.
    void placeIn(QBoxLayout *layout);

    template <typename Identity> void showIdentity(const Identity &id)
    {
        if (m_options.statusBar)
            m_id->setText(identityText({{m_idCaption->text(), id.productId},
                                        {m_uid->text(), id.serialNumber},
                                        {m_userIdCaption->text(), id.userId}}));
        else
            m_id->setText(identityText({{QString(), id.productId}, {m_uid->text(), id.serialNumber}}));
        if (!id.softwareVersion.isEmpty())
            m_version->setText(
                identityText({{m_verS->text(), id.softwareVersion}, {m_verH->text(), id.hardwareVersion}}));
        else if (!m_options.keepVersions)
            m_version->clear();
    }
    // The battery's caption and `level`.
    void showBattery(const QString &level);
    void clear();

private:
    QLabel *caption(QWidget *window, const char *name);

    Options m_options;
    QStatusBar *m_bar = nullptr;
    QBoxLayout *m_row = nullptr;
    QLabel *m_id = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_battery = nullptr;
    QLabel *m_idCaption = nullptr;
    QLabel *m_verS = nullptr;
    QLabel *m_verH = nullptr;
    QLabel *m_uid = nullptr;
    QLabel *m_userIdCaption = nullptr;
    QLabel *m_batteryCaption = nullptr;
};

} // namespace tl::live
