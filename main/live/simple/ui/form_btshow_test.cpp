// The simple display's window with the simulated device on an in-memory
// line, in virtual time: its texts, the numbers and the start label, the
// record stored when it closes by keyboard; pictures in German and Chinese.
#include "form_btshow.h"

#include "core/database/testsupport.h"
#include "core/settings/globals.h"
#include "simplevaluedevice.h"
#include "simtransport.h"

#include "live/alarms/alarmtexts.h"
#include "live/records/keptrecord.h"
#include "storage/records/recordpaths.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>
#include <tl/workerfiles.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "windowchecks.h"
#include "shippedlan.h"

using namespace tl;

namespace {

struct BtShowFixture {
    BtShowFixture(const char *languageFile, int language)
    {
        EXPECT_EQ(dm.dm->DataModuleCreate(), core::TDM::Result::Ready);
        g.paths = AppPaths::forAppDir(app.path());
        g.paths.dataDir = dm.g.paths.dataDir;
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = language;
        QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/") + QLatin1String(languageFile),
                    g.paths.lanDir + QLatin1Char('/') + QLatin1String(languageFile));
        g.RxPatientName = QStringLiteral("Ada Lovelace");
        g.RxPatientCaseID = QStringLiteral("C-17");
        g.RxPatientIndexNo = 4;
        workerfiles::writeDevice(workerfiles::BtMessageFiles(g.paths.appDir).path(workerfiles::kDev),
                                 {QStringLiteral("quenlart wireless"), 3, QString()});
        device.transmit = [this](const QByteArray &b) { line.write(b); };
        live::simple::SimpleDisplayEnv env;
        env.scheduler = &scheduler;
        env.port = &pipe.a();
        env.devicePath = [](int n) { return QStringLiteral("/dev/p%1").arg(n); };
        env.appDir = g.paths.appDir;
        form = std::make_unique<live::TForm_BTshow>(g, env, dm.dm->absDB_main, nullptr, &messages);
    }
    void run(qint64 ms)
    {
        for (qint64 done = 0; done < ms; done += 100) {
            scheduler.advance(100);
            pipe.pump();
        }
    }
    QString text(const char *name) const { return form->findChild<QLabel *>(QLatin1String(name))->text(); }
    int storedRows() { return dm.dm->absDB_main.scalar(QStringLiteral("select count(*) from CureInfo_Table")).toInt(); }
    void picture(const char *name)
    {
        if (!qEnvironmentVariableIsEmpty("TL_SCREENS_DIR"))
            form->grab().save(qEnvironmentVariable("TL_SCREENS_DIR") + QLatin1Char('/') + QLatin1String(name));
    }

    platform::FakeMessages messages;
    core::testing::DmFixture dm;
    QTemporaryDir app;
    core::AppGlobals g;
    platform::VirtualScheduler scheduler;
    platform::MemoryPipe pipe;
    sim::SimpleValueDevice device{scheduler};
    sim::PipeSide line{pipe, [this](const QByteArray &b) { device.receive(b); }};
    std::unique_ptr<live::TForm_BTshow> form;
};

