// The alarm-limit dialog driven by keyboard: what it shows for a bed's own
// model, what Ok refuses, and the bytes a bed sends after Ok.
#include "live/alertset/ui/form_alertset.h"

#include "core/settings/globals.h"
#include "live/beds/bedlink.h"
#include "shippedlan.h"
#include "windowchecks.h"

#include <tl/platform/fakemessages.h>
#include <tl/platform/memorypipe.h>
#include <tl/platform/virtualscheduler.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tl;
using namespace tl::live;

namespace {

struct AlertSetFixture {
    explicit AlertSetFixture(int language = 2) // English
    {
        g.paths = AppPaths::forAppDir(app.path());
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = language;
        g.texts.stOk = QStringLiteral("OK");
        g.texts.stCancel = QStringLiteral("Cancel");
        const QString file = core::LanguageFiles[size_t(language)];
        QFile::copy(tl::testing::shippedLanDir() + QStringLiteral("/") + file,
                    g.paths.lanDir + QLatin1Char('/') + file);
        form = std::make_unique<TForm_AlertSet>(
            g, TForm_AlertSet::Services{messages, [this] { return monitorVisible; }, [this] { ++beeps; }});
    }
    void open(const AlertSetBed &bed)
    {
        form->prepare(bed, [this](const frames::AlarmBlock &b) { sent.append(b); });
        form->show();
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
    }
    void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void picture(const char *name)
    {
        if (!qEnvironmentVariableIsEmpty("TL_SCREENS_DIR"))
            form->grab().save(qEnvironmentVariable("TL_SCREENS_DIR") + QLatin1Char('/') + QLatin1String(name));
    }

