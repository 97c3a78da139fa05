/*
 * Builds the sleep event window, fills it with language texts and analysis results, and turns
 * movement in its grid into calls that move the sleep view. The constructor creates the controls
 * under fixed object names, and those names are the keys by which texts and results later find
 * them. A show by the program loads the texts, opens the list model and selects the first row;
 * closing the window closes the model again. Clicks, keys and the wheel all end in one handler,
 * which asks the owner's hooks before it reports the event's start time.
 */
#include "review/snuevent/ui/form_snuevent.h"

#include "core/database/dberror.h"
#include "core/settings/globals.h"
#include "tl/platform/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tl::snuevent {

namespace {

// Writes the language texts into the window's controls by their names.
class SnuEventTextSink final : public core::ITextSink
{
public:
    SnuEventTextSink(QWidget &window, SnuEventListModel &model, QTableView &grid)
        : m_window(window), m_model(model), m_grid(grid)
    { }

    void setCaption(const QString &object, const QString &text) override
    {
        // The window is compared first because findChild looks only at descendants and would not
        // find it. A name that no control has is ignored.
        if (object == m_window.objectName())
            m_window.setWindowTitle(text);
        else if (auto *l = m_window.findChild<QLabel *>(object))
            l->setText(text);
        else if (auto *g = m_window.findChild<QGroupBox *>(object))
            g->setTitle(text);
        else if (auto *b = m_window.findChild<QPushButton *>(object))
            b->setText(text);
    }
    void setHint(const QString &object, const QString &text) override
    {
        if (auto *w = m_window.findChild<QWidget *>(object))
            w->setToolTip(text);
    }
    void setColumnTitle(const QString &, int column, const QString &text) override
    {
        // Pads the list so that columns may come in any order: if column 3 came first, the list
        // would grow to four entries, three of them empty.
        while (m_titles.size() <= column)
            m_titles.append(QString());
        m_titles[column] = text;
        // The whole list goes to the model on each call, so after the last column the model has
        // all the titles.
        m_model.setTitles(m_titles);
    }
    void setColumnWidth(const QString &, int column, int width) override
    {
        // These scaled widths are read back in showEvent, where they serve as the smallest width
        // of each column.
        m_grid.horizontalHeader()->resizeSection(column, width);
    }
    // The window has no control that takes a list of items.
    void setItems(const QString &, const QStringList &, int) override { }

private:
    QWidget &m_window;
    SnuEventListModel &m_model;
    QTableView &m_grid;
    // Lives as long as the sink, so each loading of the texts starts from an empty list of titles.
    QStringList m_titles;
};

// A wrapping label that asks its row for the height of its text at the
// narrowest width it accepts. A plain wrapping label only asks for one line
// and relies on height-for-width, which the group boxes' grids do not pass
// on to the window: a wrapped caption then ran into the row below.
class WrapLabel final : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override
    {
        QSize s = QLabel::minimumSizeHint();
        // The width is settled before the height, since the number of wrapped lines depends on it:
        // a height taken for a wider label would be too small.
        s.setWidth(std::max(s.width(), minimumWidth()));
        s.setHeight(std::max(s.height(), heightForWidth(s.width())));
        return s;
    }
};

// A caption wraps rather than widening its group past the screen in a
// language with long words.
QLabel *label(QWidget *parent, const QString &name, const char *design = "")
{
    auto *l = new WrapLabel(QString::fromUtf8(design), parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// Wide enough for a start or end time, so a block's values are never cut.
const QString kSampleTime = QStringLiteral("2017/01/01 22:00:00");

// Selects the sample text that a value label keeps room for: a short number, a time span or a full
// date and time.
enum class Width { Count, Time, DateTime };

QLabel *valueLabel(QWidget *parent, const QString &name, Width width = Width::Count)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString sample = width == Width::DateTime ? kSampleTime
                           : width == Width::Time   ? QStringLiteral("00:00:00")
                                                    : QStringLiteral("000.0");
    // Measured in the label's own font, so the room grows with it; the 4 pixels are slack. Value
    // labels do not wrap, so this width is what keeps a value in one line.
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(sample) + 4);
    return l;
}

