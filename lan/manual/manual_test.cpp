// The user manuals the build renders into the program folder, and the Help
// menu's choice among them.
#include "core/mainwindow/mainactions.h"
#include "core/settings/globals.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tl::core;

namespace {

QByteArray built(const char *lang)
{
    QFile f(QStringLiteral(TL_LANDIR_BUILT "/Qorv_Manual_%1.pdf").arg(QLatin1String(lang)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The page count of the PDF's page tree: the largest /Count of a /Pages node.
int pageCount(const QByteArray &pdf)
{
    static const QRegularExpression count(QStringLiteral("/Type\\s*/Pages[^>]*/Count\\s+(\\d+)"));
    int pages = 0;
    for (const auto &m : count.globalMatch(QString::fromLatin1(pdf)))
        pages = std::max(pages, m.captured(1).toInt());
    return pages;
}

} // namespace

TEST(UserManual, TheBuildRendersAPdfPerLanguage)
{
    for (const char *lang : {"EN", "CN", "TW"}) {
        const QByteArray pdf = built(lang);
        ASSERT_TRUE(pdf.startsWith("%PDF-")) << lang;
        EXPECT_GE(pageCount(pdf), 3) << lang; // ten sections do not fit on less
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF")) << lang;
    }
    EXPECT_NE(built("CN"), built("TW")); // simplified and traditional are two texts
}

TEST(UserManual, HelpOpensTheLanguagesOwnManual)
{
    QTemporaryDir dir;
    AppGlobals g;
    g.paths = tl::AppPaths::forAppDir(dir.path());
    QDir().mkpath(g.paths.lanDir);
    for (const char *lang : {"EN", "CN", "TW"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TL_LANDIR_BUILT "/Qorv_Manual_%1.pdf").arg(QLatin1String(lang)),
                                g.paths.lan(QStringLiteral("/Qorv_Manual_%1.pdf").arg(QLatin1String(lang)))));
    struct Case {
        int language;
        const char *manual;
    } cases[] = {{1, "CN"}, {3, "TW"}, {2, "EN"}, {4, "EN"}, {5, "EN"}, {6, "EN"}, {7, "EN"}};
    for (const Case &c : cases) {
        tl::platform::FakeMessages messages;
        tl::platform::FakeDocumentOpener opener;
        g.LanguageIndex = c.language;
        openUserManual(g, messages, opener);
        ASSERT_EQ(opener.opened.size(), 1) << c.language;
        QFile opened(opener.opened.first());
        ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
        EXPECT_EQ(opened.readAll(), built(c.manual)) << c.language;
        EXPECT_EQ(messages.count(), 0);
    }
}
