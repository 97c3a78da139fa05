#pragma once

#include "review/report/pageprinting.h"

#include <QPainter>
#include <QString>

#include <memory>

class QPrinter;

namespace tl::platform {
class IPrinters;
}

namespace tl::report {

// Prints report pages on a QPrinter. Each job sets the driver's copy count to
// 1 (the copies are jobs of their own) and paints every page stretched over
// the printer's whole page.
class PrinterTarget final : public IPrintTarget
{
public:
    explicit PrinterTarget(QPrinter &printer);
    ~PrinterTarget() override;

    bool beginJob() override;
    bool printPage(const ReportPage &page) override;
    bool endJob() override;

private:
    QPrinter &m_printer;
    std::unique_ptr<QPainter> m_painter;
    bool m_firstPage = true;
};

// Points the printer at the printer the preview prints on: the system's
// default printer when it can be opened, else the first one that can. False
// when the system has no usable printer; the caller then offers the PDF
// printer (usePdfPrinter).
bool useSystemPrinter(QPrinter &printer, const platform::IPrinters &printers);

// The PDF printer: the pages go into the file at path.
void usePdfPrinter(QPrinter &printer, const QString &path);

} // namespace tl::report
