#pragma once

#include "live/simple/simpledisplay.h"

#include "charts/model/sampleseries.h"

#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;

namespace tl::core {
struct AppGlobals;
}
namespace tl::charts {
class ChartView;
}
namespace tl::db {
class Database;
}

namespace tl::live {

class LiveRecordKeeper;

// The simple live SpO2/pulse-rate display: a thin shell over SimpleDisplay,
// which opens the port, answers the device and records; the window shows
// the two numbers and the two 30-minute trends. Showing it starts the
// engine for the patient chosen for reception, closing it (the quit
// button, Esc) stores a long enough record.
class TForm_BTshow : public QDialog
{
    Q_OBJECT

public:
    TForm_BTshow(core::AppGlobals &g, simple::SimpleDisplayEnv env, db::Database &db, QWidget *parent = nullptr);
    ~TForm_BTshow() override;

    simple::SimpleDisplay *display() { return m_display.get(); }

    QLabel *Lab_sp = nullptr;
    QLabel *Lab_pr = nullptr;
    QLabel *lblStartAt = nullptr;
    QPushButton *BitBtn_quit = nullptr;
    charts::ChartView *Chart1 = nullptr;
    charts::ChartView *Chart2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void span(TDateTime from, TDateTime to, bool clear);
    void point(TDateTime t, std::optional<int> spo2, std::optional<int> pulseRate);

    core::AppGlobals &m_g;
    simple::SimpleDisplayEnv m_env;
    db::Database &m_db;
    std::unique_ptr<LiveRecordKeeper> m_keeper;
    std::unique_ptr<simple::SimpleDisplay> m_display;
    QGroupBox *m_numbers = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_caseId = nullptr;
    QString m_startCaption;
    charts::SampleSeries ss_spo2;
    charts::SampleSeries ss_pr;
};

} // namespace tl::live
