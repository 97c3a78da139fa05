/*
 * Lets the user preview one report of a recording or a composite of the marked ones. m_rules holds
 * the checked report, the marks and what is enabled or visible; each click handler changes the
 * rules and then calls syncControls, which copies their state to the widgets. setSources must be
 * called before showing, as FormShow fills the pictures and the rules from m_sources. Pages come
 * from the catalogue and go to m_preview, which is freed on each new showing and on closing.
 */
#include "review/report/ui/form_snuprint.h"

#include "core/settings/globals.h"
#include "core/texts/ui/widgettextsink.h"
#include "review/report/choosers/choosertexts.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tl::report {

namespace {

// Restores the cursor however FormShow leaves.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so this push needs exactly one matching restore;
    // otherwise the wait cursor would stay for the whole application.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TForm_snuPrint::TForm_snuPrint(const core::AppGlobals &g, PreviewWin::Services services, QWidget *parent)
    : QDialog(parent), m_g(g), m_services(services), m_preview(g, services, *this)
{
    setObjectName(QStringLiteral("Form_snuPrint"));
    setWindowTitle(QStringLiteral("Print"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    const struct {
        ReportKind kind;
        const char *radio;
        const char *box;
        const char *text;
    } rows[] = {
        {ReportKind::SleepReport, "rdoSnuReport", "chkSnuRpt", "Sleep report"},
        {ReportKind::ApnReport, "rdoApnReport", "chkApnRpt", "Hypopnea/apnea report"},
        {ReportKind::ComReport, "comreport", "chkComRpt", "General summary"},
        {ReportKind::ListChart, "chartlist", "chkListRpt", "Brief analysis"},
        {ReportKind::TimeList, "timelist", "chkTimeRpt", "Time shares"},
        {ReportKind::DesReport, "DesReport", "chkDesRpt", "Desaturation events"},
    };
    auto *GBox_Snu = new QGroupBox(QStringLiteral("Sleep"), this);
    GBox_Snu->setObjectName(QStringLiteral("GBox_Snu"));
    GBox_Spo2 = new QGroupBox(QStringLiteral("SpO2"), this);
    GBox_Spo2->setObjectName(QStringLiteral("GBox_Spo2"));
    auto *snuGrid = new QGridLayout(GBox_Snu);
    auto *spo2Grid = new QGridLayout(GBox_Spo2);
    for (const auto &r : rows) {
        // The two sleep kinds go to the first group box, the other four to GBox_Spo2, which
        // syncControls can hide as a whole.
        const bool sleep = r.kind == ReportKind::SleepReport || r.kind == ReportKind::ApnReport;
        QGroupBox *box = sleep ? GBox_Snu : GBox_Spo2;
        QGridLayout *grid = sleep ? snuGrid : spo2Grid;
        auto *check = new QCheckBox(box);
        check->setObjectName(QLatin1String(r.box));
        auto *radio = new QRadioButton(QLatin1String(r.text), box);
        radio->setObjectName(QLatin1String(r.radio));
        // One radio button across both group boxes: the rules keep it.
        radio->setAutoExclusive(false);
        // The row is read once, before the check box goes in: adding a widget raises rowCount, and
        // the radio button would land one row lower. An empty QGridLayout already counts one row,
        // so the first report gets row 1, the second row 2, and row 0 stays empty.
        const int row = grid->rowCount();
        grid->addWidget(check, row, 0);
        grid->addWidget(radio, row, 1);
        grid->setColumnStretch(1, 1);
        m_radios[size_t(r.kind)] = radio;
        m_boxes[size_t(r.kind)] = check;
        // Copied so that the lambdas do not refer to the local rows table after the constructor
        // has ended.
        const ReportKind kind = r.kind;
        connect(radio, &QRadioButton::clicked, this, [this, kind] { radioClicked(kind); });
        // clicked is sent for user clicks and not for setChecked, so syncControls can update both
        // kinds of button without re-entering the handlers.
        connect(check, &QCheckBox::clicked, this, [this, kind](bool on) { boxClicked(kind, on); });
    }

    chkSelectAll = new QCheckBox(QStringLiteral("Select all"), this);
    chkSelectAll->setObjectName(QStringLiteral("chkSelectAll"));
    connect(chkSelectAll, &QCheckBox::clicked, this, &TForm_snuPrint::chkSelectAllClick);

    const ChooserButtons buttons = makeChooserButtons(*this);
    Button1 = buttons.Button1;
    connect(buttons.btnPrtAll, &QPushButton::clicked, this, &TForm_snuPrint::btnPrtAllClick);
    connect(Button1, &QPushButton::clicked, this, &TForm_snuPrint::Button1Click);
    connect(buttons.Button2, &QPushButton::clicked, this, &TForm_snuPrint::Button2Click);

    auto *layout = new QVBoxLayout(this);
    // The chooser takes the size of what it shows (the SpO2 group may hide).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(GBox_Snu);
    layout->addWidget(GBox_Spo2);
    layout->addWidget(chkSelectAll);
    layout->addLayout(buttons.row);
}

TForm_snuPrint::~TForm_snuPrint() = default;

void TForm_snuPrint::setSources(ChooserSources sources) { m_sources = std::move(sources); }

void TForm_snuPrint::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window that the system merely restores keeps its marks, its checked report and its open
    // preview.
    if (!event->spontaneous())
        FormShow();
}

void TForm_snuPrint::closeEvent(QCloseEvent *event)
{
    // Button2 ends in close() too, so leaving by that button also frees the preview.
    m_preview.free();
    QDialog::closeEvent(event);
}

void TForm_snuPrint::FormShow()
{
    m_preview.free();
    core::WidgetTextSink sink(this);
    LoadSnuPrintTexts(m_g, sink);
    // Destroyed at the end of the function, so the wait cursor covers taking the pictures and
    // setting up the rules.
    const WaitCursor wait;
    // Button1 stays disabled until pictures, rules and controls belong to the same sources.
    Button1->setEnabled(false);
    m_pictures = takeChooserPictures(m_sources, true);
    m_rules.show(m_sources.counts, m_sources.catalogue.rowCount(ReportKind::ApnReport),
                 m_sources.catalogue.rowCount(ReportKind::DesReport));
    // setChecked sends no clicked signal, so chkSelectAllClick does not run here; the marks of the
    // single reports come from m_rules.show.
    chkSelectAll->setChecked(true);
    syncControls();
    Button1->setEnabled(true);
    m_radios[size_t(ReportKind::SleepReport)]->setFocus();
}

void TForm_snuPrint::syncControls()
{
    GBox_Spo2->setVisible(m_rules.spo2BoxVisible());
    for (ReportKind kind : AllReportKinds) {
        const size_t i = size_t(kind);
        // No null test is needed: the constructor's table gives each of the six kinds a radio
        // button and a check box.
        m_radios[i]->setChecked(m_rules.isChecked(kind));
        m_radios[i]->setEnabled(m_rules.isEnabled(kind));
        m_boxes[i]->setChecked(m_rules.isSelected(kind));
        m_boxes[i]->setVisible(m_rules.selectBoxVisible(kind));
    }
}

void TForm_snuPrint::radioClicked(ReportKind kind)
{
    m_rules.check(kind);
    syncControls();
}

void TForm_snuPrint::boxClicked(ReportKind kind, bool on)
{
    // The check box has already toggled when the click arrives. syncControls sets it again from
    // the rules, so the screen shows the mark they hold, not the one the click made.
    m_rules.setSelected(kind, on);
    syncControls();
}

void TForm_snuPrint::chkSelectAllClick()
{
    // The box has its new state by now, so isChecked tells whether to mark or to unmark the
    // reports.
    m_rules.selectAll(chkSelectAll->isChecked());
    syncControls();
}

ReportInputs TForm_snuPrint::inputsFor(ReportKind kind) const { return chooserInputs(m_pictures, kind, m_g); }

void TForm_snuPrint::Button1Click()
{
    // Disabled for the whole call, so a second click cannot start another preview while a message
    // is open. The branches below do not return early, because Button1 is enabled again at the
    // end.
    Button1->setEnabled(false);
    const PreviewDecision d = m_rules.preview();
    if (d.action == PreviewDecision::Action::NoSeData)
        m_services.messages.show(m_g.texts.noSeData, m_g.MainTitle, platform::IMessages::Icon::Information);
    else if (d.action == PreviewDecision::Action::Preview && m_sources.catalogue.contains(d.kind))
        m_preview.show(m_sources.catalogue.pages(d.kind, inputsFor(d.kind)), m_rules.previewButtons(),
                       [this](ReportKind kind) { switchReport(kind); });
    update();
    Button1->setEnabled(true);
}

void TForm_snuPrint::switchReport(ReportKind kind)
{
    // This chooser has a radio button for each kind the preview can ask for, so the request goes
    // straight to the rules.
    m_rules.check(kind);
    syncControls();
    Button1Click();
}

void TForm_snuPrint::btnPrtAllClick()
{
    const QList<ReportKind> list = m_rules.compositeReports();
    // With no report marked there is no document to build, so the user gets a message and an open
    // preview is left alone.
    if (m_rules.SelectedReportCount() == 0) {
        m_services.messages.show(m_g.texts.selData, m_g.texts.sysInfo, platform::IMessages::Icon::Information);
        return;
    }
    // inputsFor is passed as a function, so the inputs can be made for each report kind from the
    // pictures FormShow took.
    m_preview.showComposite(m_sources.catalogue.composite(list, [this](ReportKind kind) { return inputsFor(kind); }));
    update();
}

} // namespace tl::report

#include "moc_form_snuprint.cpp"
