#include "review/report/ui/chooserpreview.h"

#include "review/report/print/printertarget.h"

#include <QPrinter>

namespace tl::report {

void ChooserPreview::show(ReportPages pages, const ReportButtons &buttons, std::function<void(ReportKind)> onSwitch)
{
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
    if (!native)
        printer.setOutputFormat(QPrinter::PdfFormat);
    const int pageCount = int(pages.size());
    PrintChoice choice{1, pageCount, 1};
    if (!m_services.printDialog.ask(printer, pageCount, choice))
        return;
    auto *win = new PreviewWin(m_g, std::move(pages), m_services, &m_owner);
    if (printer.outputFormat() == QPrinter::NativeFormat)
        win->useChosenPrinter(printer.printerName());
    run(win);
}

void ChooserPreview::run(PreviewWin *win)
{
    m_win = win;
    win->setWindowState(win->windowState() | Qt::WindowMaximized);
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
