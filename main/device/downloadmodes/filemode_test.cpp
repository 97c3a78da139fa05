// The file mode's reading without the window: what the lists get, the
// Download_tmp rows and the reader's trace.
#include "device/downloadmodes/filemode.h"

#include "core/database/testsupport.h"
#include "core/database/tdm.h"

#include "datafilegen.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tl;
using downloadmodes::FileModeController;
using downloadmodes::ListingRows;
namespace dl = tl::downloadlists;

namespace {

// Gives each test its own database, volume folder and controller. The controller lives as long as
// the fixture, so a test can read twice and see what the second read leaves of the first.
struct FileModeFixture {
    core::testing::DmFixture f;
    QString volume;
    downloadmodes::FileModeTexts texts;
    FileModeController file;

    FileModeFixture()
    {
        EXPECT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
        // The closing slash is needed because the controller appends the file name to this path
        // directly.
        volume = f.dir.path() + QStringLiteral("/volume/");
        QDir().mkpath(volume);
        QDir().mkpath(f.g.paths.appDir + QStringLiteral("/temp"));
        texts.fileErr = QStringLiteral("fileErr");
        texts.typeTitles[dl::kContinuous] = QStringLiteral("Cont");
        texts.typeTitles[dl::kSpo2Spot] = QStringLiteral("Spot");
        texts.typeTitles[dl::kTemperature] = QStringLiteral("Temp");
        // All three names are set, since the listing maps any mode to one of them.
        texts.download.ModeNames[0] = QStringLiteral("M1");
        texts.download.ModeNames[1] = QStringLiteral("M2");
        texts.download.ModeNames[2] = QStringLiteral("M3");
    }

    FileModeController::ReadResult read(const QString &name, const QByteArray &bytes)
    {
        QFile out(volume + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closing flushes the buffered bytes to disk before the controller opens the same file.
        out.close();
        return file.read(volume, name, texts, f.dm->absDB_main, f.g.paths.appDir);
    }

    QString trace(int n) const
    {
        QFile t(f.g.paths.appDir + QStringLiteral("/temp/%1R.txt").arg(n));
        // A missing trace gives an empty text, which lets a test check that none was written.
        return t.open(QIODevice::ReadOnly) ? QString::fromUtf8(t.readAll()) : QString();
    }
};

} // namespace

// A multi-device file: every entry listed with its device, the devices
// sorted with their counts, one row per record type, Download_tmp filled
// and the reader's trace written.
TEST(FileMode, Rm44ListsEveryEntryWithItsDeviceAndLeavesATrace)
{
    FileModeFixture x;
    // The expectations below get back 4 continuous records of 60 samples, 3 temperatures, 5 spot
    // checks and 2 devices from this content.
    const sim::Rm44DatContent content = sim::sampleRm44Content(4, 60, 3, 5, 2, 7);
    const auto result = x.read(datafiles::kRm44DatName, sim::makeRm44Dat(content).bytes);
    ASSERT_TRUE(result.loaded);
    EXPECT_TRUE(result.messages.isEmpty()) << result.messages.join('|').toStdString();
    const ListingRows &rows = x.file.rows();
    EXPECT_TRUE(rows.multiDevice);
    // An assertion that stops the test, because the loop below indexes four rows.
    ASSERT_EQ(rows.entries[dl::kContinuous].size(), 4);
    EXPECT_EQ(rows.entries[dl::kSpo2Spot].size(), 5);
    EXPECT_EQ(rows.entries[dl::kTemperature].size(), 3);
    for (int i = 0; i < 4; ++i) {
        const QStringList &row = rows.entries[dl::kContinuous][i];
        // kContinuousColumns is 7: the entry's number at index 0 and the six named columns after
        // it.
        EXPECT_EQ(row.size(), int(downloadmodes::kContinuousColumns));
        EXPECT_EQ(row[0], QString::number(i + 1));
        EXPECT_EQ(row[downloadmodes::kDevice], content.continuous[i].id);
        EXPECT_EQ(rows.entryIds[dl::kContinuous][i], content.continuous[i].id);
        // Slots are looked up by the number shown in the list, which starts at 1, and not by the
        // row index.
        EXPECT_EQ(x.file.recordSlots().find(i + 1)->Datacnt, 60);
    }
    ASSERT_EQ(rows.idOrder.size(), 2);
    // Strictly less, so the identifiers are shown to be different as well as sorted.
    EXPECT_LT(rows.idOrder[0], rows.idOrder[1]);
    ASSERT_EQ(rows.devices.size(), 2);
    // Text 2 of a device row is its continuous count. Adding them up checks that no record is lost
    // or counted twice, without assuming how the sample spreads its records over the devices.
    int continuous = 0;
    for (const QStringList &d : rows.devices)
        continuous += d[2].toInt();
    EXPECT_EQ(continuous, 4);
    ASSERT_EQ(rows.types.size(), 3);
    EXPECT_EQ(rows.types[dl::kSpo2Spot], (QStringList{"2", "Spot", "5", "0", ""}));
    // One row for each device, not for each entry.
    EXPECT_EQ(x.f.dm->absDB_main.scalar("select count(*) from Download_tmp").toInt(), 2);
    EXPECT_TRUE(x.trace(0).contains(QStringLiteral("spo2Tot = 4"))) << x.trace(0).toStdString();
    EXPECT_TRUE(x.trace(0).contains(QStringLiteral("spo2DotTot = 5")));
}

// A single-device file: no device or type rows, no Download_tmp rows and no
// trace; a file that cannot be read at all says fileErr with its path.
TEST(FileMode, OximeterDatAndAnUnreadableFile)
{
    FileModeFixture x;
    const auto result =
        x.read(datafiles::kOximeterDatName, sim::makeOximeterDat(sim::sampleOximeterRecords(3, 100, 2), 0).bytes);
    ASSERT_TRUE(result.loaded);
    const ListingRows &rows = x.file.rows();
    EXPECT_FALSE(rows.multiDevice);
    EXPECT_EQ(rows.entries[dl::kContinuous].size(), 3);
    EXPECT_TRUE(rows.devices.isEmpty());
    EXPECT_TRUE(rows.types.isEmpty());
    EXPECT_EQ(x.f.dm->absDB_main.scalar("select count(*) from Download_tmp").toInt(), 0);
    // Also needed for the last check of this test: trace 0 does not exist yet, so what it holds at
    // the end comes from the failed read.
    EXPECT_TRUE(x.trace(0).isEmpty());

    // Only OXIMETER.DAT was written to this volume, so loading this name fails. The controller is
    // called directly because the fixture's read would create the file.
    const QString missing = x.volume + datafiles::kRm44DatName;
    const auto unread = x.file.read(x.volume, datafiles::kRm44DatName, x.texts, x.f.dm->absDB_main, x.f.g.paths.appDir);
    EXPECT_FALSE(unread.loaded);
    EXPECT_EQ(unread.messages, QStringList{QStringLiteral("fileErr  -> ") + missing});
    // The three rows of the first read are gone: a failed read does not leave the earlier listing
    // in place.
    EXPECT_TRUE(x.file.rows().empty());
    EXPECT_TRUE(x.trace(0).contains(missing));
}
