/*
 * Lets the user pick one report and preview it, or preview several as one document. Which report
 * is checked lives in m_rules; a click goes to the rules first and syncRadios then copies their
 * state back to the radio buttons. setSources has to come before the dialog is shown, because
 * FormShow takes the pictures and counts from m_sources at that moment. A preview asks the rules
 * for a decision, fetches the pages from the catalogue and hands them to m_preview, whose report
 * buttons come back in through switchReport.
 */
#include "review/report/ui/form_print.h"

#include "core/settings/globals.h"
#include "core/texts/ui/widgettextsink.h"
#include "review/report/choosers/choosertexts.h"
#include "tl/platform/messages.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tl::report {

// The dialog keeps g by reference, so the globals must outlive it.
TForm_Print::TForm_Print(const core::AppGlobals &g, PreviewWin::Services services, QWidget *parent)
    : QDialog(parent), m_g(g), m_services(services), m_preview(g, services, *this)
{
    setObjectName(QStringLiteral("Form_Print"));
    setWindowTitle(QStringLiteral("Print"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *group = new QGroupBox(QStringLiteral("Report"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *groupLayout = new QVBoxLayout(group);
    const struct {
        ReportKind kind;
        const char *name;
        const char *text;
    } radios[] = {
        {ReportKind::ComReport, "comreport", "General summary"},
        {ReportKind::ListChart, "chartlist", "Brief analysis"},
        {ReportKind::TimeList, "timelist", "Time shares"},
        {ReportKind::DesReport, "DesReport", "Desaturation events"},
    };
    for (const auto &r : radios) {
        auto *radio = new QRadioButton(QLatin1String(r.text), group);
        radio->setObjectName(QLatin1String(r.name));
        // The rules keep one report checked; Qt's grouping would not follow them.
        radio->setAutoExclusive(false);
        groupLayout->addWidget(radio);
        // Report kinds without a row in the table keep a null entry here, and syncRadios tests for
        // that.
        m_radios[size_t(r.kind)] = radio;
        // The lambda needs its own copy of the kind: radios is a local array and is gone by the
        // time a click arrives.
        const ReportKind kind = r.kind;
        // clicked comes from the user and not from setChecked, so syncRadios can set the buttons
        // without calling back into radioClicked.
        connect(radio, &QRadioButton::clicked, this, [this, kind] { radioClicked(kind); });
    }

    const ChooserButtons buttons = makeChooserButtons(*this);
    Button1 = buttons.Button1;
    connect(buttons.btnPrtAll, &QPushButton::clicked, this, &TForm_Print::btnPrtAllClick);
    connect(Button1, &QPushButton::clicked, this, &TForm_Print::Button1Click);
    connect(buttons.Button2, &QPushButton::clicked, this, &TForm_Print::Button2Click);

    auto *layout = new QVBoxLayout(this);
    // The chooser takes the size of what it shows (the SpO2 group may hide).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(group);
    layout->addLayout(buttons.row);
}

TForm_Print::~TForm_Print() = default;

void TForm_Print::setSources(ChooserSources sources) { m_sources = std::move(sources); }

void TForm_Print::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window
    // returns. Running FormShow then would free the preview and set the rules up again in the
    // middle of a session.
    if (!event->spontaneous())
        FormShow();
}

void TForm_Print::FormShow()
{
    m_preview.free();
    core::WidgetTextSink sink(this);
    LoadPrintTexts(m_g, sink);
    m_pictures = takeChooserPictures(m_sources, false);
    // The rules must have the new counts before the next lines read the enabled and checked states
    // from them.
    m_rules.show(m_sources.counts, m_sources.catalogue.rowCount(ReportKind::DesReport));
    m_radios[size_t(ReportKind::DesReport)]->setEnabled(m_rules.isEnabled(ReportKind::DesReport));
    syncRadios();
    m_radios[size_t(ReportKind::ComReport)]->setFocus();
}

void TForm_Print::radioClicked(ReportKind kind)
{
    // With autoExclusive off, Qt unchecks a checked radio button that is clicked again; syncRadios
    // sets it back to what the rules hold.
    m_rules.check(kind);
    syncRadios();
}

void TForm_Print::syncRadios()
{
    for (ReportKind kind : AllReportKinds)
        if (QRadioButton *radio = m_radios[size_t(kind)])
            radio->setChecked(m_rules.isChecked(kind));
}

ReportInputs TForm_Print::inputsFor(ReportKind kind) const { return chooserInputs(m_pictures, kind, m_g); }

void TForm_Print::Button1Click()
{
    const PreviewDecision d = m_rules.preview();
    if (d.action == PreviewDecision::Action::NoSeData) {
        m_services.messages.show(m_g.texts.noSeData, m_g.MainTitle, platform::IMessages::Icon::Information);
        return;
    }
    // A form the catalogue does not hold has nothing to show.
    if (d.action != PreviewDecision::Action::Preview || !m_sources.catalogue.contains(d.kind))
        return;
    m_preview.show(m_sources.catalogue.pages(d.kind, inputsFor(d.kind)), m_rules.previewButtons(),
                   [this](ReportKind kind) { switchReport(kind); });
    update();
}

void TForm_Print::switchReport(ReportKind kind)
{
    // A refused kind leaves rules and radio buttons as they are. The preview window redraws its
    // own pressed button after this call.
    if (!PrintChooserRules::offers(kind))
        return;
    m_rules.check(kind);
    syncRadios();
    Button1Click();
}

void TForm_Print::btnPrtAllClick()
{
    const QList<ReportKind> list = m_rules.compositeReports();
    m_preview.showComposite(m_sources.catalogue.composite(list, [this](ReportKind kind) { return inputsFor(kind); }));
    update();
}

} // namespace tl::report

#include "moc_form_print.cpp"
