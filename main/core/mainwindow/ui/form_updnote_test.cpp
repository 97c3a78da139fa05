// The update question by keyboard: Esc and the title-bar close decline,
// only the Ok button agrees.
#include "core/mainwindow/ui/form_updnote.h"
#include "core/settings/globals.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace tl::core {
namespace {

struct UpdNoteTest : ::testing::Test {
    void SetUp() override
    {
        g.texts.updNoteTitle = QStringLiteral("Software update");
        g.texts.stOk = QStringLiteral("Update");
        g.texts.stCancel = QStringLiteral("Later");
    }
    // Runs the question modally; keys are typed once it shows.
    int run(TForm_UpdNote &form, const std::function<void()> &keys)
    {
        QTimer::singleShot(0, &form, keys);
        form.exec();
        return form.UpdatePermit;
    }
    AppGlobals g;
};

TEST_F(UpdNoteTest, OnlyOkAgreesAndTheNoteIsPlainText)
{
    TForm_UpdNote form(g);
    form.prepare(QStringLiteral("A new version ( V6.2 )"), QStringLiteral("<b>new</b>"), true);
    EXPECT_EQ(run(form, [&] { QTest::keyClick(&form, Qt::Key_Escape); }), -1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Software update"));
    EXPECT_EQ(form.btnOk->text(), QStringLiteral("Update"));
    EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Later"));
    EXPECT_EQ(form.lblAsk->text(), QStringLiteral("A new version ( V6.2 )"));
    EXPECT_EQ(form.Memo_Note->toPlainText(), QStringLiteral("<b>new</b>"));

    // Space on the focused Cancel declines; Tab back to Ok and Space agrees.
    EXPECT_EQ(run(form, [&] { QTest::keyClick(form.focusWidget(), Qt::Key_Space); }), -1);
    EXPECT_EQ(run(form,
                  [&] {
                      QTest::keyClick(form.focusWidget(), Qt::Key_Backtab);
                      EXPECT_EQ(form.focusWidget(), form.btnOk);
                      QTest::keyClick(form.focusWidget(), Qt::Key_Space);
                  }),
              1);
    EXPECT_EQ(run(form, [&] { form.close(); }), -1) << "the title-bar close declines";

    form.prepare(QStringLiteral("again"), QString(), false);
    EXPECT_EQ(form.Memo_Note->toPlainText(), QStringLiteral("<b>new</b>")) << "no note file: the memo keeps its lines";
}

} // namespace
} // namespace tl::core
