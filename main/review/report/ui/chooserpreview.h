#pragma once

#include "review/report/choosers/chooserrules.h"
#include "review/report/choosers/reportcatalogue.h"
#include "review/report/ui/previewwin.h"

#include <QPointer>

#include <functional>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace tl::core {
struct AppGlobals;
}

namespace tl::report {

// What the review window hands a chooser each time it opens it.
struct ChooserSources {
    ReportCatalogue catalogue;
    ChooserCounts counts;
    // The review panels copied one to one into the report pictures:
    // Panel_Ev_rpt and Panel_Ti_rpt (345 x 257) for the brief analysis.
    std::function<QImage()> eventChart;
    std::function<QImage()> timeChart;
    // The sleep view's trend at the size of Panel_snuRpt (738 x 610), taken
    // by the review window, which rearranges and restores its sleep page
    // around the picture. Sleep chooser only.
    std::function<QImage()> sleepTrend;
};

// The pictures all reports of one opening share, taken once from the
// sources; the sleep trend only for the chooser that shows sleep reports.
ReportInputs takeChooserPictures(const ChooserSources &sources, bool withSleepTrend);
// What one report is drawn from: the shared pictures and its captions.
ReportInputs chooserInputs(const ReportInputs &pictures, ReportKind kind, const core::AppGlobals &g);

// The row of buttons under both choosers: btnPrtAll, Button1 (the default
// button) and Button2. Enter previews; no other button takes Enter.
struct ChooserButtons {
    QPushButton *btnPrtAll = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QHBoxLayout *row = nullptr;
};
ChooserButtons makeChooserButtons(QDialog &chooser);

// A chooser's preview window: created for one preview and freed after it.
// While it is open, a report chosen with its report buttons replaces the
// shown document in the same window, so switching never stacks windows or
// modal loops.
class ChooserPreview
{
public:
    ChooserPreview(const core::AppGlobals &g, PreviewWin::Services services, QWidget &owner)
        : m_g(g), m_services(services), m_owner(owner)
    { }
    ~ChooserPreview() { free(); }

    // Shows one report. With no window open this opens one modally and
    // returns when it is closed; with one open it replaces its document.
    void show(ReportPages pages, const ReportButtons &buttons, std::function<void(ReportKind)> onSwitch);
    // The composite: the print set-up first (printer, copies, page range; the
    // PDF printer when none is installed); Cancel there shows nothing. Then
    // the pages in a preview without report buttons.
    void showComposite(ReportPages pages);
    // Closes and frees the window when one is open.
    void free();
    PreviewWin *window() const { return m_win; }
    // The name the preview's save dialogs propose.
    void setFileName(const QString &baseName) { m_fileName = baseName; }

private:
    void run(PreviewWin *win);

    const core::AppGlobals &m_g;
    PreviewWin::Services m_services;
    QWidget &m_owner;
    QPointer<PreviewWin> m_win;
    QString m_fileName;
    bool m_running = false;
};

} // namespace tl::report
