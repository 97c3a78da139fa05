// The sleep event list offscreen over a real database: title sort, the
// wheel and the keys moving one event and the sleep view with it, the busy
// view left alone, and the export of what the grid shows.
#include "core/database/testsupport.h"
#include "review/snuevent/snueventtestdata.h"
#include "review/snuevent/ui/form_snuevent.h"
#include "shippedlan.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::snuevent;
namespace sd = tl::snuevent::testdata;

namespace {

// Gives each test a database with the sample events and a visible window whose hooks record calls
// instead of moving a real view.
class SnuEventForm : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        core::testing::DatabaseTest::SetUp();
        QString error;
        // The rows must be stored before the window is shown, since showing it is what opens the
        // list.
        ASSERT_TRUE(analysis::DmEventTables(db()).replaceSnuEvents(sd::eventRows(), &error));
        f.g.texts.sysInfo = QStringLiteral("Information");
        w = std::make_unique<TForm_snuEvent>(f.g, db(), TForm_snuEvent::Services{f.messages, files});
        w->ShowSleepAt = [this](TDateTime t) { shown.append(toMs(t)); };
        w->isViewBusy = [this] { return busy; };
        w->hasPatient = [] { return true; };
        w->show();
        // The tests send real mouse and key events, which need a window that is on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    QTableView *grid() { return w->grid(); }
    // Reads the event's number from the first column, not the row index, so it still names the
    // event after a sort.
    int currentItemNo() { return w->model().text(grid()->currentIndex().row(), 0).toInt(); }
    void clickTitle(int column)
    {
        QHeaderView *h = grid()->horizontalHeader();
        // The middle of the title, away from the section edges where a press would start a resize.
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    // One notch is 120; a negative delta turns towards the user and means the next event.
    void wheel(int delta)
    {
        const QPoint at = grid()->viewport()->rect().center();
        QWheelEvent e(at, grid()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // Sent to the viewport, so it passes through the window's event filter before the table
        // could scroll.
        QApplication::sendEvent(grid()->viewport(), &e);
    }
    void focusGrid()
    {
        grid()->setFocus();
        // Focus can arrive late, so this retries. Without it the window does not move the sleep
        // view, and the tests would record nothing.
        QTRY_VERIFY(grid()->hasFocus());
    }

    platform::FakeFileDialogs files;
    std::unique_ptr<TForm_snuEvent> w;
    // The times handed to ShowSleepAt, in the order of the calls.
    QList<MsTime> shown;
    // The hook reads this through the fixture, so a test can switch it while the window is open.
    bool busy = false;
};

} // namespace

TEST_F(SnuEventForm, TitleClicksSortTheGrid)
{
    ASSERT_EQ(w->model().rowCount(), 4);
    const int minSpo2 = snuEventColumnOf(QStringLiteral("MinSpO2"));
    clickTitle(0);
    EXPECT_EQ(w->model().statement(), QStringLiteral("SELECT * FROM SNUEVENT_TABLE Order By ITEMNO Asc"));
    EXPECT_EQ(w->model().text(0, 0), QStringLiteral("1"));
    // The first click on a column sorts upwards and the second click on the same column turns the
    // order round.
    clickTitle(minSpo2);
    clickTitle(minSpo2);
    EXPECT_EQ(w->model().statement(), QStringLiteral("SELECT * FROM SNUEVENT_TABLE Order By MINSPO2 Desc"));
    QStringList order;
    for (int r = 0; r < 4; ++r)
        order << w->model().text(r, 0);
    EXPECT_EQ(order, (QStringList{"4", "1", "2", "3"}));
    EXPECT_EQ(grid()->horizontalHeader()->sectionsMovable(), false) << "columns stay where they were shown";
}

TEST_F(SnuEventForm, WheelAndKeysMoveOneEventAndTheSleepView)
{
    focusGrid();
    grid()->setCurrentIndex(w->model().index(0, 0));
    // Selecting a row with the focus in the grid may itself report a time, so the record starts
    // afresh here.
    shown.clear();

    wheel(-120);
    EXPECT_EQ(currentItemNo(), 2);
    wheel(-120);
    EXPECT_EQ(currentItemNo(), 3);
    wheel(120);
    EXPECT_EQ(currentItemNo(), 2);
    // Down, down and up from event 1 pass events 2, 3 and 2, with exactly one report for each
    // step.
    EXPECT_EQ(shown, (QList<MsTime>{sd::at(22, 30, 5), sd::at(23, 1, 0), sd::at(22, 30, 5)}));

    shown.clear();
    QTest::keyClick(grid(), Qt::Key_Down);
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(currentItemNo(), 4);
    // The two keys go on from event 2, so events 3 and 4 are reported.
    EXPECT_EQ(shown, (QList<MsTime>{sd::at(23, 1, 0), sd::at(1, 40, 0)}));

    wheel(-120); // past the last event: stays
    EXPECT_EQ(currentItemNo(), 4);
}

TEST_F(SnuEventForm, ABusyViewOrNoPatientIsNotMoved)
{
    focusGrid();
    shown.clear();
    busy = true;
    QTest::keyClick(grid(), Qt::Key_Down);
    // Row 2 holds event 3 in the unsorted list. The key has moved to event 2 by then, so the click
    // really changes the row.
    const QRect cell = grid()->visualRect(w->model().index(2, 1));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(currentItemNo(), 3) << "the grid still moves";
    EXPECT_TRUE(shown.isEmpty());

    busy = false;
    w->hasPatient = [] { return false; };
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_TRUE(shown.isEmpty());
    w->hasPatient = [] { return true; };
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    // The click both changes the row and raises the clicked signal, yet only one time may be
    // recorded.
    EXPECT_EQ(shown, (QList<MsTime>{sd::at(23, 1, 0)}));
}

TEST_F(SnuEventForm, ExportWritesTheGridInItsOrder)
{
    QTemporaryDir dir;
    const QString target = QDir(dir.path()).filePath(QStringLiteral("events.csv"));
    const int minSpo2 = snuEventColumnOf(QStringLiteral("MinSpO2"));
    clickTitle(minSpo2);
    clickTitle(minSpo2);
    // The fake dialog answers from this queue, so the file name must be there before the button is
    // clicked.
    files.answers.enqueue(target);
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("SBtn_Backup")), Qt::LeftButton);
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = out.readAll().split('\n');
    ASSERT_EQ(lines.size(), 7); // header, blank line, four rows, nothing after the last line end
    EXPECT_TRUE(lines[0].startsWith("# ")) << lines[0].toStdString();
    // Splitting at the line feed leaves the carriage return at the end of each piece.
    EXPECT_TRUE(lines[0].endsWith(",\r"));
    EXPECT_EQ(lines[1], "\r");
    EXPECT_TRUE(lines[2].startsWith("4,3, 2017/01/02 01:40:00, 2017/01/02 01:40:00,,HYP,93,"));
    EXPECT_TRUE(lines[5].startsWith("3,2,"));
    // The target is new and can be written, so the export must neither ask nor report anything.
    EXPECT_EQ(f.messages.count(), 0);
}

