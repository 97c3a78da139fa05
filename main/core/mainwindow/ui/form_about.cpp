/*
 * Builds the about box and fills it anew each time it is shown. The constructor creates the
 * widgets with built-in texts and lays them out; showEvent then calls FormShow, which loads the
 * texts, picks the logo and turns the free space of the program's disk into gauge, label and
 * warning. The gauge paints itself from the one percentage it stores.
 */
#include "core/mainwindow/ui/form_about.h"

#include "core/mainwindow/mainactions.h"
#include "core/mainwindow/ui/svgpicture.h"
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "core/texts/ui/widgettextsink.h"
#include "tl/platform/volumes.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::core {

// Values outside 0 to 100 are clamped, so the painting can rely on the range. update() only
// schedules a repaint.
void PieGauge::setProgress(int percent)
{
    m_percent = qBound(0, percent, 100);
    update();
}

void PieGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 4 pixels leave a margin of 2 on each side, so the 1.5 pixel outline is not cut off at
    // the widget's edge.
    const int side = qMin(width(), height()) - 4;
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor(0x4A, 0x55, 0x68), 1.5));
    p.setBrush(QColor(0xE2, 0xE8, 0xF0));
    p.drawEllipse(r);
    // The pie turns red at 10 per cent or less. This is separate from the warning label, which
    // goes by the amount of space.
    p.setBrush(m_percent > 10 ? QColor(0x2C, 0x9A, 0x8F) : QColor(0xD6, 0x45, 0x45));
    // Qt counts angles in sixteenths of a degree, from three o'clock and anticlockwise. The pie
    // thus starts at twelve, and the negative span runs clockwise: 50 per cent gives -50 * 360 *
    // 16 / 100 = -2880, half a turn.
    p.drawPie(r, 90 * 16, -m_percent * 360 * 16 / 100);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x1F, 0x2A, 0x37));
    p.drawText(r, Qt::AlignCenter, QString::number(m_percent) + QLatin1Char('%'));
}

// Keeps references to both g and volumes, so they must outlive the dialog.
TForm_About::TForm_About(AppGlobals &g, platform::IVolumes &volumes, QWidget *parent)
    : QDialog(parent), m_g(g), m_volumes(volumes)
{
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("About"));
    auto named = [](QLabel *l, const char *name) {
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Image1 = named(new QLabel(this), "Image1");
    Image1->setFixedSize(96, 96);
    Image1->setScaledContents(true);
    lblTitle = named(new QLabel(kProductTitle, this), "lblTitle");
    QFont title = lblTitle->font();
    title.setPixelSize(24);
    title.setBold(true);
    lblTitle->setFont(title);
    lblVerH1 = named(new QLabel(QStringLiteral("Version"), this), "lblVerH1");
    lblVerH2 = named(new QLabel(QStringLiteral("Build"), this), "lblVerH2");
    lblVersion1 = named(new QLabel(this), "lblVersion1");
    lblVersion2 = named(new QLabel(this), "lblVersion2");
    Lbl_void = named(new QLabel(QStringLiteral("Free disk space"), this), "Lbl_void");
    Gg_void = new PieGauge(this);
    Gg_void->setObjectName(QStringLiteral("Gg_void"));
    Gg_void->setFixedSize(110, 110);
    Lbl_Num = named(new QLabel(this), "Lbl_Num");
    Lab_Warning = named(new QLabel(QStringLiteral("Less than 100 MB of disk space is free."), this), "Lab_Warning");
    Lab_Warning->setWordWrap(true);
    Lab_Warning->setStyleSheet(QStringLiteral("color: #C53030;"));
    // A fixed width gives the wrapped text a definite height for the layout.
    Lab_Warning->setFixedWidth(380);
    Lab_Warning->hide();
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumWidth(100);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto *versions = new QGridLayout;
    versions->addWidget(lblVerH1, 0, 0);
    versions->addWidget(lblVersion1, 0, 1);
    versions->addWidget(lblVerH2, 1, 0);
    versions->addWidget(lblVersion2, 1, 1);
    versions->setColumnStretch(2, 1);
    auto *head = new QVBoxLayout;
    head->addWidget(lblTitle);
    head->addLayout(versions);
    head->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addSpacing(16);
    top->addLayout(head, 1);

    auto *spaceText = new QVBoxLayout;
    spaceText->addStretch();
    spaceText->addWidget(Lbl_void);
    spaceText->addWidget(Lbl_Num);
    spaceText->addStretch();
    auto *space = new QHBoxLayout;
    space->addWidget(Gg_void);
    space->addSpacing(16);
    space->addLayout(spaceText, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);

    auto *all = new QVBoxLayout(this);
    // The dialog always takes the layout's own size, so it grows or shrinks when the warning is
    // shown or hidden.
    all->setSizeConstraint(QLayout::SetFixedSize);
    all->setContentsMargins(20, 20, 20, 16);
    all->addLayout(top);
    all->addSpacing(12);
    all->addLayout(space);
    all->addWidget(Lab_Warning);
    all->addSpacing(8);
    all->addLayout(buttons);
}

void TForm_About::FormShow()
{
    WidgetTextSink sink(this);
    LoadAboutTexts(m_g, sink);
    const QString logo = m_g.paths.lan(QStringLiteral("/loge.bmp"));
    // A file that exists but does not load as an image also leads to the built-in logo.
    if (QFileInfo(logo).isFile() && !QPixmap(logo).isNull())
        Image1->setPixmap(QPixmap(logo));
    else
        Image1->setPixmap(svgPicture(QStringLiteral(":/mainwindow/logo.svg"), Image1->size(), devicePixelRatioF()));
    // The program never changes its current folder: the disk is the one
    // that holds the program folder.
    const AboutSpace s = aboutSpace(m_volumes.space(m_g.paths.appDir));
    Gg_void->setProgress(s.gauge);
    Lbl_Num->setText(s.label);
    Lab_Warning->setVisible(s.warning);
}

// Filling comes before the base class call, so the values are in place when the box is first
// painted, and free space is read again at each showing.
void TForm_About::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

} // namespace tl::core
