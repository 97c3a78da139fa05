/*
 * Shows the alarm-limit dialog of one bed and hands the checked settings to the bed's link.
 * openForBed drives a whole run: prepare fills the widgets and keeps the ranges and the apply
 * callback, showEvent loads the texts for that bed, and exec blocks until Ok or Cancel. While the
 * user types, an event filter refuses stray keys and checks an edit when it is left. Ok runs the
 * full check and closes the dialog only when all three limits pass. The widgets are reused from
 * one opening to the next, so prepare must run before each show.
 */
#include "live/alertset/ui/form_alertset.h"

#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "core/texts/monitordialogtexts.h"
#include "core/texts/ui/widgettextsink.h"
#include "live/beds/bedlink.h"

#include <tl/platform/messages.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::live {
namespace {

// An edit's frame and text margins around its digits.
constexpr int kEditPadding = 12;

// The parent owns the new widget, so nobody deletes the returned pointer.
template <typename W> W *named(const char *name, QWidget *parent)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TForm_AlertSet::TForm_AlertSet(const core::AppGlobals &g, Services services, QWidget *parent)
    : QDialog(parent), m_g(g), m_services(std::move(services))
{
    setObjectName(QStringLiteral("Form_AlertSet"));
    setModal(true);
    // The key filter calls beep without testing it, and calling an empty std::function throws, so
    // a default is put in here.
    if (!m_services.beep)
        m_services.beep = [] { QApplication::beep(); };

    auto *options = named<QGroupBox>("GBoxAlert", this);
    auto *optionsLayout = new QVBoxLayout(options);
    chkSndWarn = named<QCheckBox>("chkSndWarn", options);
    chkSndPulse = named<QCheckBox>("chkSndPulse", options);
    chkProbeOff = named<QCheckBox>("chkProbeOff", options);
    for (QCheckBox *box : {chkSndWarn, chkSndPulse, chkProbeOff})
        optionsLayout->addWidget(box);

    auto *limits = named<QGroupBox>("gboxOverLimit", this);
    auto *spo2 = named<QGroupBox>("gboxSpo2", limits);
    auto *pr = named<QGroupBox>("gboxPr", limits);
    auto *spo2Grid = new QGridLayout(spo2);
    auto *prGrid = new QGridLayout(pr);
    // One row per limit, in the field order of the checks. The slots are addresses of the member
    // pointers, which stay unset until the loop below writes them.
    const struct {
        const char *caption;
        const char *edit;
        const char *range;
        int maxLength;
        QGroupBox *box;
        QGridLayout *grid;
        int row;
        QLineEdit **editSlot;
        QLabel **rangeSlot;
    } fields[] = {{"lblSpo2Low", "Edit_Spo2Low", "lblSpo2L", 2, spo2, spo2Grid, 0, &Edit_Spo2Low, &lblSpo2L},
                  {"lblPrLow", "Edit_PrLow", "lblPrL", 2, pr, prGrid, 0, &Edit_PrLow, &lblPrL},
                  {"lblPrHigh", "Edit_PrHigh", "lblPrH", 3, pr, prGrid, 1, &Edit_PrHigh, &lblPrH}};
    for (const auto &f : fields) {
        f.grid->addWidget(named<QLabel>(f.caption, f.box), f.row, 0);
        auto *e = named<QLineEdit>(f.edit, f.box);
        // The length limit holds for pasted text too: the two low limits take at most two
        // characters, the high one three.
        e->setMaxLength(f.maxLength);
        // The minimum width set next is capped at the same 60, so it cannot exceed this maximum in
        // a large font.
        e->setMaximumWidth(60);
        // However small the dialog is made, a limit of the longest length
        // it takes stays readable whole.
        e->setMinimumWidth(std::min(60, e->fontMetrics().horizontalAdvance(QString(f.maxLength + 1, QLatin1Char('8')))
                                            + kEditPadding));
        // Keys are filtered here rather than by a validator, so that pasted
        // text reaches the edit and the checks name what is wrong with it.
        e->installEventFilter(this);
        f.grid->addWidget(e, f.row, 1);
        *f.editSlot = e;
        *f.rangeSlot = named<QLabel>(f.range, f.box);
        f.grid->addWidget(*f.rangeSlot, f.row, 2);
    }
    auto *limitsLayout = new QHBoxLayout(limits);
    limitsLayout->addWidget(spo2);
    limitsLayout->addWidget(pr);

    sBtn_Ok = named<QPushButton>("sBtn_Ok", this);
    sBtn_Cancel = named<QPushButton>("sBtn_Cancel", this);
    sBtn_Ok->setText(QStringLiteral("Ok"));
    sBtn_Cancel->setText(QStringLiteral("Cancel"));
    // Enter in an edit therefore presses Ok; the key filter lets it through because its text is
    // not printable.
    sBtn_Ok->setDefault(true);
    connect(sBtn_Ok, &QPushButton::clicked, this, &TForm_AlertSet::sBtn_OkClick);
    connect(sBtn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(sBtn_Ok);
    buttons->addWidget(sBtn_Cancel);

    auto *layout = new QVBoxLayout(this);
    // The dialog never shrinks below what its texts and limits need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(options);
    layout->addWidget(limits);
    layout->addLayout(buttons);
}

TForm_AlertSet::~TForm_AlertSet() = default;

// Takes the field number of a check result, 0 to 2. There is no bounds check, so the -1 of a Send
// result must not get here.
QLineEdit *TForm_AlertSet::edit(int field) const
{
    QLineEdit *const edits[] = {Edit_Spo2Low, Edit_PrLow, Edit_PrHigh};
    return edits[field];
}

void TForm_AlertSet::prepare(const AlertSetBed &bed, std::function<void(const frames::AlarmBlock &)> apply)
{
    m_bed = bed;
    m_apply = std::move(apply);
    const AlertSetForm form = alertSetForm(bed);
    // Kept for Ok, so the entries are checked against the ranges shown in the captions.
    m_ranges = form.ranges;
    chkSndWarn->setChecked(form.values.soundAlarm);
    chkSndPulse->setChecked(form.values.pulseSound);
    // Set even when the box is hidden below: Ok reads the hidden box as well, so a setting the
    // model does not offer goes back as it was held.
    chkProbeOff->setChecked(form.values.probeOffAlarm);
    Edit_Spo2Low->setText(QString::number(form.values.spo2Low));
    Edit_PrLow->setText(QString::number(form.values.prLow));
    Edit_PrHigh->setText(QString::number(form.values.prHigh));
    chkProbeOff->setVisible(form.options.probeOffAlarm);
    chkSndWarn->setVisible(form.options.soundAlarm);
    chkSndPulse->setVisible(form.options.pulseSound);
    lblSpo2L->setText(form.rangeCaptions[0]);
    lblPrL->setText(form.rangeCaptions[1]);
    lblPrH->setText(form.rangeCaptions[2]);
}

int TForm_AlertSet::openForBed(BedLink &link, const frames::AlarmBlock &heldSettings)
{
    link.askAlarmSettings();
    // The callback holds the link by reference, so the link must outlive exec().
    prepare({link.bedNo(), link.vars().identity, heldSettings},
            [&link](const frames::AlarmBlock &block) { link.applyAlarmSettings(block); });
    const int result = exec();
    // Drops the reference to the link, so that a later Ok cannot reach a bed this run was opened
    // for.
    m_apply = nullptr;
    return result;
}

// Texts are loaded at each show, not in the constructor, because they depend on the bed number and
// serial number that prepare stored.
void TForm_AlertSet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    core::WidgetTextSink sink(this);
    core::AlertSetTextContext context;
    context.monitorVisible = m_services.monitorVisible();
    context.bedNo = m_bed.bedNo;
    context.serialNumber = m_bed.identity.serialNumber;
    core::LoadAlertSetTexts(m_g, context, sink);
    // When the language file cannot be opened, the text from an earlier show stays.
    if (const auto file = core::openLanguageFile(m_g))
        m_notWholeText = core::alertSetNotWholeText(*file);
    chkSndPulse->setPalette(chkSndWarn->palette());
    Edit_Spo2Low->setFocus();
    // With the whole value selected, the first digit typed replaces it.
    Edit_Spo2Low->selectAll();
}

bool TForm_AlertSet::eventFilter(QObject *watched, QEvent *event)
{
    auto *e = qobject_cast<QLineEdit *>(watched);
    if (e && event->type() == QEvent::KeyPress) {
        // Arrow keys carry no text, and Backspace, Tab and Enter carry control characters, so
        // neither kind meets the test below. Combinations with Ctrl or Alt are exempt, which keeps
        // shortcuts such as paste working.
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Printable characters other than the digits are refused with a beep;
        // editing and moving keys (Backspace, Tab, Enter, arrows) pass.
        if (!text.isEmpty() && text.at(0).isPrint()
            && !(text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            m_services.beep();
            // Returning true ends the event here, so the character never reaches the edit.
            return true;
        }
    } else if (e && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Leaving the edit for another control of the dialog, not for a box
        // or another window; Ok checks by itself and Cancel drops the entries.
        const QWidget *next = QApplication::focusWidget();
        // setFocus() called from code has another reason, so the focus changes made by Ok do not
        // start a second check and a second warning.
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason)
            && next != sBtn_Ok && next != sBtn_Cancel)
            editExit(e);
    }
    // Focus events go on to the edit even after a check, since it has its own work to do when it
    // loses the focus.
    return QDialog::eventFilter(watched, event);
}

