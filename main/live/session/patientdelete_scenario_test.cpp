// Randomized runs of a streaming bed while the register works beside it, in
// virtual time over many seeds: new patients are added and put on the bed,
// the bed's patient (or another) is deleted, the bed's patient is taken
// off, and stores fail at random seconds. Whatever happens, at the end
// (stores working again, the next start's recovery run):
// - every stored record lies inside one stretch in which its patient was on
//   the bed, and is stored under that patient's own row and name;
// - nothing is stored for a deleted patient, and no number is given twice;
// - nothing waits in the recovery folder and nothing had to be set aside;
// - every stretch of 40 streamed seconds of a patient still in the register
//   ended in a stored record.
//
// TL_SCENARIO_SEEDS sets the number of seeds; TL_SCENARIO_SEED=<n> replays one.
#include "live/beds/bedsession.h"
#include "live/records/keptrecord.h"

#include "core/database/bedpatients.h"
#include "core/database/testsupport.h"
#include "core/register/patientregister.h"

#include <deviceframe.h>

#include <tl/platform/virtualscheduler.h>
#include <tl/storedfile.h>

#include <QDir>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tl::live {
namespace {

const TDateTime kRunWallStart = encodeDateTime(2026, 12, 17, 8, 0, 0);
const AlarmLimits kBedLimits{90, 50, 120};

// A stretch in which a patient was on the bed, in ms from the start.
struct OnBed {
    int patient = 0;
    qint64 fromMs = 0;
    std::optional<qint64> toMs;
    int streamedSeconds = 0; // seconds with values while stores worked or not
};

class PatientDeleteScenario : public core::testing::DatabaseTest
{
protected:
    QString dataDir() const { return f.g.paths.dataDir; }

