/*
 * Builds the system settings dialog and moves its values between widgets and program. Each show
 * reloads the settings and texts and fills the widgets through setValues; Defaults fills them the
 * same way, and OK reads them back with values(). Nothing is stored until OK has passed the limit
 * check. OK then saves, reloads the language, calls the reload callback and updates the patients'
 * sex texts, in that order. m_chosenLanguage holds the language choice in between, beside the
 * radio buttons.
 */
#include "core/sysset/ui/form_sysset.h"

#include "core/mainwindow/ui/clicklabel.h"
#include "core/mainwindow/ui/svgpicture.h"
#include "core/database/database.h"
#include "core/settings/globals.h"
#include "core/settings/language.h"
#include "core/settings/parasettings.h"
#include "core/texts/coreloaders.h"
#include "core/texts/ui/widgettextsink.h"
#include "tl/colour.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

// The pictures are linked in from a static library: register them by hand.
static void initSyssetPictures() { Q_INIT_RESOURCE(sysset); }

namespace tl::core {

// A combo box of chart colours. The colour's integer is kept as item data and is the key for
// finding an entry; the text is for display, so it can be renamed at will.
class ColorBox : public QComboBox
{
public:
    explicit ColorBox(QWidget *parent) : QComboBox(parent)
    {
        // Runs parallel to kChartColours: entry i supplies the swatch, kChartColours[i] the name.
        // The order has to match.
        static const QRgb kRgb[kChartColours.size()] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                        0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        for (size_t i = 0; i < kChartColours.size(); ++i)
            addColour(QColor(kRgb[i]), QLatin1String(kChartColours[i]));
        setMinimumWidth(160);
    }

