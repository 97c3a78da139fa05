/*
 * Fills the shared series from a record file, puts the record's mode and interval in the bar and
 * adds its event marks, then has the inner NavigatedChartPanel draw the result. That panel holds
 * pointers to the same series, so new points reach it without copying, but it must be told of
 * them. Both load and showNone therefore end in showFrom, which announces the data, shows the
 * cursor and sets the span, in that order.
 */
#include "review/ui/recordchartpanel.h"

#include "core/settings/globals.h"
#include "review/analysis/analysiscontext.h"
#include "review/analysis/rangeanalysis.h"
#include "review/recordio/recordio.h"
#include "review/reviewwindow/reviewtexts.h"
#include "review/ui/navigatedchartpanel.h"
#include "review/ui/reviewwidgets.h"
#include "tl/platform/messages.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tl::review {

RecordChartPanel::RecordChartPanel(core::AppGlobals &g, platform::IMessages &messages, Spo2PageSeries &series,
                                   QWidget *parent)
    : QWidget(parent), m_g(g), m_messages(messages), m_series(series)
{
    setObjectName(QStringLiteral("Panel_Spo2PrR0"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_charts = new NavigatedChartPanel(g, messages, ChartNavigator::Kind::Record,
                                       {"lblScaleSpo2R",
                                        "Cbox_record",
                                        "BitBtn_PrRZoomIn",
                                        "BitBtn_PrRZoomOut",
                                        "lbl_trendTimeValue",
                                        "Lab_Spo2",
                                        "Lab_Spo2Val",
                                        "Lab_Pr",
                                        "Lab_PrVal",
                                        "recordBar",
                                        {"Chart3", "Chart4", "Chart5", "Chart6"}},
                                       {&series.spo2line, &series.seline, &series.peline, &series.prline}, this);
    lblMode = named(new QLabel(m_charts), "lblMode");
    lblMode_Name = named(new QLabel(m_charts), "lblMode_Name");
    lblIntv = named(new QLabel(m_charts), "lblIntv");
    lblIntvVal = named(new QLabel(m_charts), "lblIntvVal");
    m_charts->addAfterReadouts({lblMode, lblMode_Name, lblIntv, lblIntvVal});
    v->addWidget(m_charts);
}

void RecordChartPanel::setControlsEnabled(bool enabled)
{
    m_charts->scrollBar()->setEnabled(enabled);
    m_charts->setListEnabled(enabled);
}

void RecordChartPanel::clearView()
{
    // Language 1 gets the placeholder with the year first, the others the one with the year last.
    m_charts->clear(m_g.LanguageIndex == 1 ? QStringLiteral("####-##-##  ##:##:##")
                                           : QStringLiteral("##/##/####  ##:##:##"));
    // Besides hiding the line, this refuses new drags and cursor keys until showFrom shows the
    // cursor again.
    m_charts->setCursorShown(false);
}

void RecordChartPanel::clearRecordInfo()
{
    lblMode_Name->clear();
    lblIntvVal->clear();
}

void RecordChartPanel::clearInterval() { lblIntvVal->clear(); }

void RecordChartPanel::load(const RecordRow &row, const QString &path, const analysis::PatientRef &who)
{
    m_charts->scrollBar()->setEnabled(true);
    const RecordChartInfo info = loadRecordChart(path, m_series);
    // A read error is reported but does not end the load: the axes, the list and the span are
    // still set below.
    if (!info.error.isEmpty())
        m_messages.warning(reviewText(m_g, QStringLiteral("recReadErr")) + QStringLiteral("\n") + path,
                           m_g.texts.sysWarn);
    m_charts->setSpo2Minimum(info.axis.spo2Min);
    m_charts->setPrRange(info.axis.prMin, info.axis.prMax);
    if (info.loaded) {
        // Modes count from 1, so mode 1 takes ModeNames[0].
        lblMode_Name->setText(m_g.texts.ModeNames[size_t(info.mode - 1)]);
        lblIntvVal->setText(QString::number(info.speed) + QLatin1Char(' ') + m_g.texts.str_sec);
        // The events are analysed from the file itself, not from the points just loaded, and then
        // written as marks into the two strip series.
        const auto ev = analysis::AnalyzeRecordFileEvents(path, analysis::analysisContext(m_g, who, nullptr));
        setEventMarks(m_series.seline, ev.seMarks);
        setEventMarks(m_series.peline, ev.peMarks);
    }
    m_charts->setListEnabled(true);
    m_charts->clearValues();
    showFrom(row.Start, row.Finish);
}

void RecordChartPanel::showNone()
{
    // The series are not emptied here, so they must already be empty for the charts to come out
    // blank.
    m_charts->scrollBar()->setEnabled(true);
    m_charts->setListEnabled(false);
    showFrom(0, 0);
}

void RecordChartPanel::showFrom(TDateTime start, TDateTime finish)
{
    // Must come before showSpan, which reads and draws from the new points.
    m_charts->dataChanged();
    m_charts->setCursorShown(true);
    // A TDateTime counts days, so 1.0 / 24 is one hour: a start of 0.5 (noon) gives a range up to
    // 13:00. That range serves the first cursor reading, after which list item 4 sets the window.
    m_charts->showSpan(start, finish, start + 1.0 / 24, 4);
}

void RecordChartPanel::fillExportHeader(recordio::CsvHeader &header) const
{
    // Taken from the labels, so the export is in the language on screen, and the mode name is
    // blank after clearRecordInfo.
    header.intvLabel = lblIntv->text();
    header.modeLabel = lblMode->text();
    header.modeName = lblMode_Name->text();
}

} // namespace tl::review

#include "moc_recordchartpanel.cpp"
