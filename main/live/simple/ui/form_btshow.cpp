/*
 * Builds the window once, then sets up a new record keeper and display engine at each show event.
 * The engine reports through hooks, which write the two numbers, the start label and the two
 * series behind the charts. What the keeper says takes another way: it waits in m_notices until
 * the event loop calls showNotices(). Closing by button or key ends in done(), which first lets
 * the engine finish the record and then asks the keeper for a problem to tell. The engine uses the
 * keeper by reference, so it is always reset first.
 */
#include "form_btshow.h"

#include "charts/ui/chartview.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "core/texts/livetexts.h"
#include "core/texts/ui/widgettextsink.h"
#include "live/display/livecaptions.h"
#include "live/records/liverecordkeeper.h"

#include <tl/datetime.h>
#include <tl/platform/desktopservices.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::live {

namespace {

QLabel *makeLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// For example 32768 (0x008000) has 0 in the low byte, 128 in the second and 0 in the third, which
// gives rgb(0, 128, 0).
QString colourStyle(int32_t stored)
{
    // Stored colours keep red in the low byte.
    return QStringLiteral("color: rgb(%1, %2, %3)")
        .arg(stored & 0xFF)
        .arg((stored >> 8) & 0xFF)
        .arg((stored >> 16) & 0xFF);
}

} // namespace

// The labels and charts are only laid out here. Texts, colours, keeper and engine follow in
// showEvent(), so display() is null until the window is first shown.
TForm_BTshow::TForm_BTshow(core::AppGlobals &g, simple::SimpleDisplayEnv env, db::Database &db, QWidget *parent,
                           platform::IMessages *messages)
    : QDialog(parent), m_g(g), m_env(std::move(env)), m_db(db), m_messages(messages)
{
    setObjectName(QStringLiteral("Form_BTshow"));
    setWindowTitle(QStringLiteral("血氧数据实时接收 "));
    resize(900, 560);

    m_numbers = new QGroupBox(this);
    m_numbers->setObjectName(QStringLiteral("GroupBox1"));
    m_numbers->setFocusPolicy(Qt::ClickFocus);
    auto *grid = new QGridLayout(m_numbers);
    m_name = makeLabel("Label5", m_numbers);
    m_caseId = makeLabel("Label6", m_numbers);
    grid->addWidget(m_name, 0, 0);
    grid->addWidget(m_caseId, 1, 0);
    grid->addWidget(makeLabel("Label1", m_numbers), 2, 0);
    grid->addWidget(makeLabel("Label2", m_numbers), 4, 0);
    Lab_sp = makeLabel("Lab_sp", m_numbers);
    Lab_pr = makeLabel("Lab_pr", m_numbers);
    for (QLabel *big : {Lab_sp, Lab_pr}) {
        QFont font = big->font();
        font.setPointSize(font.pointSize() * 4);
        font.setBold(true);
        big->setFont(font);
    }
    grid->addWidget(Lab_sp, 3, 0);
    grid->addWidget(Lab_pr, 5, 0);
    grid->setRowStretch(6, 1);
    lblStartAt = makeLabel("lblStartAt", this);
    lblRecordMessage = makeLabel("lblRecordMessage", this);
    lblRecordMessage->setWordWrap(true);
    lblRecordMessage->setStyleSheet(QStringLiteral("color: red"));
    lblRecordMessage->hide();
    m_notices.posted = [this] {
        // Queued, so the label changes only after the code that posted the notice has returned to
        // the event loop. With this window as the context, a call still waiting is dropped when
        // the window is destroyed.
        QMetaObject::invokeMethod(
            this, [this] { showNotices(); }, Qt::QueuedConnection);
    };
    BitBtn_quit = new QPushButton(this);
    BitBtn_quit->setObjectName(QStringLiteral("BitBtn_quit"));
    BitBtn_quit->setText(QStringLiteral("Speichern && Beenden"));
    BitBtn_quit->setDefault(true);
    // accept() and the reject() behind Esc both go through done(), so the record is handled the
    // same way for either.
    connect(BitBtn_quit, &QPushButton::clicked, this, &QDialog::accept);

    // The chart is given a pointer to a member series, so points added to that member later need
    // no handing over, just a notification. The 0 and 1 in the style stand until showEvent() puts
    // in the user's settings.
    auto makeChart = [this](const char *name, charts::SampleSeries *series, double low, double high, double increment) {
        auto *view = new charts::ChartView(this);
        view->setObjectName(QLatin1String(name));
        view->chart().bottomAxis().setKind(charts::AxisKind::DateTime);
        view->chart().bottomAxis().setLabelPattern(QStringLiteral("h:mm:ss"));
        view->chart().leftAxis().setRange(low, high);
        view->chart().leftAxis().setIncrement(increment);
        view->chart().setBackground(Qt::white);
        view->chart().addSeries(series, charts::SeriesStyle{charts::SeriesKind::FastLine, 0, 1});
        view->setCursorVisible(false);
        view->setMinimumHeight(150);
        return view;
    };
    Chart1 = makeChart("Chart1", &ss_spo2, 84, 101, 2);
    Chart2 = makeChart("Chart2", &ss_pr, 25, 250, 50);

    auto *charts = new QVBoxLayout;
    charts->addWidget(Chart1);
    charts->addWidget(Chart2);
    auto *body = new QHBoxLayout;
    body->addWidget(m_numbers);
    body->addLayout(charts, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblStartAt);
    bottom->addStretch();
    bottom->addWidget(BitBtn_quit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(lblRecordMessage);
    layout->addLayout(bottom);
}

TForm_BTshow::~TForm_BTshow()
{
    // Left to the member order, the series would be destroyed before the engine whose hooks write
    // to them. Resetting here ends the engine while its targets and its keeper still exist.
    m_display.reset();
    m_keeper.reset();
}

void TForm_BTshow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    lblStartAt->hide();
    core::WidgetTextSink sink(this);
    core::LoadBTshowTexts(m_g, sink);
    // Read after the texts are loaded and kept apart, because the started hook overwrites the
    // label with this caption plus the time.
    m_startCaption = lblStartAt->text();
    ss_spo2.clear();
    ss_pr.clear();
    m_name->setText(m_g.RxPatientName);
    m_caseId->setText(m_g.RxPatientCaseID);
    // The values in the user's colours, but never in the alarm's red.
    for (auto [value, setting] : {std::pair{Lab_sp, m_g.para.spo2color}, std::pair{Lab_pr, m_g.para.prcolor}}) {
        const auto colour = live::valueTextColour(setting);
        // Without a usable colour the style is emptied, which also removes one set at an earlier
        // show.
        value->setStyleSheet(colour ? colourStyle(*colour) : QString());
    }
    // The trend lines take the stored colour as it is; only the numbers go through
    // valueTextColour().
    Chart1->chart().seriesStyle(0) =
        charts::SeriesStyle{charts::SeriesKind::FastLine, m_g.para.spo2color, int(m_g.para.trendline)};
    Chart2->chart().seriesStyle(0) =
        charts::SeriesStyle{charts::SeriesKind::FastLine, m_g.para.prcolor, int(m_g.para.trendline)};

    lblRecordMessage->clear();
    lblRecordMessage->hide();
    m_display.reset();
    m_keeper.reset();
    // If the language file cannot be opened, the keeper gets the default texts.
    LiveTexts texts;
    if (const auto file = core::openLanguageFile(m_g))
        texts = LiveTexts::load(*file);
    m_keeper = std::make_unique<LiveRecordKeeper>(m_db, m_g.paths.dataDir, *m_env.scheduler, tl::now(), texts);
    // Said inside the receive path: shown from this window's own event.
    m_keeper->message = [this](const QString &text) { m_notices.post(0, text); };
    // The message callback is already set, so whatever the keeper says from here on reaches the
    // window.
    m_keeper->open({m_g.RxPatientIndexNo, m_g.RxPatientName});
    simple::SimpleDisplayHooks hooks;
    hooks.numbers = [this](const QString &spo2, const QString &pr) {
        Lab_sp->setText(spo2);
        Lab_pr->setText(pr);
    };
    hooks.started = [this](TDateTime t) {
        lblStartAt->setText(m_startCaption + QStringLiteral("  ")
                            + toQDateTime(t).toString(m_g.para.FormatDate + QStringLiteral("   hh:mm:ss")));
        lblStartAt->show();
    };
    hooks.span = [this](TDateTime from, TDateTime to, bool clear) { span(from, to, clear); };
    hooks.point = [this](TDateTime t, std::optional<int> spo2, std::optional<int> pr) { point(t, spo2, pr); };
    m_display = std::make_unique<simple::SimpleDisplay>(m_env, *m_keeper, std::move(hooks));
    // Last, because the engine may call the hooks and the keeper from this point on.
    m_display->show(m_g.RxPatientIndexNo);
}

