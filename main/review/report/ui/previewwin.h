#pragma once

#include "review/report/bandreport.h"
#include "review/report/choosers/chooserrules.h"
#include "review/report/pageprinting.h"
#include "review/report/previewstate.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
class IFileDialogs;
class IPrinters;
} // namespace tl::platform

namespace tl::report {

class PageView;

// The pages and copies chosen for printing.
struct PrintChoice {
    int fromPage = 1;
    int toPage = 1;
    int copies = 1;
};

// The print dialog: pages 1..pageCount offered, all pages and one copy
// preset. False when cancelled.
class IPrintDialog
{
public:
    virtual ~IPrintDialog() = default;
    virtual bool ask(QPrinter &printer, int pageCount, PrintChoice &choice) = 0;
};

// QPrintDialog with the page range allowed.
class SystemPrintDialog final : public IPrintDialog
{
public:
    explicit SystemPrintDialog(QWidget *parent) : m_parent(parent) { }
    bool ask(QPrinter &printer, int pageCount, PrintChoice &choice) override;

private:
    QWidget *m_parent;
};

// The print preview `PreviewWin`: one page of a report at a time, zoom,
// paging, printing with a page range and copies, and the shown page saved as
// a JPEG picture. It shows any list of laid-out pages. Opened by a report
// chooser it also offers one button per report of that chooser; choosing one
// replaces the shown document in this same window.
class PreviewWin : public QDialog
{
    Q_OBJECT
public:
    struct Services {
        platform::IMessages &messages;
        platform::IFileDialogs &files;
        platform::IPrinters &printers;
        IPrintDialog &printDialog;
    };

    PreviewWin(const core::AppGlobals &g, ReportPages pages, Services services, QWidget *parent = nullptr);
    ~PreviewWin() override;

    // Where printed pages go; the default prints on the printer given.
    std::function<std::unique_ptr<IPrintTarget>(QPrinter &)> makePrintTarget;

    // The report buttons of the chooser that opened the window; onSwitch runs
    // when one of them is clicked (the chooser then calls replaceReport).
    // Without this call the window shows no report buttons.
    void setReportButtons(const ReportButtons &buttons, std::function<void(ReportKind)> onSwitch);
    // Shows another report in place of the current one, from its first page,
    // at the current zoom; the buttons follow the chooser's state.
    void replaceReport(ReportPages pages, const ReportButtons &buttons);
    // The printer chosen in a print set-up before the window opened; printing
    // then starts from it instead of the system's default printer.
    void useChosenPrinter(const QString &printerName);
    // The PDF file chosen in the print set-up before the preview opened
    // (no printer installed, or printing to a file): Print writes it.
    void useChosenPdf(const QString &path);
    // The name (without extension) the PDF and JPEG save dialogs propose.
    void setFileName(const QString &baseName) { m_fileName = baseName; }
    const QString &fileName() const { return m_fileName; }

    const PreviewState &state() const { return m_state; }
    const ReportPages &pages() const { return m_pages; }
    // The size of the page image as shown at the current zoom.
    QSize pageImageSize() const;
    QTimer &timer() { return Timer1; }

    void TBtn_ZoomToWidthClick();
    void TBtn_ZoomToFitClick();
    void TBtn_ZoomInClick();
    void TBtn_ZoomOutClick();
    void TBtn_Zoom100Click();
    void Timer1Timer();
    void ToolButton2Click();
    void ToolButton6Click();
    void QRPreview1DblClick();
    void ToolButton8Click();
    void ToolButton10Click();
    void ToolButton3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void showReportButtons();
    // The printer the report prints on: the one chosen in a set-up, else the
    // system's. False when the system has no printer.
    bool preparePrinter();
    void showPage();
    void zoomChanged();
    QToolButton *addButton(const QString &name, const QString &text, bool checkable);

    const core::AppGlobals &m_g;
    ReportPages m_pages;
    Services m_services;
    PreviewState m_state;
    PageView *QRPreview1 = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *lblZoom = nullptr;
    QLabel *lblPages = nullptr;
    QAction *m_pagesAction = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QToolButton *ToolButton6 = nullptr;
    QLabel *lblReport = nullptr;
    QAction *m_reportLabelAction = nullptr;
    QAction *TBtn_sep2 = nullptr;
    QAction *TBtn_sep3 = nullptr;
    // The report buttons by ReportKind, with their tool-bar actions.
    std::array<QToolButton *, 6> m_reportButtons{};
    std::array<QAction *, 6> m_reportActions{};
    ReportButtons m_buttons;
    std::function<void(ReportKind)> m_onSwitch;
    std::unique_ptr<QPrinter> m_printer;
    bool m_printerChosen = false;
    QString m_fileName;
    // The printer prints to a printer or to a named file.
    bool chosenOutput() const;
    QTimer Timer1;
};

} // namespace tl::report
