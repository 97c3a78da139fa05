#pragma once

#include "live/alarms/alarmranges.h"
#include "live/link/liveobserver.h"

#include <framemessages.h>

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::live {

// The live window's alarm-limit panel: the device's alarm sound, pulse
// sound and probe-off alarm, and its three limits with the ranges of this
// view's own device. Ok checks the limits in order (SpO2 low, PR low, PR
// high): one out of range is corrected, gets the focus and nothing is sent.
// The window lays it over its charts (a raised, opaque frame); it has no
// place in the window's layout.
class LiveAlarmPanel : public QFrame
{
    Q_OBJECT

public:
    explicit LiveAlarmPanel(QWidget *parent = nullptr);

    // The settings shown, and the ranges the limits are checked against.
    void fill(const frames::AlarmBlock &settings, const AlarmRanges &ranges);
    // Limits the device answered outside its model's ranges (empty: none).
    void setNote(const QString &note);
    // The model decides which options it has.
    void setOptions(const ModelOptions &options);

    QLineEdit *edit(int field) const { return m_edits[field]; }
    // The size it takes in a window of `room`: as wide as its texts ask
    // (never wider than the room), as high as that width needs.
    QSize sizeIn(const QSize &room) const;

signals:
    // Ok with all three limits in range.
    void accepted(const frames::AlarmBlock &settings);
    void cancelled();

private:
    void ok();

    AlarmRanges m_ranges;
    QCheckBox *m_soundWarn = nullptr;
    QCheckBox *m_soundPulse = nullptr;
    QCheckBox *m_probeOff = nullptr;
    QLineEdit *m_edits[3] = {};
    QLabel *m_rangeCaptions[3] = {};
    QLabel *m_note = nullptr;
};

} // namespace tl::live