// A group box with the start, end, duration and analysed rows of a block,
// then its own caption / value rows.
QGroupBox *group(QWidget *parent, const char *name, const char *design, const QString &suffix,
                 std::initializer_list<std::pair<const char *, const char *>> rows,
                 std::initializer_list<const char *> designs)
{
    auto *box = new QGroupBox(QString::fromUtf8(design), parent);
    box->setObjectName(QLatin1String(name));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    int r = 0;
    // Null and empty differ here. QString() leaves the four time rows out, while QString("") adds
    // them under names without a suffix; "2" gives lblStart2 and lblStartV2.
    if (!suffix.isNull()) {
        const char *captions[] = {"lblStart", "lblEnd", "lblDuration", "lblAnalyzed"};
        const char *values[] = {"lblStartV", "lblEndV", "lblDurationV", "lblAnalyzedV"};
        const char *texts[] = {"Start", "End", "Duration", "Analysed"};
        // r advances together with i, so the block's own rows start at row 4 after the time rows
        // and at row 0 without them.
        for (int i = 0; i < 4; ++i, ++r) {
            grid->addWidget(label(box, QLatin1String(captions[i]) + suffix, texts[i]), r, 0);
            grid->addWidget(valueLabel(box, QLatin1String(values[i]) + suffix, i < 2 ? Width::DateTime : Width::Time),
                            r, 1);
        }
    }
    // Walks in step with rows and has no end check of its own: designs needs at least one text for
    // each row.
    auto design_ = designs.begin();
    for (const auto &[caption, value] : rows) {
        const QString valueName = QLatin1String(value);
        grid->addWidget(label(box, QLatin1String(caption), *design_++), r, 0);
        // The room is chosen by the start of the name: lblDurationV0 gets that of a time span,
        // lblHYPcntV that of a number.
        grid->addWidget(valueLabel(box, valueName,
                                   valueName.startsWith(QLatin1String("lblDurationV"))
                                           || valueName.startsWith(QLatin1String("lblAnalyzedV"))
                                       ? Width::Time
                                       : Width::Count),
                        r, 1);
        ++r;
    }
    // The empty row after the last one takes the spare height, which keeps the rows together at
    // the top of a tall box.
    grid->setRowStretch(r, 1);
    grid->setColumnStretch(1, 1);
    return box;
}

QFrame *shape(QWidget *parent, const char *name, Qt::GlobalColor colour)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFixedSize(14, 14);
    f->setFrameShape(QFrame::Box);
    // Without this the frame would not paint its own background, and the palette colour set below
    // would not show.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colour);
    f->setPalette(p);
    return f;
}

} // namespace

// The settings and the services are kept as references, so they must outlive the window. The hooks
// are still unset after construction; the owner assigns them before showing the window.
TForm_snuEvent::TForm_snuEvent(const core::AppGlobals &g, db::Database &db, Services services, QWidget *parent)
    : QWidget(parent, Qt::Window), m_g(g), m_services(services), m_model(db)
{
    setObjectName(QStringLiteral("Form_snuEvent"));
    setWindowTitle(QStringLiteral("Sleep events"));
    buildUi();
}

TForm_snuEvent::~TForm_snuEvent() = default;

