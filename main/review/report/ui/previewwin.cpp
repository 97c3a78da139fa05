/*
 * Shows the pages of a laid-out report and prints them or saves the shown one as a picture. Page
 * number and zoom live in m_state: a button changes the state, then showPage or zoomChanged brings
 * the widgets in line with it. QRPreview1 paints straight from m_pages through a pointer, so a
 * change of the pages must be followed by showPage. One QPrinter is kept for the life of the
 * window, and m_printerChosen tells whether a set-up dialog's choice is to be used instead of the
 * system printer.
 */
#include "review/report/ui/previewwin.h"

#include "core/settings/globals.h"
#include "review/report/jpegpage.h"
#include "review/report/print/printertarget.h"
#include "review/report/ui/previewtexts.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tl::report {

namespace {

// Page images are sized at 96 pixels per inch times the zoom.
constexpr double kPixelsPerMm = 96.0 / 25.4;
// The grey border around the page inside the view.
constexpr int kBorder = 10;

// A page of 210 by 297 mm at zoom 100 gives 793.7 by 1122.5, rounded to 794 by 1123 pixels; at
// zoom 50 the width is 397.
QSize pagePixels(const ReportPage &page, int zoom)
{
    return QSize(int(std::lround(page.sizeMm.width() * kPixelsPerMm * zoom / 100.0)),
                 int(std::lround(page.sizeMm.height() * kPixelsPerMm * zoom / 100.0)));
}

// Finds the target by its object name, so renaming a widget cuts it off from its text. Names that
// match nothing are passed over.
class PreviewTextSink final : public core::ITextSink
{
public:
    explicit PreviewTextSink(QWidget &window) : m_window(window) { }
    void setCaption(const QString &object, const QString &text) override
    {
        // The window is compared first because findChild searches its children and not the window
        // itself.
        if (object == m_window.objectName())
            m_window.setWindowTitle(text);
        else if (auto *label = m_window.findChild<QLabel *>(object))
            label->setText(text);
        else if (auto *button = m_window.findChild<QToolButton *>(object))
            button->setText(text);
    }
    void setHint(const QString &object, const QString &text) override
    {
        if (auto *w = m_window.findChild<QToolButton *>(object))
            w->setToolTip(text);
    }
    void setColumnTitle(const QString &, int, const QString &) override { }
    void setColumnWidth(const QString &, int, int) override { }
    void setItems(const QString &, const QStringList &, int) override { }

private:
    QWidget &m_window;
};

} // namespace

// The page image: the shown page painted at the zoom's size; a double-click
// turns the page.
class PageView final : public QWidget
{
public:
    explicit PageView(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("QRPreview1")); }

    // Points into the window's page list and is not owned. Null leaves the view blank.
    const ReportPage *page = nullptr;
    std::function<void()> doubleClicked;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The page is drawn to fill the widget, so the fixed size set by zoomChanged is what makes
        // the zoom.
        if (page)
            renderPage(painter, *page, QRectF(rect()));
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        event->accept();
        if (doubleClicked)
            doubleClicked();
    }
};

// Returns false on cancel and leaves choice untouched, so the caller's values stay valid. The
// printer itself is changed by the presets in either case.
bool SystemPrintDialog::ask(QPrinter &printer, int pageCount, PrintChoice &choice)
{
    // The range and the copy count are set before the dialog is made, so it opens with the whole
    // report and one copy.
    printer.setFromTo(1, pageCount);
    printer.setCopyCount(1);
    QPrintDialog dialog(&printer, m_parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pageCount);
    dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The whole report is the answer unless a range was picked; QPrinter gives 0 as fromPage when
    // none is set. Of five pages, "all" gives 1 to 5 and a range of 2 to 3 gives just those two.
    choice.fromPage = 1;
    choice.toPage = pageCount;
    if (dialog.printRange() == QAbstractPrintDialog::PageRange && printer.fromPage() > 0) {
        choice.fromPage = printer.fromPage();
        choice.toPage = printer.toPage();
    }
    choice.copies = std::max(1, printer.copyCount());
    return true;
}