TEST(FormBTshow, ShowsTheDevicesValuesAndStoresTheRecordWhenClosedByKeyboard)
{
    const struct {
        const char *file;
        int language;
        const char *quit;
        const char *started;
        const char *picture;
    } cases[] = {
        {"German.ini", 6, "Speichern && Beenden", "Beginn:  ", "btshow-de.png"},
        {"Chinese.ini", 1, "保存并退出", "开始于  ", "btshow-zh.png"},
        {"French.ini", 7, "Enregistrer && quitter", "Début :  ", "btshow-fr.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        BtShowFixture f(c.file, c.language);
        f.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
        EXPECT_EQ(f.form->BitBtn_quit->text(), QString::fromUtf8(c.quit));
        EXPECT_EQ(f.text("Label5"), QStringLiteral("Ada Lovelace"));
        EXPECT_EQ(f.form->Lab_sp->text(), QStringLiteral("--"));
        EXPECT_EQ(f.form->Lab_pr->text(), QStringLiteral("---"));
        EXPECT_FALSE(f.form->lblStartAt->isVisible());

        f.run(3300);
        ASSERT_TRUE(f.pipe.a().isOpen());
        f.device.start();
        f.run(40'000);
        EXPECT_EQ(f.form->Lab_sp->text(), QStringLiteral("97"));
        EXPECT_EQ(f.form->Lab_pr->text(), QStringLiteral("72"));
        EXPECT_TRUE(f.form->lblStartAt->isVisible());
        EXPECT_TRUE(f.form->lblStartAt->text().startsWith(QString::fromUtf8(c.started)));
        EXPECT_EQ(f.device.answers.count(0), f.device.framesSent);
        f.picture(c.picture);
        EXPECT_EQ(tl::testing::cutTexts(f.form.get()).join(QStringLiteral(" | ")).toStdString(), "");

        // Tab stays on the quit button; Esc closes and stores the 40 seconds.
        QTest::keyClick(f.form.get(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), f.form->BitBtn_quit);
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
        EXPECT_FALSE(f.form->isVisible());
        EXPECT_FALSE(f.pipe.a().isOpen());
        EXPECT_EQ(f.storedRows(), 1);

        // Shown again and closed with Enter after ten seconds: dropped.
        f.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
        f.run(3300);
        f.run(10'000);
        QTest::keyClick(f.form.get(), Qt::Key_Return);
        EXPECT_FALSE(f.form->isVisible());
        EXPECT_EQ(f.storedRows(), 1);
    }
}

// In all seven languages, at the size the window opens and with the
// device's values shown: every text whole and none left in English.
TEST(FormBTshow, EveryTextFitsAndIsTranslatedInSevenLanguages)
{
    tl::testing::ShownTexts english;
    for (const auto &language : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(language.file);
        BtShowFixture f(language.file, language.index);
        tl::testing::setUpLanguage(f.g, f.app.path(), tl::testing::shippedLanDir(), language.index);
        f.g.paths.dataDir = f.dm.g.paths.dataDir;
        f.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
        f.run(3300);
        f.device.start();
        f.run(20'000);
        // A normal SpO2 is not drawn in the alarm's red (the default SpO2
        // colour); the pulse rate keeps its green.
        EXPECT_EQ(f.form->Lab_sp->text(), QStringLiteral("97"));
        EXPECT_TRUE(f.form->Lab_sp->styleSheet().isEmpty());
        EXPECT_TRUE(f.form->Lab_pr->styleSheet().contains(QStringLiteral("rgb(0, 128, 0)")));
        EXPECT_EQ(tl::testing::textCheck(f.form.get(), language, english,
                                         {QStringLiteral("Ada Lovelace"), QStringLiteral("C-17")}),
                  "");
        f.picture(
            qPrintable(QStringLiteral("btshow_%1.png").arg(QString::fromLatin1(language.file).section('.', 0, 0))));
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
    }
    // With the line that says a record could not be stored.
    tl::testing::ShownTexts englishWithLine;
    for (const auto &language : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(language.file);
        BtShowFixture f(language.file, language.index);
        tl::testing::setUpLanguage(f.g, f.app.path(), tl::testing::shippedLanDir(), language.index);
        f.g.paths.dataDir = f.dm.g.paths.dataDir;
        QFile blocked(records::patientFolder(f.g.paths.dataDir, f.g.RxPatientIndexNo));
        ASSERT_TRUE(blocked.open(QIODevice::WriteOnly));
        f.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
        f.run(3300);
        f.device.start();
        f.run(25'000);
        f.device.stop();
        f.run(7'000);
        QApplication::processEvents();
        ASSERT_TRUE(f.form->lblRecordMessage->isVisible());
        EXPECT_EQ(tl::testing::textCheck(f.form.get(), language, englishWithLine,
                                         {QStringLiteral("Ada Lovelace"), QStringLiteral("C-17")}),
                  "");
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
    }
}

} // namespace

namespace {

// A file where a folder must go: nothing can be written below it.
void block(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(QFileInfo(folder).path());
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

// A disk that refuses the records: the store after a silence says so in the
// window's own line (after the receive path has returned, in the user's
// language), and the close tells in a box whether the last record is kept
// for a later store or lost, as the live window does.
TEST(FormBTshow, SaysWhenARecordCouldNotBeStoredAndAtTheCloseWhetherItIsKeptOrLost)
{
    const struct {
        const char *name;
        bool recoveryBlocked;
        const char *line;  // the start of what the window's line says
        const char *close; // the start of the box at the close
        int keptFiles;
    } cases[] = {
        {"kept for a later store", false, "Die Aufzeichnung konnte nicht gespeichert werden",
         "Die Aufzeichnung konnte nicht gespeichert werden", 2},
        {"nothing can be written", true, "Die Aufzeichnung konnte nicht gespeichert werden",
         "Die Aufzeichnung von Ada Lovelace vom ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BtShowFixture f("German.ini", 6);
        block(records::patientFolder(f.g.paths.dataDir, f.g.RxPatientIndexNo));
        if (c.recoveryBlocked)
            block(live::liveRecoveryFolder(f.g.paths.dataDir));
        f.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
        f.run(3300);
        f.device.start();
        f.run(30'000);
        EXPECT_FALSE(f.form->lblRecordMessage->isVisible());
        // The device goes quiet: the watchdog's store fails.
        f.device.stop();
        f.run(7'000);
        EXPECT_TRUE(f.messages.shown.isEmpty()) << "no box from the receive path or the watchdog";
        QApplication::processEvents();
        EXPECT_TRUE(f.form->lblRecordMessage->isVisible());
        EXPECT_TRUE(f.form->lblRecordMessage->text().startsWith(QString::fromUtf8(c.line)))
            << f.form->lblRecordMessage->text().toStdString();
        EXPECT_EQ(tl::testing::cutTexts(f.form.get()).join(QStringLiteral(" | ")).toStdString(), "");

        f.device.start();
        f.run(40'000);
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
        EXPECT_FALSE(f.form->isVisible());
        ASSERT_EQ(f.messages.shown.size(), 1);
        EXPECT_TRUE(f.messages.last().text.startsWith(QString::fromUtf8(c.close)))
            << f.messages.last().text.toStdString();
        EXPECT_EQ(f.messages.last().icon, platform::IMessages::Icon::Warning);
        EXPECT_EQ(f.storedRows(), 0);
        if (c.recoveryBlocked)
            continue;
        // What was kept is stored whole once the disk takes it.
        QFile::remove(records::patientFolder(f.g.paths.dataDir, f.g.RxPatientIndexNo));
        EXPECT_EQ(live::recoverKeptRecords(f.dm.dm->absDB_main, f.g.paths.dataDir, {}, false).stored.size(),
                  size_t(c.keptFiles));
        EXPECT_EQ(f.storedRows(), c.keptFiles);
    }
}