    bool run(quint32 seed, QString &why)
    {
        for (const char *t : {"CureInfo_Table", "Patient_Table", "InfoAll_Table", "BT_tmp", "LiveStored_Table"})
            db().exec(QStringLiteral("delete from ") + QLatin1String(t));
        QDir(liveRecoveryFolder(dataDir())).removeRecursively();
        // The bed's row of its device, which the bed list gives a patient.
        db().exec(QStringLiteral("insert into BT_tmp (BedN, DevName, ConnectF) values (1, 'TZ-93E', 1)"));
        QRandomGenerator rng(seed);
        platform::VirtualScheduler sched;

        BedSessionEnvironment env;
        env.bedNo = 1;
        env.database = &db();
        env.dataDir = dataDir();
        env.scheduler = &sched;
        env.wallNow = kRunWallStart;
        env.modeNames = {QStringLiteral("Spot"), QStringLiteral("Continuous"), QStringLiteral("Sleep")};
        env.settingsLimits = [] { return kBedLimits; };
        auto bed = std::make_unique<BedSession>(env);
        BedEnvironment hooks;
        bed->attach(hooks);
        QStringList said;
        bed->message = [&](const QString &m) { said << m; };
        BedIdentity identity;
        identity.productId = QStringLiteral("TZ-93E");
        bed->identityChanged(identity);
        bed->streamingStarted();

        core::PatientRegister reg(*f.dm);
        reg.setLiveHooks({[this](int n, const QString &name, const QString &caseId) {
                              return keptFilesOfPatient(dataDir(), n, name, caseId);
                          },
                          [&bed](int n) { bed->patientDeleted(n); }});

        bool failing = false;
        setWriteFaultHook([&](WriteStep step, const QString &) {
            return failing && (step == WriteStep::Create || step == WriteStep::Commit);
        });

        std::vector<OnBed> stretches;
        std::map<int, std::pair<QString, QString>> present; // number -> name, CaseID
        QList<int> deleted;
        int highestGiven = db::PatientRepository(db()).highestIndexNoGiven();
        QStringList events; // what the register and the bed list did, for a failing seed
        const auto fail = [&](const QString &what) {
            why = what + QStringLiteral("\n  events: ") + events.join(QStringLiteral(", "));
            setWriteFaultHook(nullptr);
            return false;
        };
        const auto offBed = [&](qint64 ms) {
            if (!stretches.empty() && !stretches.back().toMs)
                stretches.back().toMs = ms;
        };

        for (int stretch = 0; stretch < 14; ++stretch) {
            const qint64 now = sched.nowMs();
            const int onBed = stretches.empty() || stretches.back().toMs ? 0 : stretches.back().patient;
            switch (rng.bounded(6)) {
            case 0:
            case 1: { // a new patient, put on the bed
                core::PatientRecord r;
                r.caseId = QStringLiteral("S%1-%2").arg(seed).arg(stretch);
                r.name = QStringLiteral("Patient %1").arg(r.caseId);
                int n = 0;
                try {
                    if (reg.saveNew(r, &n) != core::PatientRegister::SaveResult::Saved)
                        return fail(QStringLiteral("a new patient was not saved"));
                } catch (const std::exception &) {
                    // The disk failed: the database says whether the patient is there.
                    n = db().scalar(QStringLiteral("select Indexno from Patient_Table where CaseID=:c"),
                                    {{QStringLiteral("c"), r.caseId}})
                            .toInt();
                    if (n == 0)
                        break;
                }
                if (n <= highestGiven || deleted.contains(n))
                    return fail(QStringLiteral("number %1 given again (highest so far %2)").arg(n).arg(highestGiven));
                highestGiven = n;
                present[n] = {r.name, r.caseId};
                events << QStringLiteral("%1 s: patient %2 added").arg(now / 1000).arg(n);
                try {
                    db::BedPatientRepository(db()).assign(1, n, r.caseId, r.name);
                } catch (const db::DbError &) {
                    break; // the bed keeps what it had
                }
                offBed(now);
                stretches.push_back({n, now, std::nullopt, 0});
                events << QStringLiteral("on the bed");
                break;
            }
            case 2:   // the bed's patient deleted
            case 3: { // or another one
                if (present.empty())
                    break;
                auto it = present.find(onBed);
                if (it == present.end() || rng.bounded(2) == 0) {
                    it = present.begin();
                    std::advance(it, rng.bounded(int(present.size())));
                }
                const int n = it->first;
                try {
                    reg.deletePatient(n, reg.deleteTies(n, it->second.first, it->second.second));
                } catch (const std::exception &) {
                    // The disk failed: not deleted (the delete says so only
                    // when the rows are still there), and the bed records on.
                    if (db().scalar(QStringLiteral("select count(*) from Patient_Table where Indexno=:n"),
                                    {{QStringLiteral("n"), n}})
                            .toInt()
                        == 0)
                        return fail(QStringLiteral("a delete that failed left patient %1 deleted").arg(n));
                    events << QStringLiteral("%1 s: patient %2 not deleted").arg(now / 1000).arg(n);
                    break;
                }
                if (n == onBed)
                    offBed(now);
                events << QStringLiteral("%1 s: patient %2 deleted").arg(now / 1000).arg(n);
                deleted << n;
                present.erase(it);
                break;
            }
            case 4: // taken off the bed
                try {
                    db::BedPatientRepository(db()).clearPatient(1);
                } catch (const db::DbError &) {
                    break;
                }
                offBed(now);
                events << QStringLiteral("%1 s: bed cleared").arg(now / 1000);
                break;
            default:
                break;
            }
            const int seconds = 10 + int(rng.bounded(90));
            for (int s = 0; s < seconds; ++s) {
                if (rng.bounded(60) == 0)
                    failing = !failing;
                if (rng.bounded(40) == 0) {
                    sched.advance(1000 * (1 + int(rng.bounded(8)))); // a silence
                    continue;
                }
                const int spo2 = 90 + int(rng.bounded(9));
                const int pr = 60 + int(rng.bounded(40));
                bed->streamFrame({0x0F, 0x01, {uint8_t(spo2), uint8_t(pr), 0, 20, 0}});
                if (!stretches.empty() && !stretches.back().toMs)
                    ++stretches.back().streamedSeconds;
                sched.advance(1000);
            }
        }
        // The bed stops; stores work again; the next start stores what was kept.
        failing = false;
        offBed(sched.nowMs());
        if (hooks.recordSamples() > 30)
            hooks.saveRecord();
        hooks.resetRecord();
        bed.reset(); // records still held go to files of their own
        setWriteFaultHook(nullptr);
        const RecoveryOutcome start = recoverKeptRecords(db(), dataDir(), LiveTexts{}, true);
        if (!start.setAside.isEmpty())
            return fail(QStringLiteral("set aside: ") + start.setAside.join(QLatin1Char('|')));
        for (const QString &m : said) {
            if (m.contains(QLatin1String("left aside")))
                return fail(QStringLiteral("the bed set a record aside: ") + m);
        }
        const QStringList waiting = QDir(liveRecoveryFolder(dataDir())).entryList(QDir::Files);
        if (!waiting.isEmpty())
            return fail(QStringLiteral("left in the recovery folder: ") + waiting.join(QLatin1Char(' ')));

        // Every stored record: its patient's row and name, inside one
        // stretch of that patient on the bed.
        QSqlQuery q =
            db().run(QStringLiteral("select c.IndexNo, c.Name, p.Name, c.Start, c.Finish from CureInfo_Table c "
                                    "left join Patient_Table p on p.Indexno = c.IndexNo"));
        std::vector<bool> covered(stretches.size(), false);
        while (q.next()) {
            const int n = q.value(0).toInt();
            if (q.value(2).isNull() || q.value(1).toString() != q.value(2).toString())
                return fail(QStringLiteral("a record of %1 stored under number %2, which holds %3")
                                .arg(q.value(1).toString())
                                .arg(n)
                                .arg(q.value(2).toString()));
            const qint64 from = toMs(q.value(3).toDouble()) - toMs(kRunWallStart);
            const qint64 to = toMs(q.value(4).toDouble()) - toMs(kRunWallStart);
            bool inside = false;
            for (size_t i = 0; i < stretches.size(); ++i) {
                const OnBed &b = stretches[i];
                // Start and finish are whole seconds of the wall clock.
                if (b.patient == n && from >= b.fromMs - 1000 && to <= *b.toMs + 1000) {
                    inside = true;
                    covered[i] = true;
                }
            }
            if (!inside)
                return fail(QStringLiteral("a record of patient %1 from %2 s to %3 s lies outside the patient's "
                                           "stretches on the bed")
                                .arg(n)
                                .arg(from / 1000)
                                .arg(to / 1000));
        }
        for (size_t i = 0; i < stretches.size(); ++i) {
            const OnBed &b = stretches[i];
            if (present.count(b.patient) && b.streamedSeconds >= 40 && !covered[i])
                return fail(QStringLiteral("patient %1 streamed %2 s from %3 s and nothing was stored [%4]")
                                .arg(b.patient)
                                .arg(b.streamedSeconds)
                                .arg(b.fromMs / 1000)
                                .arg(said.join(QLatin1Char('|'))));
        }
        return true;
    }
};

TEST_F(PatientDeleteScenario, PatientsDeletedAndAddedWhileABedStreamsOverManySeeds)
{
    const QByteArray one = qgetenv("TL_SCENARIO_SEED");
    const int count =
        qEnvironmentVariableIsSet("TL_SCENARIO_SEEDS") ? qEnvironmentVariableIntValue("TL_SCENARIO_SEEDS") : 60;
    std::vector<quint32> seeds;
    if (!one.isEmpty())
        seeds.push_back(one.toUInt());
    else
        for (int i = 0; i < count; ++i)
            seeds.push_back(quint32(5000 + i));
    for (quint32 seed : seeds) {
        QString why;
        if (!run(seed, why)) {
            ADD_FAILURE() << "seed " << seed << " (replay: TL_SCENARIO_SEED=" << seed << "): " << why.toStdString();
            return;
        }
    }
}

} // namespace
} // namespace tl::live
