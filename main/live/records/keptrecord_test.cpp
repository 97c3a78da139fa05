// The kept-record file: what is written is read back whole, and anything
// but a whole file of its layout is refused (a start never stores a torn or
// foreign file as a record); and what a store and a start do with kept
// records: only under their own patient, never twice, never damaged.
#include "live/records/keptrecord.h"

#include "core/database/testsupport.h"
#include "live/alarms/alarmtexts.h"
#include "storage/records/recordpaths.h"

#include <tl/storedfile.h>

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

using namespace tl;
using live::KeptRecord;

namespace {

KeptRecord sample()
{
    KeptRecord k;
    k.indexNo = 7;
    k.name = QStringLiteral("Zoë Müller 张");
    k.modeNo = 3;
    k.intv = 1;
    k.ids = QStringLiteral("U-1");
    k.record.JH_time = encodeDateTime(2026, 12, 17, 10, 0, 0);
    k.record.Datacnt = 3;
    k.record.speed = 1;
    k.record.mode = 3;
    k.record.spo2[0] = 97;
    k.record.pr[2] = 72;
    k.record.updateEndTime();
    return k;
}

TEST(KeptRecord, ReadsBackWhatWasWritten)
{
    for (const bool asIs : {false, true}) {
        KeptRecord k = sample();
        k.asIs = asIs;
        const auto back = live::decodeKeptRecord(live::encodeKeptRecord(k));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->indexNo, 7);
        EXPECT_EQ(back->name, k.name);
        EXPECT_EQ(back->modeNo, 3);
        EXPECT_EQ(back->ids, "U-1");
        EXPECT_EQ(back->asIs, asIs);
        EXPECT_EQ(back->record.toBytes(), k.record.toBytes());
    }
}

TEST(KeptRecord, RefusesAnythingButAWholeFile)
{
    const QByteArray good = live::encodeKeptRecord(sample());
    const struct {
        const char *name;
        std::function<QByteArray(QByteArray)> spoil;
    } cases[] = {
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"cut short by one byte", [](QByteArray b) { return b.chopped(1); }},
        {"one byte more", [](QByteArray b) { return b + '\0'; }},
        {"another magic", [](QByteArray b) { return b.replace(0, 1, "X"); }},
        {"no patient",
         [](QByteArray b) {
             qToLittleEndian(qint32(0), b.data() + 8);
             return b;
         }},
        {"a name longer than the file",
         [](QByteArray b) {
             qToLittleEndian(quint16(1000), b.data() + 22);
             return b;
         }},
        {"unknown flags", [](QByteArray b) { return b.replace(20, 1, "\x02"); }},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(live::decodeKeptRecord(c.spoil(good))) << c.name;
}

} // namespace

namespace {

// A file of the first version: no CaseID, no record id.
QByteArray versionOne(const KeptRecord &k)
{
    QByteArray v2 = live::encodeKeptRecord(k);
    const int n = qFromLittleEndian<quint16>(v2.constData() + 22);
    const int m = qFromLittleEndian<quint16>(v2.constData() + 24);
    const int c = qFromLittleEndian<quint16>(v2.constData() + 26);
    QByteArray v1 = v2.left(26);
    v1[7] = '1';
    return v1 + v2.mid(44, n + m) + v2.mid(44 + n + m + c);
}

} // namespace

TEST(KeptRecord, CarriesItsPatientsIdentityAndItsOwnIdAndReadsTheFirstVersion)
{
    KeptRecord k = sample();
    k.caseId = QStringLiteral("A-7");
    k.recordId = QUuid::createUuid();
    const auto back = live::decodeKeptRecord(live::encodeKeptRecord(k));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->caseId, "A-7");
    EXPECT_EQ(back->recordId, k.recordId);

    const auto old = live::decodeKeptRecord(versionOne(k));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->name, k.name);
    EXPECT_EQ(old->ids, "U-1");
    EXPECT_TRUE(old->caseId.isNull()); // the patient only by number and name
    EXPECT_TRUE(old->recordId.isNull());
    EXPECT_EQ(old->record.toBytes(), k.record.toBytes());

    // A sample count past the record's arrays is refused, never clamped.
    QByteArray past = live::encodeKeptRecord(k);
    qToLittleEndian(qint32(10'241), past.data() + past.size() - records::TSpO2RecordFile::kSize + 81'964);
    EXPECT_FALSE(live::decodeKeptRecord(past));
}