    void setColourInt(int32_t value)
    {
        // A stored colour outside the fixed ones gets an entry of its own at the end, named by its
        // hex code such as #123456, so it is not replaced by a listed colour.
        int i = findData(value);
        if (i < 0) {
            addColour(colourFromInt(value), colourFromInt(value).name().toUpper());
            i = count() - 1;
        }
        setCurrentIndex(i);
    }
    int32_t colourInt() const { return currentData().toInt(); }
    // Names the fixed colours in the current language.
    void setColourNames(const QStringList &names)
    {
        // Stops at the shortest of names, entries and fixed colours, so the extra entries added by
        // setColourInt keep their hex names.
        for (int i = 0; i < int(names.size()) && i < count() && i < int(kChartColours.size()); ++i)
            setItemText(i, names.at(i));
    }

private:
    void addColour(const QColor &colour, const QString &name)
    {
        QPixmap swatch(28, 14);
        swatch.fill(colour);
        QPainter p(&swatch);
        p.setPen(Qt::darkGray);
        // An outline is one pixel larger than its rectangle: 27 × 13 just covers the edge of the
        // 28 × 14 pixmap.
        p.drawRect(0, 0, 27, 13);
        // The painter has to let go of the pixmap before the icon copies it.
        p.end();
        addItem(QIcon(swatch), name, int(colourToInt(colour)));
        setIconSize(QSize(28, 14));
    }
};

namespace {

// The object name is set beside the text so that the widget can be found by name later; the design
// text is what it starts with, before FormShow loads the language's texts.
QLabel *label(const char *name, const QString &design, QWidget *parent)
{
    auto *l = new QLabel(design, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The page starts without a parent; addTab hands it to the tab widget, which then owns it.
QWidget *page(QTabWidget *tabs, const char *name, const char *design)
{
    auto *p = new QWidget;
    p->setObjectName(QLatin1String(name));
    tabs->addTab(p, QLatin1String(design));
    return p;
}

// Each language in its own tongue, whatever the current language; entry 0 belongs to language 1.
const char *const kLanguageNames[7] = {"简体中文",  "English", "繁體中文", "Italiano",
                                       "Português", "Deutsch", "Français"};

} // namespace

// Builds the widgets with their design texts and connects them; the values arrive with the show
// event. The database pointer may be null, in which case OK leaves out the patients' texts.
TForm_sysset::TForm_sysset(AppGlobals &g, platform::IMessages &messages,
                           const platform::ISystemLanguage &systemLanguage, db::Database *database, QWidget *parent)
    : QDialog(parent), m_g(g), m_messages(messages), m_systemLanguage(systemLanguage), m_database(database)
{
    // Before the pages: buildLanguagePage loads its pictures from this resource.
    initSyssetPictures();
    setObjectName(QStringLiteral("Form_sysset"));
    setWindowTitle(QStringLiteral("System settings"));
    PCtrl_sysset = named(new QTabWidget(this), "PCtrl_sysset");
    buildGeneralPage();
    buildChartPage();
    buildLanguagePage();
    buildAlertPage();

    Btn_default = named(new QPushButton(QStringLiteral("Defaults"), this), "Btn_default");
    Btn_ok = named(new QPushButton(QStringLiteral("OK"), this), "Btn_ok");
    Btn_cancel = named(new QPushButton(QStringLiteral("Cancel"), this), "Btn_cancel");
    for (QPushButton *b : {Btn_default, Btn_ok, Btn_cancel})
        b->setMinimumWidth(96);
    Btn_ok->setDefault(true);
    // saveSysset throws when a file cannot be written, and an exception must not escape from a Qt
    // slot, hence runGuarded.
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
    all->addWidget(PCtrl_sysset, 1);
    all->addLayout(buttons);
    setMinimumSize(620, 420);
}

void TForm_sysset::buildGeneralPage()
{
    QWidget *p = page(PCtrl_sysset, "TabSheet1", "General");
    auto *date = named(new QGroupBox(QStringLiteral("Date format"), p), "GroupBox1");
    CB_Date = named(new QComboBox(date), "CB_Date");
    for (const QString &f : kDateFormats)
        CB_Date->addItem(f);
    (new QHBoxLayout(date))->addWidget(CB_Date);

    auto *unit = named(new QGroupBox(QStringLiteral("Units"), p), "GroupBox_Unit");
    // Radio buttons exclude each other among siblings, so the group box as parent keeps this pair
    // apart from the temperature pair.
    RadioButton_china = named(new QRadioButton(unit), "RadioButton_china");
    RadioButton_eng = named(new QRadioButton(unit), "RadioButton_eng");
    auto *ug = new QGridLayout(unit);
    ug->addWidget(label("Label_height", QStringLiteral("Height"), unit), 0, 1);
    ug->addWidget(label("Label_weight", QStringLiteral("Weight"), unit), 0, 2);
    ug->addWidget(RadioButton_china, 1, 0);
    ug->addWidget(label("lblLenUnit1", QStringLiteral("cm"), unit), 1, 1);
    ug->addWidget(label("lblWeiUnit1", QStringLiteral("kg"), unit), 1, 2);
    ug->addWidget(RadioButton_eng, 2, 0);
    ug->addWidget(label("lblLenUnit2", QStringLiteral("in"), unit), 2, 1);
    ug->addWidget(label("lblWeiUnit2", QStringLiteral("lb"), unit), 2, 2);
    ug->setColumnStretch(3, 1);

    auto *temp = named(new QGroupBox(QStringLiteral("Temperature"), p), "gBox_Temp");
    rdo_C = named(new QRadioButton(temp), "rdo_C");
    rdo_F = named(new QRadioButton(temp), "rdo_F");
    auto *tg = new QGridLayout(temp);
    const char *texts[4] = {"°C", "36.5", "°F", "97.7"};
    for (int i = 0; i < 4; ++i) {
        // Labels 1 and 2 belong to rdo_C, 3 and 4 to rdo_F; a click on one selects its button.
        // Label 4 (i = 3) lands in row 1, column 2. 36.5 °C and 97.7 °F are the same temperature.
        auto *l = new ClickLabel(QString::fromUtf8(texts[i]), temp);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        QRadioButton *target = i < 2 ? rdo_C : rdo_F;
        connect(l, &ClickLabel::clicked, target, [target] { target->setChecked(true); });
        tg->addWidget(l, i / 2, 1 + i % 2);
    }
    tg->addWidget(rdo_C, 0, 0);
    tg->addWidget(rdo_F, 1, 0);
    tg->setColumnStretch(3, 1);

    auto *hosp = new QGridLayout;
    Edit_hospital = named(new QLineEdit(p), "Edit_hospital");
    Edit_hospaddr = named(new QLineEdit(p), "Edit_hospaddr");
    Edit_hosptel = named(new QLineEdit(p), "Edit_hosptel");
    Edit_hospfax = named(new QLineEdit(p), "Edit_hospfax");
    Edit_hospital->setMaxLength(50);
    Edit_hospaddr->setMaxLength(50);
    for (QLineEdit *e : {Edit_hosptel, Edit_hospfax}) {
        e->setMaxLength(20);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ,\\-]*")), e));
    }
    hosp->addWidget(label("Label_hospital", QStringLiteral("Hospital"), p), 0, 0);
    hosp->addWidget(Edit_hospital, 0, 1, 1, 3);
    hosp->addWidget(label("Label_hospaddr", QStringLiteral("Address"), p), 1, 0);
    hosp->addWidget(Edit_hospaddr, 1, 1, 1, 3);
    hosp->addWidget(label("Label_hosptel", QStringLiteral("Telephone"), p), 2, 0);
    hosp->addWidget(Edit_hosptel, 2, 1);
    hosp->addWidget(label("Label_hospfax", QStringLiteral("Fax"), p), 2, 2);
    hosp->addWidget(Edit_hospfax, 2, 3);

    auto *top = new QHBoxLayout;
    top->addWidget(date);
    top->addWidget(unit);
    top->addWidget(temp);
    auto *v = new QVBoxLayout(p);
    v->addLayout(top);
    v->addSpacing(8);
    v->addLayout(hosp);
    v->addStretch();
}

void TForm_sysset::buildChartPage()
{
    QWidget *p = page(PCtrl_sysset, "TabSheet2", "Charts");
    colorBox_spo2 = named(new ColorBox(p), "colorBox_spo2");
    colorBox_pr = named(new ColorBox(p), "colorBox_pr");
    SpinEdit_trend = named(new QSpinBox(p), "SpinEdit_trend");
    SpinEdit_report = named(new QSpinBox(p), "SpinEdit_report");
    // setValue clamps to this range, so a stored 0 shows, and is saved again, as 1. The values
    // also fit the uint8_t that saveSysset converts them to.
    for (QSpinBox *s : {SpinEdit_trend, SpinEdit_report}) {
        s->setRange(1, 20);
        s->setFixedWidth(80);
    }
    // The width changes by the spin buttons only.
    SpinEdit_trend->findChild<QLineEdit *>()->setReadOnly(true);
    auto *g = new QGridLayout(p);
    g->addWidget(label("Label_spo2", QStringLiteral("SpO2 curve colour"), p), 0, 0);
    g->addWidget(colorBox_spo2, 0, 1);
    g->addWidget(label("Label_pr", QStringLiteral("Pulse-rate curve colour"), p), 1, 0);
    g->addWidget(colorBox_pr, 1, 1);
    g->addWidget(label("Label_trend", QStringLiteral("Trend line width"), p), 2, 0);
    g->addWidget(SpinEdit_trend, 2, 1);
    QLabel *report = label("Label_report", QStringLiteral("Report line width"), p);
    g->addWidget(report, 3, 0);
    g->addWidget(SpinEdit_report, 3, 1);
    // The report width is built but hidden; setValues and values() still pass reportline through
    // it, so the setting survives an OK.
    report->hide();
    SpinEdit_report->hide();
    g->setColumnStretch(2, 1);
    g->setRowStretch(4, 1);
}

void TForm_sysset::buildLanguagePage()
{
    QWidget *p = page(PCtrl_sysset, "Tab_lan", "Language");
    auto *group = new QButtonGroup(p);
    auto *grid = new QGridLayout;
    for (int i = 0; i < 7; ++i) {
        auto *flag = new ClickLabel(p);
        flag->setObjectName(QStringLiteral("imgLan%1").arg(i + 1));
        flag->setPixmap(
            svgPicture(QStringLiteral(":/sysset/lan%1.svg").arg(i + 1), QSize(48, 32), devicePixelRatioF()));
        flag->setCursor(Qt::PointingHandCursor);
        auto *radio = new QRadioButton(QString::fromUtf8(kLanguageNames[i]), p);
        radio->setObjectName(QStringLiteral("rdoLan%1").arg(i + 1));
        // The id is the language number, one above the index: language 3 has id 3 and sits in slot
        // 2.
        group->addButton(radio, i + 1);
        connect(flag, &ClickLabel::clicked, this, [this, i] { selectLanguage(i + 1); });
        // clicked comes from a click; setChecked in selectLanguage does not emit it, so the two do
        // not call each other in a circle.
        connect(radio, &QRadioButton::clicked, this, [this, i] { selectLanguage(i + 1); });
        grid->addWidget(flag, i, 0);
        grid->addWidget(radio, i, 1);
        imgLan[size_t(i)] = flag;
        rdoLan[size_t(i)] = radio;
    }
    ImageLan = label("ImageLan", QString(), p);
    ImageLan->setFixedSize(180, 120);
    ImageLan->setAlignment(Qt::AlignCenter);
    auto *h = new QHBoxLayout(p);
    h->addLayout(grid);
    h->addSpacing(40);
    h->addWidget(ImageLan, 0, Qt::AlignVCenter);
    h->addStretch();
}

void TForm_sysset::buildAlertPage()
{
    QWidget *p = page(PCtrl_sysset, "Tab_Alert", "Alarms");
    auto *over = named(new QGroupBox(QStringLiteral("Default alarm limits"), p), "gboxOverLimit");
    auto *spo2 = named(new QGroupBox(QStringLiteral("SpO2 (%)"), over), "gboxSpo2");
    auto *pr = named(new QGroupBox(QStringLiteral("Pulse rate (bpm)"), over), "gboxPr");
    Edit_Spo2Low = named(new QLineEdit(spo2), "Edit_Spo2Low");
    Edit_PrLow = named(new QLineEdit(pr), "Edit_PrLow");
    Edit_PrHigh = named(new QLineEdit(pr), "Edit_PrHigh");
    // The digits the upper bounds need: 99, 99 and 240.
    const int lengths[3] = {2, 2, 3};
    int i = 0;
    for (QLineEdit *e : {Edit_Spo2Low, Edit_PrLow, Edit_PrHigh}) {
        // The pattern below allows zero digits, so a field can be emptied while typing;
        // checkAlarmLimits deals with an empty one on OK.
        e->setMaxLength(lengths[i]);
        e->setFixedWidth(70);
        // Digits only, typed or pasted; a refused key beeps.
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(lengths[i])), e));
        connect(e, &QLineEdit::inputRejected, e, [] { QApplication::beep(); });
        ++i;
    }
    auto *sg = new QGridLayout(spo2);
    sg->addWidget(label("lblSpo2Low", QStringLiteral("Low"), spo2), 0, 0);
    sg->addWidget(Edit_Spo2Low, 0, 1);
    sg->setColumnStretch(2, 1);
    sg->setRowStretch(2, 1);
    auto *pg = new QGridLayout(pr);
    pg->addWidget(label("lblPrLow", QStringLiteral("Low"), pr), 0, 0);
    pg->addWidget(Edit_PrLow, 0, 1);
    pg->addWidget(label("lblPrHigh", QStringLiteral("High"), pr), 1, 0);
    pg->addWidget(Edit_PrHigh, 1, 1);
    pg->setColumnStretch(2, 1);
    auto *og = new QHBoxLayout(over);
    og->addWidget(spo2);
    og->addWidget(pr);
    chkSndWarn = named(new QCheckBox(QStringLiteral("Alarm sound"), p), "chkSndWarn");
    chkSndPulse = named(new QCheckBox(QStringLiteral("Pulse beep"), p), "chkSndPulse");
    auto *v = new QVBoxLayout(p);
    v->addWidget(over);
    v->addWidget(chkSndWarn);
    v->addWidget(chkSndPulse);
    v->addStretch();
}

