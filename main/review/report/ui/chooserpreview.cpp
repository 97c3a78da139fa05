/*
 * Supplies what both choosers share: the pictures and captions a report is drawn from, the button
 * row, and the life of the single preview window. A preview goes through run(), which blocks in
 * the window's modal loop and then frees it. While that loop runs, m_win and m_running let show()
 * swap the document in place and let free() end the loop without deleting a window still in use.
 */
#include "review/report/ui/chooserpreview.h"

#include "core/settings/globals.h"
#include "review/report/print/printertarget.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>

namespace tl::report {

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and the focused one would
    // then take Enter away from Button1.
    b->setAutoDefault(false);
    return b;
}

} // namespace

ReportInputs takeChooserPictures(const ChooserSources &sources, bool withSleepTrend)
{
    ReportInputs pictures;
    // A source may be left unset, and calling an empty std::function throws; its picture then
    // stays a null image.
    if (withSleepTrend && sources.sleepTrend)
        pictures.sleepTrend = sources.sleepTrend();
    if (sources.eventChart)
        pictures.eventChart = sources.eventChart();
    if (sources.timeChart)
        pictures.timeChart = sources.timeChart();
    return pictures;
}

ReportInputs chooserInputs(const ReportInputs &pictures, ReportKind kind, const core::AppGlobals &g)
{
    // Works on a copy, so one report's captions never reach the pictures shared with the next.
    ReportInputs in = pictures;
    in.captions = chooserCaptions(kind, g.para, g.texts);
    return in;
}

ChooserButtons makeChooserButtons(QDialog &chooser)
{
    ChooserButtons b;
    b.btnPrtAll = makeButton(&chooser, "btnPrtAll", QStringLiteral("Preview all"));
    b.Button1 = makeButton(&chooser, "Button1", QStringLiteral("Preview"));
    b.Button1->setDefault(true);
    b.Button2 = makeButton(&chooser, "Button2", QStringLiteral("Exit"));
    b.row = new QHBoxLayout;
    b.row->addWidget(b.btnPrtAll);
    b.row->addWidget(b.Button1);
    b.row->addWidget(b.Button2);
    return b;
}

void ChooserPreview::show(ReportPages pages, const ReportButtons &buttons, std::function<void(ReportKind)> onSwitch)
{
    // Reached when a report button is pressed inside the open preview. It returns at once, without
    // a second modal loop, and the callback set at opening stays in force; the onSwitch passed now
    // is not used.
    if (m_win) {
        m_win->replaceReport(std::move(pages), buttons);
        return;
    }
    auto *win = new PreviewWin(m_g, std::move(pages), m_services, &m_owner);
    win->setReportButtons(buttons, std::move(onSwitch));
    run(win);
}

void ChooserPreview::showComposite(ReportPages pages)
{
    free();
    QPrinter printer(QPrinter::HighResolution);
    const bool native = useSystemPrinter(printer, m_services.printers);
    // The format is set before the dialog is asked, because the format found afterwards decides
    // between printer and PDF file.
    if (!native)
        printer.setOutputFormat(QPrinter::PdfFormat);
    const int pageCount = int(pages.size());
    PrintChoice choice{1, pageCount, 1};
    if (!m_services.printDialog.ask(printer, pageCount, choice))
        return;
    auto *win = new PreviewWin(m_g, std::move(pages), m_services, &m_owner);
    // What the set-up chose, a printer or a PDF file, is what Print uses.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        win->useChosenPrinter(printer.printerName());
    else
        win->useChosenPdf(printer.outputFileName());
    run(win);
}

void ChooserPreview::run(PreviewWin *win)
{
    win->setFileName(m_fileName);
    m_win = win;
    win->setWindowState(win->windowState() | Qt::WindowMaximized);
    // Must be set around exec() exactly: free() reads it to choose between ending the loop and
    // deleting the window.
    m_running = true;
    win->exec();
    m_running = false;
    free();
}

void ChooserPreview::free()
{
    if (!m_win)
        return;
    if (m_running) {
        // Freed while its own loop runs: end the loop, run() frees it after.
        m_win->reject();
        return;
    }
    delete m_win.data();
    m_win = nullptr;
}

} // namespace tl::report