// The order matters in places: the grid needs its model before its selection can be connected, and
// the labels must exist before clearResults runs at the end.
void TForm_snuEvent::buildUi()
{
    auto *top = new QHBoxLayout;
    top->addWidget(group(this, "GBox_Resp", "Breathing", QString(""),
                         {{"lblHYPcnt", "lblHYPcntV"},
                          {"lblHYPi", "lblHYPiV"},
                          {"lblAPNcnt", "lblAPNcntV"},
                          {"lblAPNi", "lblAPNiV"},
                          {"lblAHI", "lblAHIv"}},
                         {"Hypopneas", "Index", "Apneas", "Index", "AHI"}));
    top->addWidget(group(this, "GBox_Snore", "Snoring", QStringLiteral("2"),
                         {{"lblSnoreCnt", "lblSnoreCntV"}, {"lblSnoreI", "lblSnoreIV"}}, {"Snores", "Index"}));
    top->addWidget(group(this, "GBox_Spo2PR", "SpO2 / PR", QStringLiteral("3"),
                         {{"lblSEcnt", "lblSEcntV"}, {"lblPEcnt", "lblPEcntV"}, {"lblODI", "lblODIv"}},
                         {"SpO2 events", "PR events", "ODI"}));
    top->addWidget(group(this, "GBox_RR", "Respiration rate", QStringLiteral("4"),
                         {{"lblRrMin", "lblRrMinV"}, {"lblRrMax", "lblRrMaxV"}, {"lblRrAve", "lblRrAveV"}},
                         {"Minimum", "Maximum", "Average"}));

    // The null suffix leaves out the usual time rows, so the box has only rows 0 and 1 when group
    // returns.
    auto *body =
        group(this, "GBox_Body", "Body state", QString(),
              {{"lblDuration0", "lblDurationV0"}, {"lblAnalyzed0", "lblAnalyzedV0"}}, {"Duration", "Analysed"});
    auto *bodyGrid = static_cast<QGridLayout *>(body->layout());
    // group gave its stretch to row 2, which the start and end label now takes; the stretch moves
    // to row 6, below the legend.
    bodyGrid->setRowStretch(2, 0);
    // Start and end of the body-state range: one per line.
    auto *stEnd = new WrapLabel(body);
    stEnd->setObjectName(QStringLiteral("lblBodyStEnd"));
    stEnd->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stEnd->setWordWrap(true);
    // Room for one time and the dash behind it, so a text of two times joined by a dash breaks
    // between them. The fixed width is also the one for which WrapLabel works out its height.
    stEnd->setFixedWidth(stEnd->fontMetrics().horizontalAdvance(kSampleTime + QStringLiteral(" -")) + 6);
    bodyGrid->addWidget(stEnd, 2, 0, 1, 2);
    const std::pair<const char *, Qt::GlobalColor> legend[] = {{"Shape1", Qt::red},
                                                               {"Shape2", Qt::yellow},
                                                               {"Shape3", Qt::green}};
    const char *shares[] = {"lblAwake", "lblRestless", "lblRestful"};
    // The legend takes rows 3 to 5, each with a coloured square and its value beside it.
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(shape(body, legend[i].first, legend[i].second));
        row->addWidget(valueLabel(body, QLatin1String(shares[i])), 1);
        bodyGrid->addLayout(row, 3 + i, 0, 1, 2);
    }
    bodyGrid->setRowStretch(6, 1);
    top->addWidget(body);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid_snuEvent"));
    // Setting the model also creates the selection model that is connected further down.
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the buttons; the arrow keys move between events.
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Columns keep the order the window was shown with.
    m_grid->horizontalHeader()->setSectionsMovable(false);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The viewport is where the mouse and wheel events of the cells arrive; the grid is watched as
    // well for a wheel event sent to it directly.
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableView::clicked, this, [this] { DBGrid_snuEventCellClick(); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { DBGrid_snuEventTitleClick(column); });
    // A row reached with the keys or the wheel moves the view as a click does;
    // a mouse click moves it once, on its release.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // The press has already set m_mouseDown in eventFilter when the view changes its row, so a
        // click is left to the clicked signal. Without that test one click would move the sleep
        // view twice. The focus test keeps row changes made by the program from moving it while
        // the user works elsewhere.
        if (m_grid->hasFocus() && !m_mouseDown)
            DBGrid_snuEventCellClick();
    });

    m_backup = new QPushButton(QStringLiteral("Export"), this);
    m_backup->setObjectName(QStringLiteral("SBtn_Backup"));
    // loadTexts scales the columns by this button's current width, so the reference width is also
    // its smallest and the scale does not fall below one.
    m_backup->setMinimumWidth(kSnuEventReferenceDesignWidth);
    m_backup->setAutoDefault(true);
    connect(m_backup, &QPushButton::clicked, this, [this] { SBtn_BackupClick(); });
    m_quit = new QPushButton(QStringLiteral("Close"), this);
    m_quit->setObjectName(QStringLiteral("SBtn_Quit"));
    m_quit->setMinimumWidth(kSnuEventReferenceDesignWidth);
    m_quit->setAutoDefault(true);
    connect(m_quit, &QPushButton::clicked, this, &QWidget::close);
    // Escape takes the same way as the button: close leads to closeEvent, which also closes the
    // model.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_backup);
    buttons->addWidget(m_quit);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(m_grid, 1);
    main->addLayout(buttons);
    resize(1240, 600);
    clearResults();
}

// Runs on each show by the program, so a language chosen while the window was hidden takes effect
// the next time it appears.
void TForm_snuEvent::loadTexts()
{
    SnuEventTextSink sink(*this, m_model, *m_grid);
    LoadSnuEventTexts(m_g, sink, m_backup->width());
}

void TForm_snuEvent::setResults(const LabelTexts &labels)
{
    // Only the labels named in the list change; the others keep their text, and a name without a
    // label is skipped. The labels exist from construction, so results may be set before the first
    // show.
    for (const auto &[name, text] : labels) {
        if (auto *l = findChild<QLabel *>(name))
            l->setText(text);
    }
}

void TForm_snuEvent::clearResults()
{
    for (const QString &name : snuEventValueLabels()) {
        if (auto *l = findChild<QLabel *>(name))
            l->clear();
    }
}

QString TForm_snuEvent::labelText(const QString &name) const
{
    const auto *l = findChild<QLabel *>(name);
    // An unknown name gives the same empty answer as a label without text.
    return l ? l->text() : QString();
}

