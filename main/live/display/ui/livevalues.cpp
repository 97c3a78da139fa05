/*
 * Lays out captions and numbers as a row of boxes or as one grid, then changes only texts,
 * visibility and style sheets. The constructor walks one table for both layouts and stores the new
 * labels through it, so later calls work the same for either, except that a missing box sends the
 * blink colour to the number itself. showBlink passes each value's remembered state to shade,
 * which touches a style sheet only on a change. Texts and blinking are independent: showing no
 * values does not stop a blink.
 */
#include "live/display/ui/livevalues.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tl::live {
namespace {

const QString kNoValue = QStringLiteral("--");

QLabel *namedLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Multiplies the size the label has now, so a second call on the same label would enlarge it
// again: 9 points at scale 3 give 27, then 81.
void makeBig(QLabel *number, int scale)
{
    QFont big = number->font();
    big.setPointSize(big.pointSize() * scale);
    big.setBold(true);
    number->setFont(big);
}

} // namespace

LiveValues::LiveValues(QWidget *container, const Options &options) : m_options(options)
{
    // The order of the rows is the order on screen. Each target is the address of a member that
    // stays null until a loop below stores the new label through it.
    const struct {
        const char *box;
        const char *caption;
        const char *value;
        QLabel **target;
    } rows[] = {{"gBoxSpo2V", "lblSpo2", "lblSpo2V", &m_spo2},
                {"gBoxPrV", "lblPr", "lblPrV", &m_pr},
                {"gBoxPiV", "lblPI", "lblPIV", &m_pi},
                {"gBoxRrV", "lblRR", "lblRRV", &m_rr}};
    if (options.boxes) {
        auto *row = new QHBoxLayout(container);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        for (const auto &r : rows) {
            QGroupBox *box = valueBox(container, r.box, r.caption, r.value, r.target);
            if (*r.target == m_spo2)
                m_spo2Box = box;
            else if (*r.target == m_pr)
                m_prBox = box;
        }
        // The grid branch makes no temperature label, so there m_temp stays null whatever this
        // option says.
        if (options.temperature)
            m_tempBox = valueBox(container, "GBox_temp", "lblTemp", "lblTempV", &m_temp);
    } else {
        auto *grid = new QGridLayout(container);
        int column = 0;
        for (const auto &r : rows) {
            QLabel *caption = namedLabel(r.caption, container);
            caption->setContentsMargins(4, 0, 4, 0);
            grid->addWidget(caption, 0, column);
            *r.target = namedLabel(r.value, container);
            makeBig(*r.target, options.fontScale);
            // As wide as the number: a blinking value's background is a
            // box around it.
            (*r.target)->setContentsMargins(4, 0, 4, 0);
            if (*r.target != m_pr)
                grid->addWidget(*r.target, 1, column, Qt::AlignLeft);
            grid->setColumnStretch(column++, 1);
        }
        // The loop left the pulse rate's number out for this cell. Column 1 is its place as the
        // second row of the table and has to follow if that order changes.
        m_prCell = new QHBoxLayout;
        m_prCell->addWidget(m_pr);
        grid->addLayout(m_prCell, 1, 1);
    }
    // The search goes down through the boxes, so it finds the caption in either layout. The other
    // captions get no text here.
    container->findChild<QLabel *>(QStringLiteral("lblPI"))->setText(QStringLiteral("PI %"));
    // These labels are in no layout yet; without the explicit hide they would appear together with
    // the container.
    for (auto [name, target] : {std::pair{"lblSoundsOff", &m_soundsOff}, std::pair{"lblProbe", &m_probe},
                                std::pair{"lblCheckProbe", &m_checkProbe}}) {
        *target = namedLabel(name, container);
        (*target)->setStyleSheet(QStringLiteral("color: red"));
        (*target)->hide();
    }
    if (options.boldSoundsOff)
        m_soundsOff->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
}

void LiveValues::showNotices(bool probe, bool checkProbe, bool soundsOff)
{
    m_probe->setVisible(probe);
    m_checkProbe->setVisible(checkProbe);
    m_soundsOff->setVisible(soundsOff);
}

QGroupBox *LiveValues::valueBox(QWidget *container, const char *boxName, const char *caption, const char *value,
                                QLabel **target)
{
    auto *box = new QGroupBox(container);
    box->setObjectName(QLatin1String(boxName));
    box->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(0);
    column->addWidget(namedLabel(caption, box));
    *target = namedLabel(value, box);
    makeBig(*target, m_options.fontScale);
    column->addWidget(*target);
    // The box has to be in the layout before its stretch factor can be set. The cast holds because
    // only the branch that makes a QHBoxLayout calls this method.
    container->layout()->addWidget(box);
    qobject_cast<QHBoxLayout *>(container->layout())->setStretchFactor(box, 1);
    return box;
}

void LiveValues::showValues(const QString &spo2, const QString &pr, const QString &pi)
{
    m_spo2->setText(spo2);
    m_pr->setText(pr);
    m_pi->setText(pi);
}

void LiveValues::showNoValues()
{
    // The temperature label may be null, hence the check in the loop.
    for (QLabel *l : {m_spo2, m_pr, m_pi, m_rr, m_temp})
        if (l)
            l->setText(kNoValue);
}

void LiveValues::showBlink(bool spo2Blinking, bool spo2Shaded, bool prBlinking, bool prShaded)
{
    // The shade counts only while the value blinks: blinking false with shaded true gives false,
    // so the normal colour returns without waiting for the phase to change.
    shade(m_spo2Blink, spo2Blinking, spo2Blinking && spo2Shaded, m_spo2, m_spo2Box);
    shade(m_prBlink, prBlinking, prBlinking && prShaded, m_pr, m_prBox);
}

void LiveValues::shade(Blink &state, bool blinking, bool shaded, QLabel *number, QGroupBox *box)
{
    // Stored before the early return, so spo2Blinking() is right even when a blink starts in its
    // unshaded phase and no colour changes.
    state.blinking = blinking;
    if (state.shaded == shaded)
        return;
    state.shaded = shaded;
    // Navy with white numbers, and the normal colour in turn: a bed's whole
    // box, the single window's number.
    if (box)
        box->setStyleSheet(shaded ? QStringLiteral("QGroupBox#%1 { background: #000080; } QLabel { color: white; }")
                                        .arg(box->objectName())
                                  : QString());
    else
        number->setStyleSheet(shaded ? QStringLiteral("background: #000080; color: white") : QString());
}

} // namespace tl::live
