/*
 * Builds three status labels, in a status bar or in a plain row, and composes their texts from
 * captions kept in hidden labels. The constructor makes either the bar or the row, and placeIn
 * hands over whichever exists. Captions are read anew for each text, so a changed caption appears
 * with the next value shown.
 */
#include "live/display/ui/livestatuspanels.h"

#include <QBoxLayout>
#include <QStatusBar>

namespace tl::live {

// The identity caption is made for the status bar only. In the row form m_idCaption stays null,
// and showIdentity does not read it there.
LiveStatusPanels::LiveStatusPanels(QWidget *window, const Options &options) : m_options(options)
{
    // Captions, set by the loader and never shown.
    if (options.statusBar)
        m_idCaption = caption(window, "lblIDname");
    m_verS = caption(window, "lblVerS");
    m_verH = caption(window, "lblVerH");
    m_uid = caption(window, "lblUID");
    m_userIdCaption = caption(window, "lblUserId");
    m_batteryCaption = caption(window, "lblBatteryN");

    const char *names[] = {"SBar0", "SBar1", "SBar2"};
    if (options.statusBar) {
        m_bar = new QStatusBar(window);
        m_bar->setObjectName(QStringLiteral("StatusBar1"));
        m_bar->setSizeGripEnabled(false);
        names[0] = "StatusBar1_0";
        names[1] = "StatusBar1_1";
        names[2] = "StatusBar1_2";
    } else {
        // The row starts without a parent and gets its owner when placeIn adds it to a layout.
        m_row = new QHBoxLayout;
        m_row->setSpacing(6);
    }
    // Same order as the names above: identity, version, battery.
    QLabel **targets[] = {&m_id, &m_version, &m_battery};
    for (int i = 0; i < 3; ++i) {
        auto *l = new QLabel(m_bar ? static_cast<QWidget *>(m_bar) : window);
        l->setObjectName(QLatin1String(names[i]));
        *targets[i] = l;
        // The member is assigned just before this test, so only the third label matches m_battery
        // and the widths share the space 2 : 2 : 1.
        const int stretch = l == m_battery ? 1 : 2;
        if (m_bar) {
            m_bar->addWidget(l, stretch);
        } else {
            l->setFrameShape(QFrame::StyledPanel);
            m_row->addWidget(l, stretch);
        }
    }
}

QLabel *LiveStatusPanels::caption(QWidget *window, const char *name)
{
    auto *l = new QLabel(window);
    l->setObjectName(QLatin1String(name));
    l->hide();
    return l;
}

void LiveStatusPanels::placeIn(QBoxLayout *layout)
{
    if (m_bar)
        layout->addWidget(m_bar);
    else
        layout->addLayout(m_row);
}

void LiveStatusPanels::showBattery(const QString &level)
{
    m_battery->setText(m_batteryCaption->text() + QLatin1Char(' ') + level);
}

void LiveStatusPanels::clear()
{
    for (QLabel *l : {m_id, m_version, m_battery})
        l->clear();
}

} // namespace tl::live