TEST(KeptRecord, ADamagedRecordIsSaidWhy)
{
    const struct {
        const char *name;
        std::function<void(KeptRecord &)> spoil;
        bool damaged;
    } cases[] = {
        {"as kept", [](KeptRecord &) {}, false},
        {"a start that is no time", [](KeptRecord &k) { k.record.JH_time = std::nan(""); }, true},
        {"a start before 1900", [](KeptRecord &k) { k.record.JH_time = -3; }, true},
        {"an end before the start", [](KeptRecord &k) { k.record.End_time = k.record.JH_time - kOneSecond; }, true},
        {"no samples", [](KeptRecord &k) { k.record.Datacnt = 0; }, true},
        {"no interval", [](KeptRecord &k) { k.record.speed = 0; }, true},
        {"mode 4", [](KeptRecord &k) { k.record.mode = 4; }, true},
        {"mode 0 of a record that is not kept as is", [](KeptRecord &k) { k.record.mode = 0; }, true},
        {"mode 0 kept as is",
         [](KeptRecord &k) {
             k.record.mode = 0;
             k.asIs = true;
         },
         false},
        {"a row mode outside the record's", [](KeptRecord &k) { k.modeNo = 9; }, true},
    };
    for (const auto &c : cases) {
        KeptRecord k = sample();
        c.spoil(k);
        EXPECT_EQ(!live::keptRecordDamage(k).isEmpty(), c.damaged) << c.name;
    }
}

namespace {

// Kept records stored into a real database: only under their own patient,
// never twice, never damaged.
class KeptStore : public core::testing::DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        core::testing::addRegisterPatient(db(), 7, QStringLiteral("A-7"), QStringLiteral("Zoë Müller 张"));
    }
    QString dataDir() const { return f.g.paths.dataDir; }
    KeptRecord ours()
    {
        KeptRecord k = sample();
        k.caseId = QStringLiteral("A-7");
        k.recordId = QUuid::createUuid();
        return k;
    }
    int stored() { return db().scalar(QStringLiteral("select count(*) from CureInfo_Table where IndexNo=7")).toInt(); }
    // A file in the recovery folder, as a view leaves one.
    QString keep(const KeptRecord &k, const QString &name, const QByteArray &bytes = {})
    {
        const QString folder = live::liveRecoveryFolder(dataDir());
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name;
        EXPECT_TRUE(storeFile(path, bytes.isEmpty() ? live::encodeKeptRecord(k) : bytes));
        return path;
    }
    live::LiveTexts texts;
};

} // namespace

TEST_F(KeptStore, OnlyUnderThePatientItWasTakenFor)
{
    const struct {
        const char *name;
        std::function<void(KeptRecord &)> change;
        std::optional<live::KeptRefusal> refused;
    } cases[] = {
        {"its patient", [](KeptRecord &) {}, std::nullopt},
        {"its CaseID in other letter case", [](KeptRecord &k) { k.caseId = QStringLiteral("a-7"); }, std::nullopt},
        {"another name under the number", [](KeptRecord &k) { k.name = QStringLiteral("Bo"); },
         live::KeptRefusal::NotPatient},
        {"another CaseID under the number", [](KeptRecord &k) { k.caseId = QStringLiteral("B-1"); },
         live::KeptRefusal::NotPatient},
        {"a number no patient holds", [](KeptRecord &k) { k.indexNo = 9; }, live::KeptRefusal::NotPatient},
        {"a file of the first version: number and name", [](KeptRecord &k) { k.caseId = QString(); }, std::nullopt},
        {"damaged", [](KeptRecord &k) { k.record.End_time = k.record.JH_time - 1; }, live::KeptRefusal::Damaged},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from CureInfo_Table"));
        KeptRecord k = ours();
        c.change(k);
        QString reason;
        live::KeptRefusal refusal = live::KeptRefusal::None;
        const bool ok = live::storeKeptRecord(db(), dataDir(), k, texts, reason, &refusal);
        EXPECT_EQ(ok, !c.refused);
        EXPECT_EQ(refusal, c.refused.value_or(live::KeptRefusal::None));
        EXPECT_EQ(stored(), c.refused ? 0 : 1);
        // Nothing is made for a patient who is not there.
        EXPECT_FALSE(QDir(records::patientFolder(dataDir(), 9)).exists());
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from InfoAll_Table where IndexNo=9")).toInt(), 0);
    }
}

