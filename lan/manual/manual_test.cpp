// The user manuals the build renders into the program folder, and the Help
// menu's choice among them.
#include "core/mainwindow/mainactions.h"
#include "core/settings/globals.h"
#include "core/texts/languagefile.h"
#include "shippedlan.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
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

// A manual's text as a reader sees it: tags dropped, line breaks and the
// few entities the pages use turned back into characters.
QString manualText(const char *source)
{
    QFile f(QStringLiteral(TL_MANUAL_SOURCES "/manual_%1.html").arg(QLatin1String(source)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.simplified();
}

} // namespace

// The manual describes the program as it ships: every function of the main
// window (its button or Help menu text in that language) is named, and no
// sentence says that a shipped function is missing.
TEST(UserManual, NamesEveryMainWindowFunctionAndDeniesNone)
{
    const struct {
        const char *source;
        const char *languageFile;
        std::vector<const char *> denials;
    } cases[] = {
        {"en",
         "English.ini",
         {"not available", "no live", "no update", "no install", "no serial", "If Windows asks", "is missing",
          "beeps instead"}},
        {"cn",
         "Chinese.ini",
         {"不可用", "没有实时", "没有检查更新", "没有安装", "串口调试工具", "Windows 要求", "改为蜂鸣"}},
        {"tw",
         "Tw.ini",
         {"無法使用", "沒有即時", "沒有檢查更新", "沒有安裝", "序列埠除錯工具", "Windows 要求", "改為嗶聲"}},
    };
    const char *functions[] = {"Btn_user",     "Btn_download", "Btn_Wifi", "TBtn_BT",  "Btn_review",
                               "Btn_eventset", "Btn_sysset",   "Btn_help", "Btn_quit", "Btn_update",
                               "Btn_manual",   "Btn_usbdrv",   "Btn_about"};
    for (const auto &c : cases) {
        const QString manual = manualText(c.source);
        ASSERT_FALSE(manual.isEmpty()) << c.source;
        const auto file =
            LanguageFile::load(tl::testing::shippedLanDir() + QLatin1Char('/') + QLatin1String(c.languageFile));
        ASSERT_TRUE(file) << c.languageFile;
        for (const char *key : functions) {
            const QString name = file->text(QStringLiteral("Form_Main"), QLatin1String(key));
            ASSERT_FALSE(name.isEmpty()) << key;
            EXPECT_TRUE(manual.contains(name, Qt::CaseInsensitive)) << c.source << ": " << name.toStdString();
        }
        // The first section, on starting and settings, names the settings
        // page of the alarms by its caption.
        const QString alarmsPage = file->text(QStringLiteral("Form_AlertSet"), QStringLiteral("Title"));
        ASSERT_FALSE(alarmsPage.isEmpty());
        const QString firstSection = manual.section(QStringLiteral("2. "), 0, 0);
        EXPECT_TRUE(firstSection.contains(alarmsPage)) << c.source << ": " << alarmsPage.toStdString();
        for (const char *denial : c.denials)
            EXPECT_FALSE(manual.contains(QString::fromUtf8(denial), Qt::CaseInsensitive)) << c.source << ": " << denial;
    }
    // Each section the live functions need is there.
    for (const char *topic : {"connection window", "patient choice", "live window", "mute", "multi-bed monitor",
                              "bed assignment", "alarm dialog", "note", "simple display", "update server",
                              "install medium", "USB access", "serial tool", "\"--\"", "not recording"})
        EXPECT_TRUE(manualText("en").contains(QLatin1String(topic), Qt::CaseInsensitive)) << topic;
}

// Every picture a manual names is in the tree as a PNG, in that manual's own
// language where the picture has one (name_en, _cn, _tw), and every picture
// in the tree is shown by some manual.
TEST(UserManual, ShowsItsOwnLanguagesPicturesAndEveryPictureIsShown)
{
    static const QRegularExpression image(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    static const QRegularExpression languageSuffix(QStringLiteral("_(en|cn|tw)\\.png$"));
    const QDir sources(QStringLiteral(TL_MANUAL_SOURCES));
    QSet<QString> shown;
    for (const char *lang : {"en", "cn", "tw"}) {
        QFile f(sources.filePath(QStringLiteral("manual_%1.html").arg(QLatin1String(lang))));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << lang;
        const QString html = QString::fromUtf8(f.readAll());
        int pictures = 0;
        for (const auto &m : image.globalMatch(html)) {
            ++pictures;
            const QString src = m.captured(1);
            QFile picture(sources.filePath(src));
            ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << lang << ": " << src.toStdString();
            EXPECT_TRUE(picture.read(8).startsWith("\x89PNG\r\n\x1a\n")) << src.toStdString();
            if (const auto suffix = languageSuffix.match(src); suffix.hasMatch()) {
                EXPECT_EQ(suffix.captured(1), QLatin1String(lang)) << lang << ": " << src.toStdString();
            }
            shown.insert(QFileInfo(src).fileName());
        }
        EXPECT_GE(pictures, 10) << lang; // the windows of the sections, not a stray one
    }
    for (const QString &file : QDir(sources.filePath(QStringLiteral("pictures"))).entryList(QDir::Files))
        EXPECT_TRUE(shown.contains(file)) << file.toStdString() << " is shown by no manual";
}

// The English manual opens for four languages of its own: its first page
// says which languages the manual exists in.
TEST(UserManual, TheEnglishManualSaysWhichLanguagesItExistsIn)
{
    const QString start = manualText("en").left(800);
    for (const char *language :
         {"simplified Chinese", "traditional Chinese", "German", "French", "Italian", "Portuguese"})
        EXPECT_TRUE(start.contains(QLatin1String(language))) << language;
}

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

// The keyboard table is one table in three languages, row for row (the
// program's keyboard walk presses every English row in its window), and its
// Esc row says that the register asks about typing rather than keeping it.
TEST(UserManual, TheKeyboardTableIsTheSameInEveryManualAndEscAsks)
{
    static const QRegularExpression row(
        QStringLiteral("<tr><td>([^<]*)</td><td class=\"key\">([^<]*)</td><td>([^<]*)</td>"));
    const struct {
        const char *source;
        const char *asks;
    } cases[] = {{"en", "asks first"}, {"cn", "先询问"}, {"tw", "先詢問"}};
    qsizetype english = -1;
    for (const auto &c : cases) {
        QFile f(QStringLiteral(TL_MANUAL_SOURCES "/manual_%1.html").arg(QLatin1String(c.source)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.source;
        QStringList keys, whats;
        for (const auto &m : row.globalMatch(QString::fromUtf8(f.readAll()))) {
            keys << m.captured(2);
            whats << m.captured(3);
        }
        if (english < 0)
            english = keys.size();
        EXPECT_EQ(keys.size(), english) << c.source;
        const qsizetype esc = keys.indexOf(QStringLiteral("Esc"));
        ASSERT_GE(esc, 0) << c.source;
        EXPECT_TRUE(whats.at(esc).contains(QString::fromUtf8(c.asks)))
            << c.source << ": " << whats.at(esc).toStdString();
    }
}
