/*
 * Builds the alarm-limit form and moves values between its widgets and an AlarmBlock. fill() loads
 * the widgets and keeps the ranges; ok() reads the edits back, checks them against those kept
 * ranges, and either corrects one field or emits accepted(). fill() therefore has to run before Ok
 * can check against the right ranges. In m_edits and m_rangeCaptions alike, index 0 is SpO2 low, 1
 * is PR low and 2 is PR high.
 */
#include "live/ui/livealarmpanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::live {
namespace {

QLabel *namedLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

LiveAlarmPanel::LiveAlarmPanel(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Panel_Alert"));
    // Over the charts: opaque, with a raised edge that sets it off them.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);

    auto *options = new QGroupBox(this);
    options->setObjectName(QStringLiteral("GBoxAlert"));
    auto *optionsLayout = new QVBoxLayout(options);
    // Each target is the address of a member pointer, so the loop fills the members themselves;
    // the other methods use them without null checks.
    for (auto [name, target] : {std::pair{"chkSndWarn", &m_soundWarn}, std::pair{"chkSndPulse", &m_soundPulse},
                                std::pair{"chkProbeOff", &m_probeOff}}) {
        *target = new QCheckBox(options);
        (*target)->setObjectName(QLatin1String(name));
        optionsLayout->addWidget(*target);
    }

    auto *limits = new QGroupBox(this);
    limits->setObjectName(QStringLiteral("gboxOverLimit"));
    auto *spo2 = new QGroupBox(limits);
    spo2->setObjectName(QStringLiteral("gboxSpo2"));
    auto *pr = new QGroupBox(limits);
    pr->setObjectName(QStringLiteral("gboxPr"));
    // The order of these rows fixes the indexes of m_edits and m_rangeCaptions. fill() and ok()
    // use the same numbers, so reordering rows here means changing both.
    const struct {
        const char *caption;
        const char *edit;
        const char *range;
        QGroupBox *box;
        int row;
    } fields[] = {{"lblSpo2Low", "Edit_Spo2Low", "lblSpo2Range", spo2, 0},
                  {"lblPrLow", "Edit_PrLow", "lblPrLowRange", pr, 0},
                  {"lblPrHigh", "Edit_PrHigh", "lblPrHighRange", pr, 1}};
    auto *spo2Grid = new QGridLayout(spo2);
    auto *prGrid = new QGridLayout(pr);
    // Digits only: other keys do not reach the edit.
    const QRegularExpression digits(QStringLiteral("[0-9]{0,3}"));
    for (int i = 0; i < 3; ++i) {
        QGridLayout *grid = fields[i].box == spo2 ? spo2Grid : prGrid;
        grid->addWidget(namedLabel(fields[i].caption, fields[i].box), fields[i].row, 0);
        m_edits[i] = new QLineEdit(fields[i].box);
        m_edits[i]->setObjectName(QLatin1String(fields[i].edit));
        // The pattern bounds the length, not the value: an empty edit and 999 both pass, so the
        // range check is left to ok().
        m_edits[i]->setValidator(new QRegularExpressionValidator(digits, m_edits[i]));
        m_edits[i]->setMaximumWidth(60);
        grid->addWidget(m_edits[i], fields[i].row, 1);
        m_rangeCaptions[i] = namedLabel(fields[i].range, fields[i].box);
        grid->addWidget(m_rangeCaptions[i], fields[i].row, 2);
    }
    auto *limitsLayout = new QHBoxLayout(limits);
    limitsLayout->addWidget(spo2);
    limitsLayout->addWidget(pr);

    auto *okButton = new QPushButton(this);
    okButton->setObjectName(QStringLiteral("sBtn_Ok"));
    auto *cancelButton = new QPushButton(this);
    cancelButton->setObjectName(QStringLiteral("sBtn_Cancel"));
    // Return in an edit means Ok (only while the panel shows).
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &LiveAlarmPanel::ok);
    connect(cancelButton, &QPushButton::clicked, this, &LiveAlarmPanel::cancelled);
    // Created without a parent; addLayout() below hands it to the panel's layout, which then owns
    // it.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    m_note = namedLabel("lblLimitNote", this);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: red"));
    // Hidden, the note takes no room in the layout until setNote() gets a text.
    m_note->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addWidget(limits);
    layout->addWidget(m_note);
    layout->addLayout(buttons);
}

void LiveAlarmPanel::fill(const frames::AlarmBlock &settings, const AlarmRanges &ranges)
{
    // Kept for ok(), which runs later and has no other source for the ranges.
    m_ranges = ranges;
    m_soundWarn->setChecked(settings.soundAlarm);
    m_soundPulse->setChecked(settings.pulseSound);
    m_probeOff->setChecked(settings.probeOffAlarm);
    m_edits[0]->setText(QString::number(settings.spo2Low));
    m_edits[1]->setText(QString::number(settings.prLow));
    m_edits[2]->setText(QString::number(settings.prHigh));
    m_rangeCaptions[0]->setText(rangeCaption(ranges.spo2Low, QStringLiteral("%")));
    m_rangeCaptions[1]->setText(rangeCaption(ranges.prLow, QStringLiteral("bpm")));
    m_rangeCaptions[2]->setText(rangeCaption(ranges.prHigh, QStringLiteral("bpm")));
}

// The word-wrapped note can make the height depend on the width, so the width is settled first.
// With a hint 400 wide and a room 300 wide, the height is asked for 300, then cut to the room's
// height.
QSize LiveAlarmPanel::sizeIn(const QSize &room) const
{
    const int w = std::min(sizeHint().width(), room.width());
    const int h = hasHeightForWidth() ? heightForWidth(w) : sizeHint().height();
    return {w, std::min(h, room.height())};
}

void LiveAlarmPanel::setNote(const QString &note)
{
    m_note->setText(note);
    // Showing or hiding the note changes the size hint, so a size taken from sizeIn() before this
    // call may no longer fit.
    m_note->setVisible(!note.isEmpty());
}

// Hiding leaves the check state alone: ok() still reads a hidden box, so the block sent carries
// the value fill() put there.
void LiveAlarmPanel::setOptions(const ModelOptions &options)
{
    m_probeOff->setVisible(options.probeOffAlarm);
    m_soundWarn->setVisible(options.soundAlarm);
    m_soundPulse->setVisible(options.pulseSound);
}

void LiveAlarmPanel::ok()
{
    const LimitCheck check = checkLimitEntries({m_edits[0]->text(), m_edits[1]->text(), m_edits[2]->text()}, m_ranges);
    if (!check.ok()) {
        QLineEdit *edit = m_edits[check.field];
        // The corrected value is only put into the edit. The user sees it and has to press Ok
        // again, which checks all three entries anew.
        edit->setText(QString::number(check.corrected));
        edit->setFocus();
        return;
    }
    frames::AlarmBlock block;
    block.soundAlarm = m_soundWarn->isChecked();
    block.pulseSound = m_soundPulse->isChecked();
    block.probeOffAlarm = m_probeOff->isChecked();
    // The casts keep eight bits, so the limits that pass the check must be 255 or less; 300 would
    // turn into 44.
    block.spo2Low = uint8_t(check.limits.spo2Low);
    block.prLow = uint8_t(check.limits.prLow);
    block.prHigh = uint8_t(check.limits.prHigh);
    emit accepted(block);
}

} // namespace tl::live

#include "moc_livealarmpanel.cpp"