TEST_F(SnuEventForm, ResultsFillAndClearTheLabelsAndClosingClosesTheList)
{
    w->setResults(
        {{QStringLiteral("lblAHIv"), QStringLiteral("7.5")}, {QStringLiteral("lblODIv"), QStringLiteral("1.60")}});
    EXPECT_EQ(w->labelText(QStringLiteral("lblAHIv")), QStringLiteral("7.5"));
    // clearResults silently skips a name without a label, so a misspelt name would only show up
    // here.
    for (const QString &name : snuEventValueLabels())
        EXPECT_NE(w->findChild<QLabel *>(name), nullptr) << name.toStdString();
    w->clearResults();
    EXPECT_TRUE(w->labelText(QStringLiteral("lblODIv")).isEmpty());

    // The shortcut closes the window, and its close event must also close the list and drop its
    // rows.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->model().isOpen());
    EXPECT_EQ(w->model().rowCount(), 0);
}

// Captions and values of a result block never cover each other, even where a
// language's caption wraps onto a second line.
TEST_F(SnuEventForm, ResultBlocksKeepEveryLabelClearOfTheNextInEachLanguage)
{
    // The fixture's window goes first; the test builds one of its own for each language.
    w.reset();
    f.g.paths.lanDir = tl::testing::shippedLanDir();
    LabelTexts values;
    // Each label gets a text at least as long as the sample it reserves room for. Counts get a
    // time, which is longer than their sample.
    for (const QString &name : snuEventValueLabels())
        values.append({name, name.contains(QLatin1String("Start")) || name.contains(QLatin1String("End"))
                                 ? QStringLiteral("2017/01/01 22:00:00")
                                 : QStringLiteral("08:00:00")});
    // Results are applied in order, so this last entry decides the label's text: a whole range
    // that has to wrap.
    values.append({QStringLiteral("lblBodyStEnd"), QStringLiteral("2017/01/01 22:00:00 - 2017/01/02 06:00:00")});
    for (int language : {1, 2, 6, 7}) {
        SCOPED_TRACE(language);
        // Set before the window is shown, because the texts are loaded during the show.
        f.g.LanguageIndex = language;
        TForm_snuEvent window(f.g, db(), TForm_snuEvent::Services{f.messages, files});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setResults(values);
        // Its narrowest and its usual size.
        for (const QSize size : {QSize(1, 1), QSize(1240, 600)}) {
            // A size of 1 by 1 is raised to the smallest the layout allows, which is the tightest
            // case for the labels.
            window.resize(size);
            // One layout pass can post another, so several rounds let the sizes settle before they
            // are measured.
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            for (const QGroupBox *box : window.findChildren<QGroupBox *>()) {
                QList<const QLabel *> labels;
                for (const QLabel *l : box->findChildren<QLabel *>())
                    if (!l->text().isEmpty())
                        labels.append(l);
                for (const QLabel *l : labels) {
                    const std::string name = l->objectName().toStdString();
                    // A wrapping label needs enough height for the width it was given; a
                    // single-line value needs its full width instead.
                    if (l->wordWrap())
                        EXPECT_GE(l->height(), l->heightForWidth(l->width())) << name;
                    else
                        EXPECT_GE(l->width(), l->sizeHint().width()) << name;
                    // The labels are children of the box, so their geometry and its contents area
                    // share the same coordinates.
                    EXPECT_TRUE(box->contentsRect().contains(l->geometry())) << name;
                    for (const QLabel *other : labels)
                        if (other != l) {
                            EXPECT_FALSE(l->geometry().intersects(other->geometry()))
                                << name << " / " << other->objectName().toStdString();
                        }
                }
            }
        }
    }
}
