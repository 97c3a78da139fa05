#pragma once

#include "review/reviewwindow/trenddata.h"

#include <QWidget>

class QLabel;

namespace tl::analysis {
struct PatientRef;
}
namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
}
namespace tl::recordio {
struct CsvHeader;
}

namespace tl::review {

class NavigatedChartPanel;

// The one-record chart (`Panel_Spo2PrR0`, the upper part of the records
// page): the navigated charts of the record chosen in the record list, its
// event marks, and the record's mode and sample interval in the bar.
class RecordChartPanel : public QWidget
{
    Q_OBJECT
public:
    RecordChartPanel(core::AppGlobals &g, platform::IMessages &messages, Spo2PageSeries &series,
                     QWidget *parent = nullptr);

    NavigatedChartPanel &charts() const { return *m_charts; }
    // The window list, zoom and scroll bar.
    void setControlsEnabled(bool enabled);
    // Empty view: the time placeholder, no cursor.
    void clearView();
    // The mode and interval of a record no longer shown.
    void clearRecordInfo();
    void clearInterval();
    // Loads the record (its row and file) from its start on the one-hour
    // window with its event marks.
    void load(const RecordRow &row, const QString &path, const analysis::PatientRef &who);
    // No record row: an empty chart, the window list disabled.
    void showNone();
    // The export's interval and mode lines as the bar shows them.
    void fillExportHeader(recordio::CsvHeader &header) const;

private:
    void showFrom(TDateTime start, TDateTime finish);

    core::AppGlobals &m_g;
    platform::IMessages &m_messages;
    Spo2PageSeries &m_series;
    NavigatedChartPanel *m_charts = nullptr;
    QLabel *lblMode = nullptr, *lblMode_Name = nullptr, *lblIntv = nullptr, *lblIntvVal = nullptr;
};

} // namespace tl::review