// The place where the choice changes, for clicks and for setValues alike. A number outside 1..7 is
// kept but has no picture and leaves the radio buttons as they are.
void TForm_sysset::selectLanguage(int language)
{
    m_chosenLanguage = language;
    if (language >= 1 && language <= 7) {
        rdoLan[size_t(language - 1)]->setChecked(true);
        ImageLan->setPixmap(
            svgPicture(QStringLiteral(":/sysset/lan%1.svg").arg(language), QSize(150, 100), devicePixelRatioF()));
    } else {
        ImageLan->clear();
    }
}

// The counterpart of values(). A unit or temperature without a value leaves its pair of buttons as
// it was.
void TForm_sysset::setValues(const SyssetValues &v)
{
    CB_Date->setCurrentIndex(v.dateIndex);
    if (v.inches)
        (*v.inches ? RadioButton_eng : RadioButton_china)->setChecked(true);
    if (v.celsius)
        (*v.celsius ? rdo_C : rdo_F)->setChecked(true);
    Edit_hospital->setText(v.hospitalName);
    Edit_hospaddr->setText(v.hospaddr);
    Edit_hosptel->setText(v.hosptel);
    Edit_hospfax->setText(v.hospfax);
    colorBox_spo2->setColourInt(v.spo2color);
    colorBox_pr->setColourInt(v.prcolor);
    SpinEdit_trend->setValue(v.trendline);
    SpinEdit_report->setValue(v.reportline);
    Edit_Spo2Low->setText(v.limits[0]);
    Edit_PrLow->setText(v.limits[1]);
    Edit_PrHigh->setText(v.limits[2]);
    chkSndWarn->setChecked(v.soundWarn);
    chkSndPulse->setChecked(v.soundPulse);
    // Sets m_chosenLanguage as well, which values() reads in place of the radio buttons.
    selectLanguage(v.language);
}

