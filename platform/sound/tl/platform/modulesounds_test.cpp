// The sound module as the program loads it: from its folder's lan/, only
// when a sound is first needed, and a module that will not load leaves a
// warning in the log and a reason on every sound instead of a crash.
#include "tl/platform/modulesounds.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "littleendian.h"

#include <dlfcn.h>

using tl::platform::ModuleSounds;

namespace {

using tl::testsupport::le32;

// A second of 8 kHz 16-bit mono silence.
QString writeWav(const QString &path)
{
    const QByteArray fmt = QByteArray::fromHex("0100"
                                               "0100")
                           + le32(8000) + le32(16000)
                           + QByteArray::fromHex("0200"
                                                 "1000");
    const QByteArray body = "WAVE" + QByteArray("fmt ") + le32(16) + fmt + "data" + le32(16000) + QByteArray(16000, 0);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("RIFF" + le32(quint32(body.size())) + body) < 0)
        return {};
    return path;
}

// Whether a library whose file name contains `name` is mapped into this process.
bool mapped(const char *name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

QStringList g_log;
void keepLog(QtMsgType, const QMessageLogContext &, const QString &text) { g_log << text; }

} // namespace

TEST(SoundModule, LoadsFromTheProgramFolderWhenASoundIsFirstNeeded)
{
    const QString path = ModuleSounds::modulePath(QStringLiteral(TL_LANDIR_BUILT));
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(),
              QFileInfo(QStringLiteral(TL_SOUND_MODULE_BUILT)).canonicalFilePath());
    QTemporaryDir dir;
    const QString wav = writeWav(dir.filePath("98.wav"));
    ASSERT_FALSE(wav.isEmpty());

    ModuleSounds sounds(path);
    // Stopping, a beep and a file that is no sound need no sound stack.
    sounds.stopLoop();
    sounds.stopTone();
    sounds.beep();
    EXPECT_EQ(sounds.problem(dir.filePath("absent.wav")), "missing");
    EXPECT_FALSE(mapped("libtl_soundplayer"));
    EXPECT_FALSE(mapped("libQt6Multimedia"));

    // The first playable file loads the module; without a sound server it
    // may say there is no output, but never that the module is missing.
    EXPECT_FALSE(sounds.problem(wav).startsWith("no sound module")) << sounds.problem(wav).toStdString();
    EXPECT_TRUE(sounds.load());
    EXPECT_TRUE(sounds.loadError().isEmpty());
    EXPECT_TRUE(mapped("libtl_soundplayer"));
    EXPECT_TRUE(mapped("libQt6Multimedia"));
    sounds.playLoop(wav);
    sounds.playTone(wav);
    sounds.stopLoop();
    sounds.stopTone();
}

TEST(SoundModule, AModuleThatDoesNotLoadIsLoggedOnceAndEverySoundSaysWhy)
{
    QTemporaryDir dir;
    const QString wav = writeWav(dir.filePath("spo2_warn.wav"));
    QFile text(dir.filePath("text.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no library");
    text.close();
    Dl_info core{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&qVersion), &core), 0);

    const struct {
        const char *name;
        QString path;
        const char *reason; // what the log and problem() name
    } cases[] = {
        {"missing", dir.filePath(tl::platform::kSoundModuleFile), "not found"},
        {"relative", QStringLiteral("lan/libtl_soundplayer.so"), "not found"},
        {"not a library", text.fileName(), ""},
        {"a library without the entry", QString::fromLocal8Bit(core.dli_fname), "tl_sound_player_create"},
    };
    for (const auto &c : cases) {
        g_log.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepLog);
        {
            ModuleSounds sounds(c.path);
            sounds.playLoop(wav); // nothing sounds, nothing breaks
            sounds.playTone(wav);
            sounds.stopLoop();
            EXPECT_FALSE(sounds.load()) << c.name;
            const QString problem = sounds.problem(wav);
            EXPECT_TRUE(problem.startsWith("no sound module: ")) << c.name << ": " << problem.toStdString();
            EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << c.name << ": " << problem.toStdString();
            EXPECT_EQ(problem, "no sound module: " + sounds.loadError()) << c.name;
        }
        qInstallMessageHandler(previous);
        ASSERT_EQ(g_log.size(), 1) << c.name << ": " << g_log.join('\n').toStdString();
        EXPECT_TRUE(g_log[0].contains(c.path)) << g_log[0].toStdString();
        EXPECT_TRUE(g_log[0].contains(QLatin1String(c.reason))) << g_log[0].toStdString();
    }
}

// Under the leak checker: Qt Multimedia's sample cache (Qt 6.4) loads a sound
// on a thread of its own and, when the program ends while a load is still
// running, leaves what that load holds. Whether it does depends on how far
// the load got, so the run passed or failed by chance. Those allocations are
// known, and Qt is built without frame pointers, so the leak checker walks
// the full stack to tell them from ours.
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QSampleCache\n"
           "leak:QSample::\n"
           "leak:QWaveDecoder\n"
           "leak:QSoundEffect\n"
           "leak:tl::platform::QtSounds::effect\n"
           // The loading thread's own event loop.
           "leak:QThread::exec\n";
}
