#pragma once

#include "live/alertset/alertset.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
}

namespace tl::live {

class BedLink;

// The alarm-limit dialog of one bed of the multi-bed monitor: the alarm
// and pulse sounds, the probe-off alarm where the model has one, and the
// three limits with the ranges of this bed's own model. Ok checks the
// limits; when they hold, the bed sends them and reads them back.
class TForm_AlertSet : public QDialog
{
    Q_OBJECT

public:
    struct Services {
        platform::IMessages &messages;
        // Whether the multi-bed monitor shows (the caption, and Ok acts only then).
        std::function<bool()> monitorVisible = [] { return true; };
        // The system beep for a refused key.
        std::function<void()> beep;
    };

    TForm_AlertSet(const core::AppGlobals &g, Services services, QWidget *parent = nullptr);
    ~TForm_AlertSet() override;

    // SBtn_AlertSetClick: asks the bed's device for its settings (answers
    // arrive later), fills the dialog with the settings the bed holds now
    // and its model, and shows it modally. Ok makes this bed send.
    int openForBed(BedLink &link, const frames::AlarmBlock &heldSettings);
    // The same filling without a link: `apply` receives the accepted settings.
    void prepare(const AlertSetBed &bed, std::function<void(const frames::AlarmBlock &)> apply);

    QCheckBox *chkSndWarn = nullptr;
    QCheckBox *chkSndPulse = nullptr;
    QCheckBox *chkProbeOff = nullptr;
    QLineEdit *Edit_Spo2Low = nullptr;
    QLineEdit *Edit_PrLow = nullptr;
    QLineEdit *Edit_PrHigh = nullptr;
    QLabel *lblSpo2L = nullptr;
    QLabel *lblPrL = nullptr;
    QLabel *lblPrH = nullptr;
    QPushButton *sBtn_Ok = nullptr;
    QPushButton *sBtn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sBtn_OkClick();
    void editExit(QLineEdit *edit);
    QLineEdit *edit(int field) const;

    const core::AppGlobals &m_g;
    Services m_services;
    AlertSetBed m_bed;
    AlarmRanges m_ranges;
    std::function<void(const frames::AlarmBlock &)> m_apply;
    QString m_notWholeText;
};

} // namespace tl::live