PreviewWin::PreviewWin(const core::AppGlobals &g, ReportPages pages, Services services, QWidget *parent)
    : QDialog(parent), m_g(g), m_pages(std::move(pages)), m_services(services)
{
    setObjectName(QStringLiteral("PreviewWin"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(1024, 635);

    // Held as a function so that another print target can be put in its place; ToolButton10Click
    // calls it for each job.
    makePrintTarget = [](QPrinter &printer) { return std::make_unique<PrinterTarget>(printer); };

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    // addWidget makes the button a child of the bar, which the loop below relies on to find it.
    auto zoomButton = [&](const char *name, const QString &text, void (PreviewWin::*slot)()) {
        QToolButton *b = addButton(QLatin1String(name), text, true);
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    zoomButton("TBtn_ZoomToWidth", QStringLiteral("\u2194"), &PreviewWin::TBtn_ZoomToWidthClick)->setChecked(true);
    zoomButton("TBtn_ZoomToFit", QStringLiteral("\u25a1"), &PreviewWin::TBtn_ZoomToFitClick);
    zoomButton("TBtn_ZoomIn", QStringLiteral("+"), &PreviewWin::TBtn_ZoomInClick);
    zoomButton("TBtn_ZoomOut", QStringLiteral("\u2212"), &PreviewWin::TBtn_ZoomOutClick);
    zoomButton("TBtn_Zoom100", QStringLiteral("1:1"), &PreviewWin::TBtn_Zoom100Click);
    // Must run before the report buttons join the bar: they are checkable too and would be grouped
    // with the zoom buttons.
    for (auto *b : bar->findChildren<QToolButton *>())
        if (b->isCheckable())
            b->setAutoExclusive(true);

    lblZoom = new QLabel(QStringLiteral("%"), this);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    lblZoom->setFixedWidth(55);
    lblZoom->setAlignment(Qt::AlignCenter);
    bar->addWidget(lblZoom);
    bar->addSeparator();

    QToolButton *setup = addButton(QStringLiteral("ToolButton8"), QStringLiteral("\u2699"), false);
    bar->addWidget(setup);
    connect(setup, &QToolButton::clicked, this, &PreviewWin::ToolButton8Click);
    QToolButton *print = addButton(QStringLiteral("ToolButton10"), QStringLiteral("Print"), false);
    print->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    bar->addWidget(print);
    connect(print, &QToolButton::clicked, this, &PreviewWin::ToolButton10Click);
    QToolButton *save = addButton(QStringLiteral("ToolButton3"), QStringLiteral("JPG"), false);
    bar->addWidget(save);
    connect(save, &QToolButton::clicked, this, &PreviewWin::ToolButton3Click);

    TBtn_sep2 = bar->addSeparator();
    lblReport = new QLabel(QStringLiteral("Report :"), this);
    lblReport->setObjectName(QStringLiteral("lblReport"));
    lblReport->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A widget in a QToolBar is shown or hidden through the action addWidget returns, not through
    // the widget, so the actions are kept.
    m_reportLabelAction = bar->addWidget(lblReport);
    // In ReportKind order; the glyphs stand in for icons, the hints name the reports.
    static constexpr struct {
        const char *name;
        const char16_t *glyph;
    } kReportButtons[] = {
        {"TBtn_snuReport", u"\u263e"},  {"TBtn_apnReport", u"\u2248"},  {"TBtn_comReport", u"\u03a3"},
        {"TBtn_listReport", u"\u2637"}, {"TBtn_timeReport", u"\u25f7"}, {"TBtn_descReport", u"\u2198"},
    };
    for (size_t i = 0; i < m_reportButtons.size(); ++i) {
        QToolButton *b =
            addButton(QLatin1String(kReportButtons[i].name), QString::fromUtf16(kReportButtons[i].glyph), true);
        m_reportButtons[i] = b;
        m_reportActions[i] = bar->addWidget(b);
        // The same index links button, action and kind here and in showReportButtons, so the table
        // above must keep this order.
        const auto kind = AllReportKinds[i];
        // Not grouped: each button is a Tab stop of its own, and the pressed
        // one follows the chooser, also when it refuses the switch.
        connect(b, &QToolButton::clicked, this, [this, kind] {
            if (m_onSwitch)
                m_onSwitch(kind);
            showReportButtons();
        });
    }
    TBtn_sep3 = bar->addSeparator();

    ToolButton2 = addButton(QStringLiteral("ToolButton2"), QStringLiteral("\u25c0"), false);
    bar->addWidget(ToolButton2);
    connect(ToolButton2, &QToolButton::clicked, this, &PreviewWin::ToolButton2Click);
    // Sample text, replaced by showPage before the constructor ends.
    lblPages = new QLabel(QStringLiteral("2/3"), this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    lblPages->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblPages->setStyleSheet(QStringLiteral("color: blue"));
    lblPages->setAlignment(Qt::AlignCenter);
    lblPages->setMinimumWidth(55);
    m_pagesAction = bar->addWidget(lblPages);
    ToolButton6 = addButton(QStringLiteral("ToolButton6"), QStringLiteral("\u25b6"), false);
    bar->addWidget(ToolButton6);
    connect(ToolButton6, &QToolButton::clicked, this, &PreviewWin::ToolButton6Click);
    QToolButton *close = addButton(QStringLiteral("ToolButton5"), QStringLiteral("\u2715"), false);
    bar->addWidget(close);
    connect(close, &QToolButton::clicked, this, &QDialog::close);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PreviewScroll"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignCenter);
    QRPreview1 = new PageView(m_scroll);
    QRPreview1->doubleClicked = [this] { QRPreview1DblClick(); };
    // The scroll area takes ownership of the view. It does not resize the view by itself, so a
    // page larger than the window gets scroll bars.
    m_scroll->setWidget(QRPreview1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    showReportButtons();

    Timer1.setSingleShot(true);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &PreviewWin::Timer1Timer);

    // Every page of a laid-out report is there from the start.
    for (int n = 1; n <= int(m_pages.size()); ++n)
        m_state.pageAvailable(n);
    showPage();
    zoomChanged();
}

PreviewWin::~PreviewWin() = default;

QToolButton *PreviewWin::addButton(const QString &name, const QString &text, bool checkable)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    // At least 45 pixels, wider where the user's language needs it
    // ("Drucken", "Imprimer").
    b->setMinimumWidth(45);
    return b;
}

void PreviewWin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A restored window keeps its page and zoom; FormShow would send it back to page 1.
    if (!event->spontaneous())
        FormShow();
}

void PreviewWin::FormShow()
{
    PreviewTextSink sink(*this);
    LoadPreviewTexts(m_g, sink);
    m_state.showPage(1);
    showPage();
    // The page is fitted to the width at once below and again when the timer fires after a second,
    // using the viewport's width at that time.
    Timer1.start();
    if (auto *b = findChild<QToolButton *>(QStringLiteral("TBtn_ZoomToWidth"))) {
        b->setChecked(true);
        TBtn_ZoomToWidthClick();
    }
    showReportButtons();
}

// onSwitch may be empty; a click on a report button then just resets the buttons to the state in
// m_buttons.
void PreviewWin::setReportButtons(const ReportButtons &buttons, std::function<void(ReportKind)> onSwitch)
{
    m_buttons = buttons;
    m_onSwitch = std::move(onSwitch);
    showReportButtons();
}

void PreviewWin::showReportButtons()
{
    // The report buttons, the word before them and both separators show only
    // for a chooser's report.
    const bool shown = m_buttons.shown();
    m_reportLabelAction->setVisible(shown);
    TBtn_sep2->setVisible(shown);
    TBtn_sep3->setVisible(shown);
    for (size_t i = 0; i < m_reportButtons.size(); ++i) {
        const ReportKind kind = AllReportKinds[i];
        // Visible, enabled and pressed are independent, so a report without data can stay in the
        // bar as a grey button.
        m_reportActions[i]->setVisible(m_buttons.visible.contains(kind));
        m_reportButtons[i]->setEnabled(m_buttons.enabled.contains(kind));
        m_reportButtons[i]->setChecked(m_buttons.pressed == kind);
    }
}

// Swaps the report in the open window. The zoom is carried over, while the page state starts
// afresh because the new report can have fewer pages. The switch callback stays as
// setReportButtons left it.
void PreviewWin::replaceReport(ReportPages pages, const ReportButtons &buttons)
{
    m_pages = std::move(pages);
    const int zoom = m_state.zoom();
    m_state = PreviewState{};
    m_state.setZoom(zoom);
    for (int n = 1; n <= int(m_pages.size()); ++n)
        m_state.pageAvailable(n);
    m_buttons = buttons;
    showReportButtons();
    // Must run before control returns to the event loop: until then QRPreview1 still points into
    // the replaced page list.
    showPage();
    zoomChanged();
}

void PreviewWin::useChosenPrinter(const QString &printerName)
{
    if (printerName.isEmpty())
        return;
    // The format may still be PDF from an earlier choice or from ToolButton8Click, so it is set
    // back to native before the name is given.
    m_printer->setOutputFormat(QPrinter::NativeFormat);
    m_printer->setPrinterName(printerName);
    m_printerChosen = true;
}

void PreviewWin::useChosenPdf(const QString &path)
{
    if (path.isEmpty())
        return;
    usePdfPrinter(*m_printer, path);
    m_printerChosen = true;
}

// A native printer counts as an output by itself, a PDF printer only once it has a file name to
// write to.
bool PreviewWin::chosenOutput() const
{
    return m_printer->outputFormat() == QPrinter::NativeFormat || !m_printer->outputFileName().isEmpty();
}

bool PreviewWin::preparePrinter()
{
    // A printer or a PDF file chosen in a set-up dialog is used as chosen.
    if (m_printerChosen && chosenOutput())
        return true;
    // Reached when nothing was chosen or when the choice has no usable output. The callers take
    // false as the sign that no printer is installed.
    return useSystemPrinter(*m_printer, m_services.printers);
}

// Also the size of the saved JPG, so a picture is stored at the zoom on the screen. Pages count
// from 1 in m_state and from 0 in the list.
QSize PreviewWin::pageImageSize() const
{
    if (m_pages.isEmpty())
        return {};
    return pagePixels(m_pages.at(m_state.page() - 1), m_state.zoom());
}

void PreviewWin::showPage()
{
    const bool paging = m_state.pagingEnabled();
    ToolButton2->setEnabled(paging);
    ToolButton6->setEnabled(paging);
    m_pagesAction->setVisible(paging);
    lblPages->setText(m_state.pagesLabel());
    // The pointer stays good as long as m_pages is not changed, which replaceReport does and then
    // calls this method again.
    QRPreview1->page = m_pages.isEmpty() ? nullptr : &m_pages.at(m_state.page() - 1);
    QRPreview1->update();
}

void PreviewWin::zoomChanged()
{
    QRPreview1->setFixedSize(pageImageSize());
    QRPreview1->update();
    lblZoom->setText(m_state.zoomLabel());
}

void PreviewWin::TBtn_ZoomToWidthClick()
{
    if (m_pages.isEmpty())
        return;
    const int available = m_scroll->viewport()->width() - 2 * kBorder;
    const double width100 = m_pages.at(m_state.page() - 1).sizeMm.width() * kPixelsPerMm;
    // With a viewport 1000 pixels wide, 980 are left for the page; 980 * 100 / 793.7 is 123.5, cut
    // to 123 so the page does not come out too wide. The clamp also catches a viewport narrower
    // than the two borders, where the result would be negative.
    m_state.setZoom(std::clamp(int(available * 100.0 / width100), PreviewState::kMinZoom, PreviewState::kMaxZoom));
    zoomChanged();
}

void PreviewWin::TBtn_ZoomToFitClick()
{
    if (m_pages.isEmpty())
        return;
    const QSize view = m_scroll->viewport()->size() - QSize(2 * kBorder, 2 * kBorder);
    const QSizeF page100 = m_pages.at(m_state.page() - 1).sizeMm * kPixelsPerMm;
    // The tighter direction decides. For a 210 by 297 mm page and a viewport of 1000 by 600, the
    // width allows 123 and the height 580 * 100 / 1122.5 = 51, so the zoom becomes 51 if the
    // limits allow it.
    const double zoom = std::min(view.width() * 100.0 / page100.width(), view.height() * 100.0 / page100.height());
    m_state.setZoom(std::clamp(int(zoom), PreviewState::kMinZoom, PreviewState::kMaxZoom));
    zoomChanged();
}

void PreviewWin::TBtn_ZoomInClick()
{
    m_state.zoomIn();
    zoomChanged();
}

void PreviewWin::TBtn_ZoomOutClick()
{
    m_state.zoomOut();
    zoomChanged();
}

void PreviewWin::TBtn_Zoom100Click()
{
    m_state.setZoom(100);
    zoomChanged();
}

void PreviewWin::Timer1Timer()
{
    Timer1.stop();
    TBtn_ZoomToWidthClick();
}

void PreviewWin::ToolButton2Click()
{
    m_state.previousPage();
    showPage();
}

void PreviewWin::ToolButton6Click()
{
    m_state.nextPage();
    showPage();
}

void PreviewWin::QRPreview1DblClick() { ToolButton6Click(); }

void PreviewWin::ToolButton8Click()
{
    if (m_pages.isEmpty())
        return;
    // The set-up keeps its printer and settings for the print button; with no
    // printer installed the dialog offers the PDF printer.
    if (!preparePrinter())
        m_printer->setOutputFormat(QPrinter::PdfFormat);
    PrintChoice choice{1, int(m_pages.size()), 1};
    // The page range in choice is dropped, as nothing is printed here. The choice is remembered if
    // the dialog was accepted and the printer has somewhere to write, so an accepted PDF without a
    // file name does not count.
    if (m_services.printDialog.ask(*m_printer, int(m_pages.size()), choice) && chosenOutput())
        m_printerChosen = true;
}

void PreviewWin::ToolButton10Click()
{
    if (m_pages.isEmpty())
        return;
    QPrinter &printer = *m_printer;
    PrintChoice choice{1, int(m_pages.size()), 1};
    if (preparePrinter()) {
        // A cancelled dialog ends the job before a print target is made.
        if (!m_services.printDialog.ask(printer, int(m_pages.size()), choice))
            return;
    } else {
        // No printer installed: the PDF printer keeps the whole report in a file.
        platform::IFileDialogs::Request request;
        request.caption = windowTitle();
        request.filter = platform::fileFilterFromClassic(QStringLiteral("*.pdf|*.PDF"));
        if (!m_fileName.isEmpty())
            request.fileName = m_fileName + QStringLiteral(".pdf");
        // The user agrees to a PDF first and picks the file afterwards; a "no" or an empty file
        // name ends the job without output.
        if (m_services.messages.show(previewText(m_g, QStringLiteral("pdfPrinter")), m_g.texts.sysInfo,
                                     platform::IMessages::Icon::Question, platform::IMessages::Buttons::YesNo)
            != platform::IMessages::Answer::Yes)
            return;
        QString path = m_services.files.saveFile(request);
        if (path.isEmpty())
            return;
        // The ending is added when missing, in either case of letters: "night" becomes
        // "night.pdf", "night.PDF" stays.
        if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        usePdfPrinter(printer, path);
    }
    const std::unique_ptr<IPrintTarget> target = makePrintTarget(printer);
    // On the PDF path choice still holds its first values, so the file gets all pages once. On the
    // other path it holds what the dialog returned.
    if (!printPages(*target, m_pages, choice.fromPage, choice.toPage, choice.copies))
        m_services.messages.show(previewText(m_g, QStringLiteral("printFail")), m_g.texts.sysWarn,
                                 platform::IMessages::Icon::Error);
}

// Saves the page on the screen, not the whole report. With the base name "rec", page 2 of 3 is
// proposed as rec_2.jpg and a report of one page as rec.jpg.
void PreviewWin::ToolButton3Click()
{
    if (m_pages.isEmpty())
        return;
    platform::IFileDialogs::Request request;
    request.caption = windowTitle();
    request.filter = platform::fileFilterFromClassic(QStringLiteral("*.jpg|*.JPG"));
    // One picture per page: the page number is part of the name.
    if (!m_fileName.isEmpty())
        request.fileName = m_fileName + (m_pages.size() > 1 ? QStringLiteral("_%1").arg(m_state.page()) : QString())
                           + QStringLiteral(".jpg");
    const QString chosen = m_services.files.saveFile(request);
    if (chosen.isEmpty())
        return;
    // The name is settled before the test for an existing file, so the question is about the file
    // that will really be written.
    const QString path = jpegFileName(chosen);
    if (QFileInfo::exists(path)
        && m_services.messages.show(path + QLatin1Char(' ') + m_g.texts.fExistRep, m_g.texts.sysWarn,
                                    platform::IMessages::Icon::Question, platform::IMessages::Buttons::YesNo)
               != platform::IMessages::Answer::Yes)
        return;
    QString error;
    // The reason for a failure comes back in error and is put behind the translated message.
    if (!saveJpegPage(m_pages.at(m_state.page() - 1), pageImageSize(), path, kJpegQuality, &error))
        m_services.messages.show(previewText(m_g, QStringLiteral("saveFail")) + QLatin1Char(' ') + error,
                                 m_g.texts.sysWarn, platform::IMessages::Icon::Error);
}

} // namespace tl::report

#include "moc_previewwin.cpp"