SyssetValues TForm_sysset::values() const
{
    SyssetValues v;
    // A combo box without a selection reports -1.
    v.dateIndex = qMax(0, CB_Date->currentIndex());
    // With neither button checked the optional stays empty and saveSysset keeps the stored unit.
    if (RadioButton_china->isChecked() || RadioButton_eng->isChecked())
        v.inches = RadioButton_eng->isChecked();
    if (rdo_C->isChecked() || rdo_F->isChecked())
        v.celsius = rdo_C->isChecked();
    v.hospitalName = Edit_hospital->text();
    v.hospaddr = Edit_hospaddr->text();
    v.hosptel = Edit_hosptel->text();
    v.hospfax = Edit_hospfax->text();
    v.spo2color = colorBox_spo2->colourInt();
    v.prcolor = colorBox_pr->colourInt();
    v.trendline = SpinEdit_trend->value();
    v.reportline = SpinEdit_report->value();
    v.limits = {Edit_Spo2Low->text(), Edit_PrLow->text(), Edit_PrHigh->text()};
    v.soundWarn = chkSndWarn->isChecked();
    v.soundPulse = chkSndPulse->isChecked();
    v.language = m_chosenLanguage;
    return v;
}

// Starts from the stored settings on each show, so edits dropped by Cancel do not come back.
void TForm_sysset::FormShow()
{
    ReadParaSettings(m_g);
    PCtrl_sysset->setCurrentIndex(0);
    Btn_default->show();
    WidgetTextSink sink(this);
    LoadSyssetTexts(m_g, sink);
    const QStringList colours = chartColourNames(m_g);
    colorBox_spo2->setColourNames(colours);
    colorBox_pr->setColourNames(colours);
    setValues(syssetFromSettings(m_g));
}

