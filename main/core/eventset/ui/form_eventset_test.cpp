/*
 * Drives the dialog without showing it, by calling FormShow and the button handlers directly on a
 * para.ini in a temporary folder. One test follows a single form through loading, a bad paste,
 * defaults with cancel, and OK, so the later steps depend on the file written at the start.
 */
#include "core/eventset/ui/form_eventset.h"

#include "core/settings/globals.h"
#include "tl/inifile.h"
#include "tl/platform/fakemessages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace tl::core;

TEST(FormEventset, TypingALetterEmptiesTheEditAndDefaultThenCancelWritesNothing)
{
    QTemporaryDir dir;
    AppGlobals g;
    g.paths = tl::AppPaths::forAppDir(dir.path());
    QDir().mkpath(g.paths.lanDir);
    // Creates para.ini, without which OK would write nothing; 700 also differs from the default
    // 400, so the edit must have read it.
    tl::IniFile(g.paraIniPath()).writeInteger(QStringLiteral("parameter"), QStringLiteral("snore"), 700);
    g.texts.SentenceSE = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    tl::platform::FakeMessages messages;
    TForm_eventset form(g, messages);
    form.FormShow();
    EXPECT_EQ(form.edits[Snore]->text(), QStringLiteral("700"));
    EXPECT_EQ(form.Label7->text(), QStringLiteral("A 4 B 10 C"));

    form.edits[Sd]->setText(QStringLiteral("1x")); // as a paste would
    EXPECT_EQ(form.edits[Sd]->text(), QString());
    EXPECT_EQ(form.Label7->text(), QStringLiteral("A 4 B  C"));
    // A paste into a digits-only edit is refused as typing is.
    form.edits[RespD]->insert(QStringLiteral("a1"));
    EXPECT_TRUE(form.edits[RespD]->hasAcceptableInput());
    EXPECT_FALSE(form.edits[RespD]->text().contains(QLatin1Char('a')));

    const QByteArray before = [&] {
        QFile f(g.paraIniPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    form.Btn_defaultClick();
    form.reject();
    const QByteArray after = [&] {
        QFile f(g.paraIniPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(before, after);

    // Loads the saved settings again over the defaults left in the edits.
    form.FormShow();
    form.edits[Sd]->setText(QStringLiteral("1x"));
    form.Btn_okClick();
    // The emptied Sd is saved as 0, not as its default 10.
    EXPECT_EQ(tl::IniFile(g.paraIniPath()).readInteger(QStringLiteral("parameter"), QStringLiteral("spo2time"), -1), 0);
    EXPECT_EQ(form.edits[Sd]->text(), QStringLiteral("0"));
}
