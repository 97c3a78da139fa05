// A sleep screener's volume with a generated KV-71.DAT -> the
// device-selection window finds it -> the import engine splits, decompresses
// (the real step programs), extracts and runs resp on its worker -> the save
// waits for the pass -> sleep files and Snuffle_Table rows for the patient.
// The volume is never written.
#include "core/database/patients.h"
#include "core/database/rows.h"
#include "core/database/testsupport.h"
#include "device/kv71import/kv71import.h"
#include "device/records/recordpaths.h"
#include "device/records/sleeprecords.h"
#include "device/save/savedownloads.h"
#include "device/select/ui/form_select.h"

#include "foldersum.h"
#include "kv71generator.h"

#include <tl/platform/fakeprocesses.h>
#include <tl/platform/fakevolumes.h>
#include <tl/platform/virtualscheduler.h>

#include <QSignalSpy>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tl;
namespace gen = tl::sim::kv71;

namespace {

class NoLinkSearch final : public select::ILinkSearch
{
public:
    void start() override { }
    void stop() override { }
    bool answered() const override { return false; }
    int searchRounds() const override { return 0; }
};

} // namespace

TEST(Kv71Scenario, SleepScreenerVolumeToStoredNights)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository patients(f.dm->absDB_main);
    save::SavePatient patient{patients.addPatient({{"CaseID", "S-1"}, {"Name", "Cleo"}}), QStringLiteral("Cleo")};
    for (const QString &name : {kv71::kQuillart, kv71::kDravenwy, kv71::kResp})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TL_APPDIR_PROGRAMS "/") + name, f.g.paths.appDir + "/" + name));

    platform::FakeRemovableVolumes volumes;
    const QString root = volumes.addVolume(QStringLiteral("KV-71"));
    gen::GeneratorOptions pulse;
    pulse.seconds = 600;
    gen::GeneratorOptions snore;
    snore.seed = 2;
    snore.seconds = 120;
    snore.snore = true;
    snore.day = 10;
    const auto pulseNight = gen::generateRecord(pulse);
    const auto dat = gen::buildKv71Dat({gen::storedRecording(pulseNight, gen::Stage::Compressed),
                                        gen::storedRecording(gen::generateRecord(snore), gen::Stage::Raw)});
    {
        QFile out(root + "/KV-71.DAT");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char *>(dat.data()), qsizetype(dat.size()));
    }
    const QByteArray volumeBefore = tl::testing::folderChecksum(root);

    platform::VirtualScheduler scheduler;
    platform::FakeProcesses noProcesses;
    NoLinkSearch search;
    select::TForm_Select form(f.g, volumes, scheduler, f.messages, noProcesses, search);
    QList<select::SelectOutcome> handed;
    form.showDownload = [&](const select::SelectOutcome &o) { handed.append(o); };
    form.show();
    form.SBtnOkClick();
    scheduler.advance(3000);
    ASSERT_EQ(handed.size(), 1);
    ASSERT_TRUE(handed[0].fileMode);
    EXPECT_EQ(handed[0].volume.datName, QStringLiteral("KV-71.DAT"));

    platform::SystemProcesses processes;
    kv71::ImportOptions options;
    options.appDir = f.g.paths.appDir;
    kv71::Kv71ImportEngine engine(processes, options, kv71::Kv71Texts{});
    QSignalSpy finished(&engine, &kv71::Kv71ImportEngine::importFinished);
    QSignalSpy ready(&engine, &kv71::Kv71ImportEngine::saveReady);
    ASSERT_TRUE(engine.start(handed[0].volume.root + handed[0].volume.datName));
    ASSERT_TRUE(finished.wait(60'000));
    ASSERT_TRUE(finished.at(0).at(0).toBool());
    ASSERT_EQ(engine.recordings().size(), 2);

    db::insertRows(f.dm->absDB_main, QStringLiteral("Download_tmp"), {{{"IDs", "KV71-000123"}, {"sel_flag", true}}});
    const QList<bool> ticked{true, true};
    engine.setNeedResp(save::PrepareKv71Save(*f.dm, patient, engine.saveEntries(ticked)));
    engine.requestSave();
    if (ready.isEmpty()) {
        ASSERT_TRUE(ready.wait(60'000));
    }
    EXPECT_TRUE(engine.respComplete());
    save::SaveTexts texts;
    const save::SaveOutcome out =
        save::SaveKv71Records(*f.dm, f.g.paths.appDir, f.g.paths.dataDir, patient, engine.saveEntries(ticked), texts);
    EXPECT_EQ(out.saved, 2);

    QSqlQuery q = f.dm->absDB_main.run(
        QStringLiteral("select TFileName, StartTi, sNum, Snuffle from Snuffle_Table where IndexNo=:n order by CureNo"),
        {{"n", patient.indexNo}});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("snp1"));
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), encodeDateTime(2024, 3, 9, 22, 15, 30));
    EXPECT_EQ(q.value(2).toInt(), 600);
    records::PpgSleepFile night;
    ASSERT_TRUE(records::readSleepFile(records::recordFilePath(f.g.paths.dataDir, patient.indexNo, "snp1"), night));
    ASSERT_EQ(night.seconds.size(), 600u);
    const auto *seg = pulseNight.raw.data() + 64 + 300 * 655;
    EXPECT_EQ(night.seconds[300].SpO2, seg[2]);
    EXPECT_EQ(night.seconds[300].Pulse[0], seg[55] + 256 * seg[56] + 65536 * seg[57]);
    int rated = 0;
    for (const auto &s : night.seconds)
        rated += s.RespRate != 0;
    EXPECT_GT(rated, 0); // resp's rates arrived
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("snu2"));
    EXPECT_EQ(q.value(2).toInt(), 120);
    EXPECT_TRUE(q.value(3).toBool());
    EXPECT_FALSE(q.next());
    EXPECT_EQ(tl::testing::folderChecksum(root), volumeBefore);
}