// An early hint only: the range is not checked and the focus is not pulled back. An empty edit
// passes too, and Ok later gives it the minimum.
void TForm_AlertSet::editExit(QLineEdit *e)
{
    if (e->text().isEmpty())
        return;
    // The position counts from 1 and the cursor from 0: "9a" gives 2, which puts the cursor at 1,
    // just before the "a". Text such as "12.5" gives 0 here and is named only by Ok.
    if (const int position = core::CheckNumericEdit(e->text(), m_services.messages); position > 0)
        e->setCursorPosition(position - 1);
}

void TForm_AlertSet::sBtn_OkClick()
{
    // While the monitor is not visible Ok does nothing: no check, no warning, and the dialog stays
    // open.
    if (!m_services.monitorVisible())
        return;
    const AlertSetEntry entry{chkSndWarn->isChecked(), chkSndPulse->isChecked(), chkProbeOff->isChecked(),
                              Edit_Spo2Low->text(),    Edit_PrLow->text(),       Edit_PrHigh->text()};
    const AlertSetResult r = checkAlertSet(entry, m_ranges, m_services.messages, m_notWholeText, windowTitle());
    switch (r.kind) {
    case AlertSetResult::Kind::Corrected:
        // The corrected value is shown, not sent. The user has to press Ok again, and that press
        // checks all fields from the start, so two bad limits take two corrections.
        edit(r.field)->setText(QString::number(r.corrected));
        edit(r.field)->setFocus();
        return;
    case AlertSetResult::Kind::NotANumber:
        edit(r.field)->setFocus();
        edit(r.field)->setCursorPosition(r.caret - 1);
        return;
    case AlertSetResult::Kind::Send:
        break;
    }
    // Empty when prepare was given no callback or openForBed has already returned; Ok then just
    // closes the dialog.
    if (m_apply)
        m_apply(r.block);
    accept();
}

} // namespace tl::live

#include "moc_form_alertset.cpp"
