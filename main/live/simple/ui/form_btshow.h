#pragma once

#include "live/records/livenotices.h"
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
namespace tl::platform {
class IMessages;
}

namespace tl::live {

class LiveRecordKeeper;

// The simple live SpO2/pulse-rate display: a thin shell over SimpleDisplay,
// which opens the port, answers the device and records; the window shows
// the two numbers and the two 30-minute trends. Showing it starts the
// engine for the patient chosen for reception, closing it (the quit
// button, Esc) stores a long enough record. What the record keeper says (a
// record that could not be stored) shows in a line of the window; at the
// close a record kept for later or lost is told in a box (through
// `messages`, the desktop's boxes when none is given).
class TForm_BTshow : public QDialog
{
    Q_OBJECT

public:
    TForm_BTshow(core::AppGlobals &g, simple::SimpleDisplayEnv env, db::Database &db, QWidget *parent = nullptr,
                 platform::IMessages *messages = nullptr);
    ~TForm_BTshow() override;

    simple::SimpleDisplay *display() { return m_display.get(); }

    QLabel *Lab_sp = nullptr;
    QLabel *Lab_pr = nullptr;
    QLabel *lblStartAt = nullptr;
    QLabel *lblRecordMessage = nullptr; // what the record keeper said
    QPushButton *BitBtn_quit = nullptr;
    charts::ChartView *Chart1 = nullptr;
    charts::ChartView *Chart2 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void span(TDateTime from, TDateTime to, bool clear);
    void point(TDateTime t, std::optional<int> spo2, std::optional<int> pulseRate);
    void showNotices();

    core::AppGlobals &m_g;
    simple::SimpleDisplayEnv m_env;
    db::Database &m_db;
    platform::IMessages *m_messages;
    // The keeper's messages, posted from the receive path.
    LiveNotices m_notices;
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
