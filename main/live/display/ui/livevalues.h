#pragma once

// The values both live windows show: SpO2, pulse rate, perfusion index and
// respiration rate (and, in a bed frame, the temperature), each a caption
// over a big bold number, and the blinking of SpO2 and pulse rate while
// they are outside their limits. The blink's phase is the alarms' (one
// timer of LiveAlarms for both values): this panel only shows it.
//
// The single live window sets the numbers in one box side by side; a bed
// frame gives each value a box of its own, and its blinking paints the
// whole box (Options).

#include <QString>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace tl::live {

class LiveValues
{
public:
    struct Options {
        // One box a value (gBoxSpo2V, gBoxPrV, gBoxPiV, gBoxRrV), laid out
        // in a row; otherwise captions over the numbers in one grid.
        bool boxes = false;
        // The numbers' point size, times that of the window's font.
        int fontScale = 3;
        // A fifth box for the temperature (GBox_temp): the bed frames show
        // it in the values' row.
        bool temperature = false;
        // "Alarm sounds off" in bold.
        bool boldSoundsOff = false;
    };

    // Builds the captions and numbers into `container`, which gets their
    // layout.
    LiveValues(QWidget *container, const Options &options);

    QLabel *spo2() const { return m_spo2; }
    QLabel *pr() const { return m_pr; }
    QLabel *pi() const { return m_pi; }
    QLabel *rr() const { return m_rr; }
    // The temperature's number and box (null without Options::temperature).
    QLabel *temperature() const { return m_temp; }
    QGroupBox *temperatureBox() const { return m_tempBox; }
    // The box of SpO2 (null without Options::boxes).
    QGroupBox *spo2Box() const { return m_spo2Box; }
    // The pulse rate's cell in the grid (null with Options::boxes): the
    // window puts the heart beside the number.
    QHBoxLayout *prCell() const { return m_prCell; }
    // Columns of the grid, for a row the window adds under the numbers.
    int columns() const { return 4; }
    // The red notices that go with the values, hidden until shown; the
    // window places them: the alarms make no sound (lblSoundsOff), the
    // probe is off (lblProbe), check the probe (lblCheckProbe).
    QLabel *soundsOff() const { return m_soundsOff; }
    QLabel *probe() const { return m_probe; }
    QLabel *checkProbe() const { return m_checkProbe; }
    void showNotices(bool probe, bool checkProbe, bool soundsOff);

    void showValues(const QString &spo2, const QString &pr, const QString &pi);
    // "--" in every number.
    void showNoValues();
    // The values that blink now and whether their background is shaded in
    // this second (the alarms' phase); a value that stops blinking is
    // steady at once.
    void showBlink(bool spo2Blinking, bool spo2Shaded, bool prBlinking, bool prShaded);
    void stopBlink() { showBlink(false, false, false, false); }
    bool spo2Blinking() const { return m_spo2Blink.blinking; }
    bool spo2Shaded() const { return m_spo2Blink.shaded; }

private:
    struct Blink {
        bool blinking = false;
        bool shaded = false;
    };
    QGroupBox *valueBox(QWidget *container, const char *boxName, const char *caption, const char *value,
                        QLabel **target);
    void shade(Blink &state, bool blinking, bool shaded, QLabel *number, QGroupBox *box);

    Options m_options;
    QLabel *m_spo2 = nullptr;
    QLabel *m_pr = nullptr;
    QLabel *m_pi = nullptr;
    QLabel *m_rr = nullptr;
    QLabel *m_temp = nullptr;
    QGroupBox *m_spo2Box = nullptr;
    QGroupBox *m_prBox = nullptr;
    QGroupBox *m_tempBox = nullptr;
    QHBoxLayout *m_prCell = nullptr;
    QLabel *m_soundsOff = nullptr;
    QLabel *m_probe = nullptr;
    QLabel *m_checkProbe = nullptr;
    Blink m_spo2Blink;
    Blink m_prBlink;
};

} // namespace tl::live
