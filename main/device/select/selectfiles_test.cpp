/*
 * Runs the file helpers on real files in a temporary folder that is removed with each test, and
 * SearchTimeout on plain tick counts.
 */
#include "device/select/selectfiles.h"

#include <tl/inifile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::select;

namespace {

// ASSERT_TRUE leaves just this helper, which must return void for it; the calling test goes on.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray readText(const QString &path)
{
    QFile f(path);
    // The marker tells a file that is absent from one that is empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(SelectFiles, logsRotateWithZeroToFourFilesThere)
{
    for (int existing = 0; existing <= 4; ++existing) {
        SCOPED_TRACE(existing);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("temp");
        // Each file holds its own number, so its content shows where it was moved. With four files
        // DL0 ends up holding "1", and DL3 is the one to write.
        for (int n = 0; n < existing; ++n)
            writeText(dir.path() + QStringLiteral("/temp/DL%1.txt").arg(n), QByteArray::number(n));
        const QString log = nextLogFile(dir.path(), "DL");
        EXPECT_EQ(log, dir.path() + QStringLiteral("/temp/DL%1.txt").arg(std::min(existing, 3)));
        if (existing == 4) {
            EXPECT_EQ(readText(dir.path() + "/temp/DL0.txt"), "1");
            EXPECT_EQ(readText(dir.path() + "/temp/DL1.txt"), "2");
            EXPECT_EQ(readText(dir.path() + "/temp/DL2.txt"), "3");
        }
        // The port test log keeps its own rotation.
        EXPECT_EQ(nextLogFile(dir.path(), "DLtest"), dir.path() + "/temp/DLtest0.txt");
    }
}

TEST(SelectFiles, bluetoothServerSettings)
{
    QTemporaryDir dir;
    const QString app = dir.path();
    // Without the server program only the settings are written.
    EXPECT_TRUE(prepareBluetoothServer(app).isEmpty());
    EXPECT_EQ(IniFile(app + "/BTD.ini").readString("BDT", "DevName"), "TZ-87E");

    // SPP differs from the value to be written and Port is not touched by the helper. Reading 0
    // and 7 afterwards proves that the file was copied first and the settings written over the
    // copy.
    writeText(app + "/BTD_Oxi.ini", "[BDT]\nSPP=1\nPort=7\n");
    writeText(app + "/Tavrosk", "program");
    EXPECT_EQ(prepareBluetoothServer(app), app + "/Tavrosk_tmp");
    EXPECT_EQ(readText(app + "/Tavrosk_tmp"), "program");
    const IniFile btd(app + "/BTD.ini");
    EXPECT_EQ(btd.readInteger("BDT", "SPP", -1), 0);
    EXPECT_EQ(btd.readInteger("BDT", "Port", -1), 7);
    EXPECT_EQ(btd.readString("BDT", "DevName"), "TZ-87E");
    EXPECT_EQ(readText(app + "/BTD_Oxi.ini"), "[BDT]\nSPP=1\nPort=7\n");
}

TEST(SelectFiles, timeOutOnlyAfterEightTicksAndAFullPortPass)
{
    SearchTimeout t;
    for (int i = 1; i < 8; ++i)
        EXPECT_FALSE(t.tick(1)) << i;
    EXPECT_FALSE(t.tick(0)); // 8 ticks, but the ports were not all tried yet
    EXPECT_FALSE(t.tick(0));
    EXPECT_TRUE(t.tick(1));
    // Ticks without a full pass still count: 7 + 2 + 1 = 10.
    EXPECT_EQ(t.ticks(), 10);
    t.reset();
    EXPECT_FALSE(t.tick(3));
}
