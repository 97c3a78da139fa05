// The records page's report button offscreen: the chooser over the visible
// trend with the four SpO2 forms, and the refusals before it.
#include "core/database/testsupport.h"
#include "review/report/ui/form_print.h"
#include "review/reviewwindow/reviewtestdata.h"
#include "review/ui/form_review.h"
#include "review/ui/spo2reportbutton.h"
#include "tl/platform/fakedesktop.h"

#include <QApplication>
#include <QComboBox>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::review;
namespace td = tl::review::testdata;

namespace {

class ReportButton : public ::testing::Test
{
protected:
    core::testing::DmFixture f;
    platform::FakePrinters printers;
    platform::FakeFileDialogs files;
    std::unique_ptr<TForm_Review> w;
    db::Database &db() { return f.dm->absDB_main; }

    void SetUp() override
    {
        ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        f.g.texts.str_all = QStringLiteral("All");
        f.g.texts.str_min = QStringLiteral("min");
        f.g.texts.str_hour = QStringLiteral("h");
        f.g.texts.scale_sel = QStringLiteral("Choose a shorter window.");
        f.g.texts.sysWarn = QStringLiteral("Warning");
        printers.printers = {QStringLiteral("Office")};
        printers.defaultPrinter = QStringLiteral("Office");
        td::addPatient(db(), 1, QStringLiteral("C-100"), QStringLiteral("O'Brien"));
        // One night with a desaturation dip every ten minutes.
        td::addRecord(db(), f.g.paths.dataDir, 1, 1, td::makeRecord(td::at(2024, 3, 5, 22), 9600));
        w = std::make_unique<TForm_Review>(f.g, *f.dm, f.messages);
        w->spo2Report().setDesktop(&files, &printers, nullptr);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->findChild<QTabWidget *>(QStringLiteral("Page_record"))->setCurrentIndex(1);
        w->SBtn_Spo2ADrawClick();
    }
    int eventRows()
    {
        QSqlQuery q(db().connection());
        return q.exec(QStringLiteral("select count(*) from EventInfo_Table")) && q.next() ? q.value(0).toInt() : -1;
    }
};

} // namespace

TEST_F(ReportButton, OpensTheChooserOverTheVisibleTrendAndPreviewsTheSummary)
{
    int shown = 0;
    report::ReportPages previewed;
    QImage screenshot;
    w->spo2Report().showChooser = [&](report::TForm_Print &chooser) {
        ++shown;
        chooser.show();
        EXPECT_TRUE(chooser.rules().isChecked(report::ReportKind::ComReport));
        EXPECT_TRUE(chooser.rules().isEnabled(report::ReportKind::DesReport));
        // The preview runs modally: look at it, then close it.
        QTimer::singleShot(0, [&] {
            if (auto *preview = chooser.previewWindow()) {
                previewed = preview->pages();
                screenshot = preview->grab().toImage();
                preview->close();
            }
        });
        chooser.Button1Click();
    };
    // From the keyboard: the button takes the focus and Space presses it.
    auto *button = w->findChild<QWidget *>(QStringLiteral("SBtn_Spo2APrt"));
    ASSERT_TRUE(button);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.messages.count(), 0);
    EXPECT_GT(eventRows(), 0); // the report run listed the desaturations
    ASSERT_EQ(previewed.size(), 1);
    // The summary shows the patient and the trend picture.
    bool name = false, picture = false;
    for (const report::PlacedItem &p : previewed[0].items) {
        name |= p.item.text == QLatin1String("O'Brien");
        if (p.item.kind == report::ItemKind::Image) {
            picture = true;
            EXPECT_EQ(p.item.image.size(), QSize(736, 450));
        }
    }
    EXPECT_TRUE(name);
    EXPECT_TRUE(picture);
    const QByteArray dir = qgetenv("REPORT_PAGES_DIR");
    if (!dir.isEmpty())
        screenshot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/preview_comreport.png"));
}

TEST_F(ReportButton, TooLongAWindowOrTooLittleDataShowsItsMessageAndNoChooser)
{
    int shown = 0;
    w->spo2Report().showChooser = [&](report::TForm_Print &) { ++shown; };
    Spo2ReportButton &button = w->spo2Report();
    const analysis::SampleSeries empty;
    // "All" over two days and a minute.
    EXPECT_FALSE(button.click({empty, empty, 2 * kMsPerDay + 60'000, {}, {}, {}}));
    ASSERT_EQ(f.messages.count(), 1);
    EXPECT_EQ(f.messages.last().text, "Choose a shorter window.");
    EXPECT_EQ(f.messages.last().caption, "Warning");
    // Ten points after the first valid one: too little data.
    analysis::SampleSeries ten;
    for (int i = 0; i < 11; ++i)
        ten.addPoint(MsTime(1'000'000'000LL + i * 1000LL), 96.0);
    const auto r = button.click({ten, ten, 60'000, {}, {}, {}});
    ASSERT_TRUE(r);
    EXPECT_EQ(f.messages.count(), 2);
    EXPECT_EQ(f.messages.last().caption, "Warning");
    // A default printer that cannot be opened: its message, nothing else.
    printers.unusable = {QStringLiteral("Office")};
    EXPECT_FALSE(button.click({ten, ten, 60'000, {}, {}, {}}));
    EXPECT_EQ(f.messages.count(), 3);
    EXPECT_EQ(shown, 0);
}
