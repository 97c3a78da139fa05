/*
 * Lets the user edit the event thresholds on tabbed pages and shows the rules they form as
 * sentences. FormShow reads the settings into AppGlobals, loads the texts and fills the edits
 * through setTexts; texts() collects the edits again for the sentences and for OK. Edits,
 * kEventFields and EventTexts share one index, so their order must agree. Nothing is saved until
 * Btn_okClick, which puts the numbers saveEventSettings returns back into the edits before it
 * accepts.
 */
#include "core/eventset/ui/form_eventset.h"

#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "core/texts/coreloaders.h"
#include "core/texts/ui/widgettextsink.h"
#include "tl/platform/handlerguard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tl::core {
namespace {

QLabel *namedLabel(const char *name, const char *design, QWidget *parent)
{
    auto *l = new QLabel(QLatin1String(design), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Starts empty; buildSentences sets the text. Wrapping and the minimum height leave room for a
// sentence longer than one line.
QLabel *sentenceLabel(const char *name, QWidget *parent)
{
    auto *l = namedLabel(name, "", parent);
    l->setWordWrap(true);
    l->setMinimumHeight(44);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setStyleSheet(QStringLiteral("color: #2B6CB0;"));
    return l;
}

} // namespace

TForm_eventset::TForm_eventset(AppGlobals &g, platform::IMessages &messages, QWidget *parent)
    : QDialog(parent), m_g(g), m_messages(messages)
{
    setObjectName(QStringLiteral("Form_eventset"));
    setWindowTitle(QStringLiteral("Event settings"));

    // The edits are made before the pages because row() places them by index; adding one to a
    // page's grid moves it from the dialog to that page.
    for (int i = 0; i < kEventFieldCount; ++i) {
        const EventField &f = kEventFields[size_t(i)];
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(f.edit));
        e->setFixedWidth(80);
        e->setAlignment(Qt::AlignRight);
        if (f.digitsOnly) {
            // Typed and pasted text obey the same rule: digits alone.
            e->setMaxLength(f.maxChars);
            // The count from 0 makes an empty edit acceptable input. No change handler is
            // connected in this branch, so a field that appears in a sentence must not be
            // digitsOnly, or its sentence would go stale while the user types.
            e->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(f.maxChars)), e));
        } else {
            if (i == Drop)
                e->setMaxLength(2);
            connect(e, &QLineEdit::textChanged, this, [this, e, i](const QString &text) {
                const QString kept = applyChangeRule(kEventFields[size_t(i)], text);
                if (kept != text) {
                    // Setting the text would emit textChanged and enter this handler again.
                    // Blocked, the sentences are built once, below, from the corrected text.
                    const QSignalBlocker block(e);
                    e->setText(kept);
                }
                buildSentences();
            });
        }
        edits[size_t(i)] = e;
    }

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Returns the grid of a new page. The grid is the page's layout, so parentWidget() on it gives
    // the page to the labels made later.
    auto page = [this](const char *name, const char *design) {
        auto *p = new QWidget;
        p->setObjectName(QLatin1String(name));
        PageControl1->addTab(p, QLatin1String(design));
        auto *grid = new QGridLayout(p);
        grid->setContentsMargins(16, 16, 16, 12);
        grid->setHorizontalSpacing(12);
        grid->setColumnStretch(2, 1);
        return grid;
    };
    auto row = [this](QGridLayout *grid, int r, const char *label, const char *design, int edit) {
        grid->addWidget(namedLabel(label, design, grid->parentWidget()), r, 0);
        grid->addWidget(edits[size_t(edit)], r, 1);
    };

    QGridLayout *se = page("Tab_SE", "SpO2 events");
    row(se, 0, "Label4", "Least SpO2 drop (%)", Drop);
    row(se, 1, "Label5", "Least duration (s)", Sd);
    Label7 = sentenceLabel("Label7", se->parentWidget());
    se->addWidget(Label7, 2, 0, 1, 3);
    se->setRowStretch(3, 1);

    QGridLayout *pe = page("Tab_PE", "Pulse-rate events");
    row(pe, 0, "Label2", "Least pulse-rate change (bpm)", Change);
    row(pe, 1, "Label3", "Least duration (s)", Pd);
    Label1 = sentenceLabel("Label1", pe->parentWidget());
    pe->addWidget(Label1, 2, 0, 1, 3);
    pe->setRowStretch(3, 1);

    // The suspected-apnoea rule keeps its page, hidden.
    QGridLayout *sas = page("Tab_SAS", "Suspected apnea");
    sas->addWidget(edits[Time], 0, 1);
    sas->addWidget(edits[Event], 1, 1);
    Label6 = sentenceLabel("Label6", sas->parentWidget());
    sas->addWidget(Label6, 2, 0, 1, 3);
    // Tab index 2 is the third page() call, so a page added before it would shift the number. The
    // hidden edits still take part in texts() and setTexts, so OK saves Time and Event with the
    // rest.
    PageControl1->setTabVisible(2, false);

    QGridLayout *sta = page("Tab_Spo2Sta", "SpO2 statistics");
    row(sta, 0, "Label8", "SpO2 reference level (%)", Level);
    int r = 1;
    for (const char *name : {"Label9", "Label10", "Label11"}) {
        QLabel *note = namedLabel(name, "", sta->parentWidget());
        note->setWordWrap(true);
        sta->addWidget(note, r++, 0, 1, 3);
    }
    sta->setRowStretch(r, 1);

    QGridLayout *resp = page("Tab_Resp", "Respiratory events");
    QLabel *heading = namedLabel("lblResp", "Respiratory events", resp->parentWidget());
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    resp->addWidget(heading, 0, 0, 1, 3);
    row(resp, 1, "lblRespD", "Least event duration (s)", RespD);
    row(resp, 2, "lblApnea", "Apnea: airflow below (%)", Apnea);
    row(resp, 3, "lblHypopnea", "Hypopnea: airflow below (%)", Hypopnea);
    row(resp, 4, "lblSnore", "Snore sensitivity (400 to 1000)", Snore);
    resp->setRowStretch(5, 1);

    auto button = [this](const char *name, const char *design) {
        auto *b = new QPushButton(QLatin1String(design), this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumWidth(96);
        return b;
    };
    Btn_default = button("Btn_default", "Defaults");
    Btn_ok = button("Btn_ok", "OK");
    Btn_cancel = button("Btn_cancel", "Cancel");
    Btn_ok->setDefault(true);
    connect(Btn_ok, &QPushButton::clicked, this,
            [this] { platform::runGuarded(m_messages, m_g.texts.sysInfo, [this] { Btn_okClick(); }); });
    connect(Btn_default, &QPushButton::clicked, this, [this] { Btn_defaultClick(); });
    connect(Btn_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Btn_default);
    buttons->addStretch();
    buttons->addWidget(Btn_ok);
    buttons->addWidget(Btn_cancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(PageControl1, 1);
    all->addLayout(buttons);
    setMinimumSize(720, 330);
    PageControl1->setUsesScrollButtons(false);
}

EventTexts TForm_eventset::texts() const
{
    EventTexts out;
    for (int i = 0; i < kEventFieldCount; ++i)
        out[size_t(i)] = edits[size_t(i)]->text();
    return out;
}

void TForm_eventset::setTexts(const EventTexts &values)
{
    for (int i = 0; i < kEventFieldCount; ++i) {
        // Without the block, the edits with a change handler would rebuild the sentences from a
        // mix of new and old values. Texts set here therefore bypass applyChangeRule, and the
        // sentences need the one call after the loop.
        const QSignalBlocker block(edits[size_t(i)]);
        edits[size_t(i)]->setText(values[size_t(i)]);
    }
    buildSentences();
}

void TForm_eventset::buildSentences()
{
    const EventSentences s = buildEventSentences(m_g.texts, texts(), m_g.LanguageIndex);
    Label7->setText(s.se);
    Label1->setText(s.pe);
    Label6->setText(s.sas);
}

// Reading the settings again drops edits left from a cancelled visit. setTexts comes last because
// its sentences need both the settings and the loaded texts.
void TForm_eventset::FormShow()
{
    ReadEventSettings(m_g);
    PageControl1->setCurrentIndex(0);
    WidgetTextSink sink(this);
    LoadEventsetTexts(m_g, sink);
    setTexts(eventTextsFromSettings(m_g));
}

void TForm_eventset::Btn_okClick()
{
    // The returned numbers can differ from the typed text: an emptied Sd comes back as 0, a snore
    // of 1001 as 400. If the save throws, neither the refresh nor accept() runs.
    const auto written = saveEventSettings(m_g, texts());
    EventTexts shown;
    for (int i = 0; i < kEventFieldCount; ++i)
        shown[size_t(i)] = QString::number(written[size_t(i)]);
    setTexts(shown);
    accept();
}

void TForm_eventset::Btn_defaultClick() { setTexts(defaultEventTexts()); }

void TForm_eventset::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

} // namespace tl::core
