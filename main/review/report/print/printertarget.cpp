/*
 * Turns the print job calls into QPainter work on a QPrinter and chooses which printer that is. A
 * painter lives from beginJob to endJob, and printPage fails outside that span.
 */
#include "review/report/print/printertarget.h"

#include "tl/platform/desktop.h"

#include <QPrinter>

namespace tl::report {

PrinterTarget::PrinterTarget(QPrinter &printer) : m_printer(printer) { }

PrinterTarget::~PrinterTarget()
{
    // Closes a job left open. The printer is held by reference, so it must outlive this object.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool PrinterTarget::beginJob()
{
    m_printer.setCopyCount(1);
    m_painter = std::make_unique<QPainter>();
    m_firstPage = true;
    return m_painter->begin(&m_printer);
}

bool PrinterTarget::printPage(const ReportPage &page)
{
    if (!m_painter || !m_painter->isActive())
        return false;
    // Beginning the painter already opens the first page; calling newPage for it too would put a
    // blank sheet in front.
    if (!m_firstPage && !m_printer.newPage())
        return false;
    m_firstPage = false;
    renderPage(*m_painter, page, m_printer.pageLayout().fullRectPixels(m_printer.resolution()));
    return true;
}

bool PrinterTarget::endJob()
{
    if (!m_painter || !m_painter->isActive())
        return false;
    const bool ok = m_painter->end();
    m_painter.reset();
    return ok;
}

bool useSystemPrinter(QPrinter &printer, const platform::IPrinters &printers)
{
    QString name = printers.defaultName();
    if (name.isEmpty() || !printers.canOpen(name)) {
        // Drops the refused default, so the name stays empty if no candidate can be opened either,
        // and the printer is then left unchanged.
        name.clear();
        for (const QString &candidate : printers.names())
            if (printers.canOpen(candidate)) {
                name = candidate;
                break;
            }
    }
    if (name.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(name);
    return true;
}

void usePdfPrinter(QPrinter &printer, const QString &path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}

} // namespace tl::report
