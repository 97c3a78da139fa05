/*
 * Drives the settings dialog against a temporary application directory and watches the parameter
 * file around each way of leaving it. One form and one AppGlobals serve the whole test, so the
 * steps build on each other: a refused OK, a cancel, then a saved language change whose effects
 * are read back from the globals, the file and the reopened form.
 */
#include "core/sysset/ui/form_sysset.h"

#include "core/settings/globals.h"
#include "tl/inifile.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakesystemlanguage.h"
#include "shippedlan.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace tl::core;

namespace {
// Yields an empty array when the file cannot be opened, so a missing file and an empty one compare
// equal.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(FormSysset, OutOfRangeStaysOpenAndCancelWritesNothing)
{
    QTemporaryDir dir;
    AppGlobals g;
    g.paths = tl::AppPaths::forAppDir(dir.path());
    QDir().mkpath(g.paths.lanDir);
    QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"),
                g.paths.lan(QStringLiteral("/English.ini")));
    QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/Chinese.ini"),
                g.paths.lan(QStringLiteral("/Chinese.ini")));
    tl::IniFile(g.paraIniPath()).writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 2);
    tl::platform::FakeMessages messages;
    tl::platform::FakeSystemLanguage language;
    TForm_sysset form(g, messages, language, nullptr);
    form.FormShow();
    EXPECT_EQ(form.Edit_Spo2Low->text(), QStringLiteral("85"));

    // Taken after FormShow, so the comparisons cover just what OK and cancel do.
    const QByteArray before = bytes(g.paraIniPath());
    form.Edit_Spo2Low->setText(QStringLiteral("84"));
    form.Btn_okClick();
    EXPECT_EQ(form.Edit_Spo2Low->text(), QStringLiteral("85"));
    EXPECT_EQ(form.result(), 0); // still open
    EXPECT_EQ(bytes(g.paraIniPath()), before);

    // The header only forward-declares ColorBox, so the box is found by object name as a
    // QComboBox.
    form.findChild<QComboBox *>(QStringLiteral("colorBox_spo2"))->setCurrentIndex(2);
    form.reject();
    EXPECT_EQ(bytes(g.paraIniPath()), before);

    // Language 2 -> 1 through a flag, then OK.
    form.FormShow();
    form.selectLanguage(1);
    bool relabelled = false;
    // Must be set before OK, which runs the callback inside the click.
    form.setOnLanguageReloaded([&] { relabelled = true; });
    form.Btn_okClick();
    EXPECT_TRUE(relabelled);
    EXPECT_EQ(g.LanguageIndex, 1);
    // Shows that the texts themselves were reloaded, not just the index.
    EXPECT_EQ(g.texts.SexNames[1], QStringLiteral("男"));
    EXPECT_EQ(tl::IniFile(g.paraIniPath()).readInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 0), 1);

    // The colour lists speak the language too.
    form.FormShow();
    auto *colours = form.findChild<QComboBox *>(QStringLiteral("colorBox_pr"));
    EXPECT_EQ(colours->itemText(0), QStringLiteral("黑色"));
    EXPECT_EQ(colours->itemText(15), QStringLiteral("白色"));
}