void TForm_sysset::Btn_defaultClick() { setValues(syssetDefaults(m_g)); }

// Checks, saves, then reloads. An exception from saveSysset skips the rest, accept() included, so
// the dialog is not closed as done.
void TForm_sysset::Btn_okClick()
{
    SyssetValues v = values();
    const LimitCheck check = checkAlarmLimits(v.limits);
    QLineEdit *limitEdits[3] = {Edit_Spo2Low, Edit_PrLow, Edit_PrHigh};
    // Also after a passed check, so the edits show the cleaned numbers. A pulse low of 29 comes
    // back as 30; a second OK then accepts it.
    for (int i = 0; i < 3; ++i)
        limitEdits[i]->setText(v.limits[size_t(i)]);
    if (check.result != LimitCheck::Result::Ok) {
        // The page is found by its object name, so the name given in buildAlertPage must stay the
        // same. It comes to the front before its edit takes the focus.
        PCtrl_sysset->setCurrentWidget(findChild<QWidget *>(QStringLiteral("Tab_Alert")));
        limitEdits[check.edit]->setFocus();
        // A range fault gives no message; the corrected number in the focused edit is the hint.
        if (check.result == LimitCheck::Result::NotInteger)
            m_messages.information(m_g.texts.errVal, m_g.texts.sysInfo);
        return;
    }
    const int oldLanguage = saveSysset(m_g, v);
    // Has to come before the sex texts are compared, as these are taken from m_g.texts.
    InitLanguage(m_g, m_systemLanguage);
    if (m_onLanguageReloaded)
        m_onLanguageReloaded();
    if (m_database && m_database->isOpen())
        rewriteSexNames(*m_database, m_g.texts.SexNames, oldLanguage != m_g.LanguageIndex);
    accept();
}

void TForm_sysset::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

} // namespace tl::core
