// The updater's window by keyboard, in a German and a Chinese system: it has
// nothing a key could press, so Tab, Enter, Esc and Space never end an update
// under way; the label follows the progress; the engine's end closes it.
#include "form_dl.h"

#include "tl/platform/fakemessages.h"
#include "tl/platform/fakesystemlanguage.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tl::updater {
namespace {

// The window as a picture under its caption (offscreen windows have no
// title bar, and the caption is the only text that changes with the
// language).
void savePicture(QWidget &window, const QString &name)
{
    if (qEnvironmentVariableIsEmpty("TL_SCREENS_DIR"))
        return;
    const QPixmap body = window.grab();
    QPixmap picture(body.width(), body.height() + 28);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawText(QRect(6, 0, body.width() - 12, 28), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    painter.drawPixmap(0, 28, body);
    painter.end();
    picture.save(qEnvironmentVariable("TL_SCREENS_DIR") + QStringLiteral("/updater-") + name + QStringLiteral(".png"));
}

TEST(Form_dl, KeysNeverEndAnUpdateAndTheEnginesEndClosesTheWindow)
{
    const struct {
        const char *system;
        const char *caption;
        const char *failure;
    } cases[] = {
        {"DEU", "Tessaloom Update", "Fail to connect server !"},
        {"CHS", "Tessaloom -检查更新", "连接服务器失败 !"},
    };
    QTemporaryDir lan;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.system);
        const platform::FakeSystemLanguage system{QString::fromLatin1(c.system)};
        const UpdaterTexts texts = updaterTexts(updaterLanguage(0, system), lan.path());
        platform::FakeMessages messages;
        TForm_dl form(messages);
        form.setCaption(texts.caption);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));

        form.setProgress(0, 0);
        EXPECT_TRUE(form.Label1->text().isEmpty()) << "no size announced: no percentage";
        form.setProgress(45, 100);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.Label1->text() == QStringLiteral("   45%"); }, 2000))
            << "a report inside the tenth of a second still shows";
        EXPECT_EQ(form.ProgressBar1->value(), 45);
        for (const Qt::Key key :
             {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
            QTest::keyClick(target, key);
        }
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible()) << "no key ends the update";
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(form.Label1->text(), QStringLiteral("   45%"));
        savePicture(form, QString::fromLatin1(c.system).toLower());

        // Hidden while the main program asks, shown again for the download.
        form.setShown(false);
        EXPECT_FALSE(form.isVisible());
        form.setShown(true);
        form.setProgress(100, 100);
        EXPECT_EQ(form.Label1->text(), QStringLiteral("  100%")) << "the last report always shows";

        // While files are put in place, closing the window does not end the update.
        bool installing = true;
        form.mayClose = [&installing] { return !installing; };
        form.close();
        EXPECT_TRUE(form.isVisible());
        installing = false;

        form.message(texts.caption, texts.failure);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.last().text, QString::fromUtf8(c.failure));
        EXPECT_EQ(messages.last().caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(messages.last().icon, platform::IMessages::Icon::Information);
        form.finish();
        EXPECT_FALSE(form.isVisible());
    }
}

} // namespace
} // namespace tl::updater