void TForm_snuEvent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Going on would reopen the list and lose the selected event.
    if (event->spontaneous())
        return;
    loadTexts();
    // Set before the rows are measured below, because the columns are fitted to the dates as they
    // are displayed.
    m_model.setDateFormat(m_g.para.FormatDate);
    try {
        m_model.open();
    } catch (const db::DbError &e) {
        // Leaves the list closed after a failed open, so a later click on a title does nothing.
        m_model.close();
        m_services.messages.showWithDetails(m_g.texts.fileErr, m_g.texts.sysWarn, platform::IMessages::Icon::Warning,
                                            e.message());
    }
    // The scaled design widths are a floor: our font's dates and titles
    // need more room than the design's did.
    QHeaderView *header = m_grid->horizontalHeader();
    // Runs after the texts and the rows are in place, as it needs both. With a scaled width of 80,
    // contents of 110 widen the column to 110, while contents of 60 put it back to 80.
    for (int c = 0; c < kSnuEventColumnCount; ++c) {
        const int scaled = header->sectionSize(c);
        m_grid->resizeColumnToContents(c);
        if (header->sectionSize(c) < scaled)
            header->resizeSection(c, scaled);
    }
    if (m_model.rowCount() > 0)
        m_grid->setCurrentIndex(m_model.index(0, 0));
    // Only the height on the screen is set; the horizontal place stays. The frame's height is used
    // so that the title bar counts too.
    if (mainWindowHeight)
        move(x(), snuEventWindowTop(mainWindowHeight(), frameGeometry().height()));
}

void TForm_snuEvent::closeEvent(QCloseEvent *event)
{
    // The next show by the program opens the list again, so the rows are then read afresh.
    m_model.close();
    QWidget::closeEvent(event);
}

void TForm_snuEvent::DBGrid_snuEventCellClick()
{
    // An unset hasPatient counts as a patient being present, just as an unset isViewBusy below
    // counts as a view that is free. Without ShowSleepAt nothing is moved.
    if ((hasPatient && !hasPatient()) || m_model.rowCount() == 0)
        return;
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return;
    if (m_grid->hasFocus() && !(isViewBusy && isViewBusy()) && ShowSleepAt) {
        // Override cursors are stacked, so this call and the restore below must stay paired.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ShowSleepAt(fromMs(m_model.startAt(current.row())));
        QApplication::restoreOverrideCursor();
    }
}

void TForm_snuEvent::DBGrid_snuEventTitleClick(int column)
{
    if (!m_model.isOpen())
        return;
    try {
        m_model.sortByColumn(column);
    } catch (const db::DbError &e) {
        m_services.messages.showWithDetails(m_g.texts.fileErr, m_g.texts.sysWarn, platform::IMessages::Icon::Warning,
                                            e.message());
        // Leaves before the selection is touched.
        return;
    }
    // After a sort the first row becomes current, whichever event was selected before.
    if (m_model.rowCount() > 0)
        m_grid->setCurrentIndex(m_model.index(0, 0));
}

void TForm_snuEvent::SBtn_BackupClick()
{
    // Collected on each click so that the messages follow the current language. Only writeFail
    // comes from the window's own section; the rest are shared texts.
    SnuEventExportTexts texts;
    texts.sysInfo = m_g.texts.sysInfo;
    texts.sysWarn = m_g.texts.sysWarn;
    texts.fExistRep = m_g.texts.fExistRep;
    texts.writeFail = snuEventText(m_g, QStringLiteral("writeFail"));
    exportSnuEvents(m_model, texts, m_services.files, m_services.messages, m_lastExportName);
}

void TForm_snuEvent::selectRow(int row)
{
    // A row outside the list is ignored, which is what stops the wheel at the last event.
    if (row < 0 || row >= m_model.rowCount())
        return;
    // Keeps the current column. Without a current cell column() is -1, and the first column is
    // taken.
    const int column = qMax(0, m_grid->currentIndex().column());
    m_grid->setCurrentIndex(m_model.index(row, column));
    m_grid->scrollTo(m_grid->currentIndex());
}

// Notes whether a mouse button is down and replaces the grid's wheel handling. Mouse events are
// passed on, so the table still selects rows itself.
bool TForm_snuEvent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_grid->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            m_mouseDown = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_mouseDown = false;
    }
    if (event->type() == QEvent::Wheel && (watched == m_grid->viewport() || watched == m_grid)) {
        // One row per wheel notch, never a page: each step is an event the
        // sleep view follows.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        // With no current row, -1 makes a step in either direction land on row 0.
        const int current = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
        // A negative delta means the next row. In a list of four rows, a step down from row 3 asks
        // for row 4, which selectRow refuses; a step up from row 0 stays there.
        if (m_model.rowCount() > 0)
            selectRow(delta < 0 ? current + 1 : qMax(0, current - 1));
        // The event ends here; otherwise the table would scroll as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tl::snuevent

#include "moc_form_snuevent.cpp"