    QTemporaryDir app;
    core::AppGlobals g;
    platform::FakeMessages messages;
    bool monitorVisible = true;
    int beeps = 0;
    QList<frames::AlarmBlock> sent;
    std::unique_ptr<TForm_AlertSet> form;
};

AlertSetBed bed(int bedNo, const QString &product, const QString &version, const QString &serial)
{
    AlertSetBed b;
    b.bedNo = bedNo;
    b.identity.productId = product;
    b.identity.softwareVersion = version;
    b.identity.serialNumber = serial;
    b.settings = {true, 90, 50, 120, false, true};
    return b;
}

// Two beds of different models, the RM-44 identified last: each dialog
// shows its own bed's boxes, ranges and serial number.
TEST(FormAlertSet, ShowsTheBedsOwnModelAndSerial)
{
    AlertSetFixture f;
    const struct {
        AlertSetBed bed;
        const char *title;
        bool sound, pulse, probe;
        const char *spo2Range;
    } cases[] = {
        {bed(1, "TZ-93E", "4.7", "SN-1"), "Alarms -> 1- UID : SN-1", true, true, true, "( 85 ~ 99 ) %"},
        {bed(2, "RM-44", "4.7", "SN-2"), "Alarms -> 2- UID : SN-2", false, false, false, "( 50 ~ 99 ) %"},
        {bed(1, "TZ-93E", "5.2", "SN-1"), "Alarms -> 1- UID : SN-1", true, true, false, "( 85 ~ 99 ) %"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        f.open(c.bed);
        EXPECT_EQ(f.form->windowTitle(), c.title);
        EXPECT_EQ(f.form->chkSndWarn->isVisible(), c.sound);
        EXPECT_EQ(f.form->chkSndPulse->isVisible(), c.pulse);
        EXPECT_EQ(f.form->chkProbeOff->isVisible(), c.probe);
        EXPECT_EQ(f.form->lblSpo2L->text(), c.spo2Range);
        EXPECT_EQ(f.form->chkProbeOff->text(), "Probe-off alarm");
        EXPECT_EQ(f.form->Edit_Spo2Low->text(), "90");
        EXPECT_EQ(f.form->sBtn_Ok->text(), "OK");
        if (c.probe)
            f.picture("alertset-en.png");
        f.form->hide();
    }
    f.monitorVisible = false;
    f.open(bed(1, "TZ-93E", "4.7", "SN-1"));
    EXPECT_EQ(f.form->windowTitle(), "Alarms");

    // Pictures in every language, to be looked at.
    if (qEnvironmentVariableIsEmpty("TL_SCREENS_DIR"))
        return;
    for (int language = 1; language <= core::kLanguageCount; ++language) {
        AlertSetFixture other(language);
        other.open(bed(3, "TZ-93E", "4.7", "SN-3"));
        other.picture(qPrintable(QStringLiteral("alertset-%1.png").arg(language)));
    }
}

// A letter beeps and adds nothing; SpO2 low 80 with 85..99 becomes 85 and
// keeps the focus, and only the second Enter sends; pasted text that is not
// a number is named and nothing is sent; Esc sends nothing.
TEST(FormAlertSet, RefusedKeysClampAndPastedTextSendNothing)
{
    AlertSetFixture f;
    f.open(bed(1, "TZ-93E", "4.7", "SN-1"));
    f.type(f.form->Edit_Spo2Low, "8a0");
    EXPECT_EQ(f.beeps, 1);
    EXPECT_EQ(f.form->Edit_Spo2Low->text(), "80");
    QTest::keyClick(f.form->Edit_Spo2Low, Qt::Key_Return);
    EXPECT_EQ(f.form->Edit_Spo2Low->text(), "85");
    EXPECT_TRUE(f.form->Edit_Spo2Low->hasFocus());
    EXPECT_TRUE(f.form->isVisible());
    EXPECT_TRUE(f.sent.isEmpty());

    QApplication::clipboard()->setText(QStringLiteral("9x"));
    f.form->Edit_PrLow->setFocus();
    f.form->Edit_PrLow->selectAll();
    QTest::keyClick(f.form->Edit_PrLow, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(f.form->Edit_PrLow->text(), "9x") << "pasting is not filtered";
    QTest::mouseClick(f.form->sBtn_Ok, Qt::LeftButton);
    ASSERT_EQ(f.messages.count(), 1) << "named once, by Ok";
    EXPECT_EQ(f.messages.last().text, "Error at position 2");
    EXPECT_TRUE(f.sent.isEmpty());
    EXPECT_EQ(f.form->Edit_PrLow->cursorPosition(), 1);

    // Tab away from pasted text names it; from a number it says nothing.
    QTest::keyClick(f.form->Edit_PrLow, Qt::Key_Tab);
    EXPECT_EQ(f.messages.count(), 2);
    f.type(f.form->Edit_PrLow, "50");
    QTest::keyClick(f.form->Edit_PrLow, Qt::Key_Tab);
    EXPECT_EQ(f.messages.count(), 2);
    QTest::keyClick(f.form->Edit_Spo2Low, Qt::Key_Return);
    ASSERT_EQ(f.sent.size(), 1);
    EXPECT_EQ(f.sent[0].spo2Low, 85);
    EXPECT_EQ(f.sent[0].prLow, 50);
    EXPECT_TRUE(f.sent[0].probeOffAlarm);
    EXPECT_FALSE(f.form->isVisible());

    f.open(bed(1, "TZ-93E", "4.7", "SN-1"));
    QTest::keyClick(f.form->Edit_Spo2Low, Qt::Key_Escape);
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_EQ(f.sent.size(), 1);
}

// The whole way from the bed's button: the dialog opens modally for a bed
// link, Enter accepts, and the bed writes items 1, 5, 2, 3, 4 30 ms apart,
// the block 50 ms later, then starts its read-back.
TEST(FormAlertSet, OkMakesTheBedSendItemsAndBlockWithTheirGaps)
{
    AlertSetFixture f;
    QTemporaryDir dir;
    platform::VirtualScheduler scheduler;
    platform::MemoryPipe pipe;
    pipe.immediate = true;
    BedRegistry registry;
    db::Database database;
    ASSERT_EQ(database.open(dir.path() + "/beds.abs"), db::Database::OpenResult::Opened);
    BedEnvironment env;
    env.bedNo = 4;
    env.appDir = dir.path();
    env.scheduler = &scheduler;
    env.port = &pipe.a();
    env.configurePort = [](const QString &, qint32) {};
    env.registry = &registry;
    env.database = &database;
    BedLink link(env);
    ASSERT_TRUE(pipe.a().open());
    ASSERT_TRUE(pipe.b().open());
    QList<QPair<qint64, QByteArray>> received;
    QObject::connect(&pipe.b(), &platform::IByteStream::received, [&](const QByteArray &bytes) {
        received.append({scheduler.nowMs(), bytes});
    });

    QTimer::singleShot(0, [&] {
        f.type(f.form->Edit_Spo2Low, "90");
        QTest::keyClick(f.form->Edit_Spo2Low, Qt::Key_Return);
    });
    EXPECT_EQ(f.form->openForBed(link, {true, 85, 50, 120, false, false}), QDialog::Accepted);
    EXPECT_EQ(f.form->windowTitle(), "Alarms -> 4");
    scheduler.advance(200);
    const QList<QPair<qint64, QByteArray>> expected = {
        {0, QByteArray::fromHex("AA550F0492010100")},   {30, QByteArray::fromHex("AA550F0492050000")},
        {60, QByteArray::fromHex("AA550F0492025A00")},  {90, QByteArray::fromHex("AA550F0492033200")},
        {120, QByteArray::fromHex("AA550F0492047800")}, {170, QByteArray::fromHex("AA550F098C01015A3278000095")}};
    ASSERT_EQ(received.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].first, expected[i].first);
        EXPECT_TRUE(received[i].second.startsWith(expected[i].second.left(i < 5 ? 7 : 13)));
    }
    EXPECT_TRUE(link.isTimerActive(BedLink::TimerId::Alert)) << "the read-back runs";
}

// The limits as typed, each shown whole in its box, and every text whole.
std::string limitsReadable(TForm_AlertSet &form, const tl::testing::ShippedLanguage &language,
                           tl::testing::ShownTexts &english)
{
    std::string cut = tl::testing::textCheck(&form, language, english);
    for (QLineEdit *e : {form.Edit_Spo2Low, form.Edit_PrLow, form.Edit_PrHigh}) {
        const int room = e->contentsRect().width() - e->textMargins().left() - e->textMargins().right() - 4;
        if (room < e->fontMetrics().horizontalAdvance(e->text()))
            cut += " limit cut: " + e->objectName().toStdString() + "=" + e->text().toStdString();
    }
    return cut;
}

// In all seven languages, at the size the dialog opens for a TZ-93E (every
// box shown) and made as small as it goes: every text and every limit
// whole, and none left in English.
TEST(FormAlertSet, EveryTextFitsAndIsTranslatedInSevenLanguages)
{
    tl::testing::ShownTexts english;
    for (const auto &language : tl::testing::kShippedLanguages) {
        SCOPED_TRACE(language.file);
        AlertSetFixture f(language.index);
        tl::testing::setUpLanguage(f.g, f.app.path(), tl::testing::shippedLanDir(), language.index);
        f.open(bed(3, "TZ-93E", "4.7", "SN-3"));
        ASSERT_TRUE(f.form->chkProbeOff->isVisible());
        f.type(f.form->Edit_PrHigh, QStringLiteral("250"));
        EXPECT_EQ(limitsReadable(*f.form, language, english), "");
        f.form->resize(1, 1);
        EXPECT_EQ(limitsReadable(*f.form, language, english), "") << "at the smallest size";
        f.picture(
            qPrintable(QStringLiteral("alertset_%1.png").arg(QString::fromLatin1(language.file).section('.', 0, 0))));
        f.form->hide();
    }
}

} // namespace