// Records are told apart by their own id, not by their start second (the
// clock set back, the repeated hour at the end of daylight saving); a
// journal that lags its stored record is still recognised.
TEST_F(KeptStore, ARecordIsKnownByItsIdNotItsStartSecond)
{
    QString reason;
    const KeptRecord first = ours();
    ASSERT_TRUE(live::storeKeptRecord(db(), dataDir(), first, texts, reason));
    KeptRecord second = ours(); // the same start second, another record
    second.record.spo2[0] = 88;
    ASSERT_TRUE(live::storeKeptRecord(db(), dataDir(), second, texts, reason));
    EXPECT_EQ(stored(), 2);

    // The journal of the first, a minute behind what was stored, left by a
    // kill between the store and its removal: only the file goes.
    KeptRecord lagging = first;
    lagging.record.Datacnt = 2;
    lagging.record.updateEndTime();
    const QString path = keep(lagging, QStringLiteral("j.live"));
    const live::RecoveryOutcome out = live::recoverKeptRecords(db(), dataDir(), texts, true);
    EXPECT_TRUE(out.stored.isEmpty());
    EXPECT_TRUE(out.setAside.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(stored(), 2);
}

TEST_F(KeptStore, AFileOfTheFirstVersionIsKnownByStartEndAndCountOrLeftAside)
{
    QString reason;
    KeptRecord k = ours();
    k.recordId = QUuid();
    k.caseId = QString();
    ASSERT_TRUE(live::storeKeptRecord(db(), dataDir(), k, texts, reason));
    // The same start, end and count: stored already, the file goes quietly.
    const QString same = keep(k, QStringLiteral("a.rec"), versionOne(k));
    live::RecoveryOutcome out = live::recoverKeptRecords(db(), dataDir(), texts, false);
    EXPECT_TRUE(out.stored.isEmpty() && out.setAside.isEmpty());
    EXPECT_FALSE(QFile::exists(same));
    // The same start second but another length: perhaps a copy, perhaps
    // not; left aside and said, neither stored twice nor dropped.
    KeptRecord longer = k;
    longer.record.Datacnt = 5;
    longer.record.updateEndTime();
    const QString doubtful = keep(longer, QStringLiteral("b.rec"), versionOne(longer));
    out = live::recoverKeptRecords(db(), dataDir(), texts, false);
    ASSERT_EQ(out.setAside.size(), 1);
    EXPECT_EQ(out.setAside[0], texts.recordDoubtful.arg(QDir::toNativeSeparators(doubtful + ".aside")));
    EXPECT_TRUE(QFile::exists(doubtful + ".aside"));
    EXPECT_EQ(stored(), 1);
}

// What a start finds that it must not store is left aside under a name no
// later start reads, and said once with the file's name.
TEST_F(KeptStore, AStartLeavesAsideWhatItMustNotStoreAndSaysItOnce)
{
    KeptRecord gone = ours();
    gone.indexNo = 9;
    KeptRecord damaged = ours();
    damaged.record.mode = 7;
    const QString goneAt = keep(gone, QStringLiteral("1.rec"));
    const QString damagedAt = keep(damaged, QStringLiteral("2.live"));
    const QString tornAt = keep({}, QStringLiteral("3.rec"), QByteArray("TLLIVRC2torn"));
    const QString oursAt = keep(ours(), QStringLiteral("4.rec"));

    const live::RecoveryOutcome out = live::recoverKeptRecords(db(), dataDir(), texts, true);
    EXPECT_EQ(out.stored.size(), 1);
    const auto native = [](const QString &p) { return QDir::toNativeSeparators(p); };
    EXPECT_EQ(out.setAside, (QStringList{texts.recordNotPatient.arg(native(goneAt + ".aside")),
                                         texts.recordDamaged.arg(native(tornAt + ".bad")),
                                         texts.recordDamaged.arg(native(damagedAt + ".bad"))}));
    EXPECT_FALSE(QFile::exists(oursAt));
    EXPECT_EQ(stored(), 1);
    EXPECT_FALSE(QDir(records::patientFolder(dataDir(), 9)).exists());
    // Said once: the next start finds nothing more to say.
    const live::RecoveryOutcome again = live::recoverKeptRecords(db(), dataDir(), texts, true);
    EXPECT_TRUE(again.stored.isEmpty() && again.setAside.isEmpty() && again.failures.isEmpty());
}

TEST_F(KeptStore, ThePatientsWaitingFilesAreFoundByNumberAndIdentity)
{
    KeptRecord other = ours();
    other.name = QStringLiteral("Someone Else"); // an earlier patient under the number
    KeptRecord old = ours();
    old.caseId = QString();
    const QString a = keep(ours(), QStringLiteral("a.rec"));
    keep(other, QStringLiteral("b.rec"));
    const QString c = keep(ours(), QStringLiteral("c.live"));
    const QString d = keep({}, QStringLiteral("d.rec"), versionOne(old));
    EXPECT_EQ(live::keptFilesOfPatient(dataDir(), 7, QString::fromUtf8("Zoë Müller 张"), QStringLiteral("A-7")),
              (QStringList{a, c, d}));
}