void TForm_BTshow::done(int result)
{
    // The engine closes first: that is when the last record is stored or set aside, so
    // closeProblem() is asked only afterwards. Both pointers are null if the window was never
    // shown.
    if (m_display)
        m_display->close();
    // A record kept for later or lost is never passed over in silence: the
    // window's line goes with it, so the user gets a box.
    const QString problem = m_keeper ? m_keeper->closeProblem() : QString();
    // The window is closed before the box opens, and the problem text was copied before that.
    QDialog::done(result);
    if (problem.isEmpty())
        return;
    if (m_messages) {
        m_messages->warning(problem, windowTitle());
    } else {
        platform::MessageBoxes boxes;
        boxes.warning(problem, windowTitle());
    }
}

void TForm_BTshow::showNotices()
{
    m_notices.showWaiting([this](const LiveNotices::Notice &n) {
        // A notice already standing as a line of the label is not added again, so the same failure
        // repeated after several silences shows once.
        const QString before = lblRecordMessage->text();
        if (before.split(QLatin1Char('\n')).contains(n.text))
            return;
        lblRecordMessage->setText(before.isEmpty() ? n.text : before + QLatin1Char('\n') + n.text);
        lblRecordMessage->show();
    });
}

void TForm_BTshow::span(TDateTime from, TDateTime to, bool clear)
{
    if (clear) {
        ss_spo2.clear();
        ss_pr.clear();
    }
    // Both charts get the same range, which keeps the two trends aligned in time.
    for (charts::ChartView *view : {Chart1, Chart2}) {
        view->chart().setBottomRange(from, to);
        view->chart().allDataChanged();
        view->update();
    }
}

void TForm_BTshow::point(TDateTime t, std::optional<int> spo2, std::optional<int> pulseRate)
{
    // A missing value is entered as a null at its time, so one series can have a hole while the
    // other gets its point. addNull() takes milliseconds, addPoint() the TDateTime itself.
    spo2 ? ss_spo2.addPoint(t, *spo2) : ss_spo2.addNull(toMs(t));
    pulseRate ? ss_pr.addPoint(t, *pulseRate) : ss_pr.addNull(toMs(t));
    for (charts::ChartView *view : {Chart1, Chart2}) {
        // 0 is the index of the single series each chart was given in the constructor.
        view->chart().dataAppended(0);
        view->appended();
    }
}

} // namespace tl::live

#include "moc_form_btshow.cpp"
