#include "device/downloadmodes/kv71importrun.h"

#include "core/database/records.h"
#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "device/kv71import/kv71import.h"

namespace tl::downloadmodes {

Kv71ImportRun::Kv71ImportRun(core::TDM &dm, const core::AppGlobals &g, Kv71RunObserver &observer, Guard guard)
    : m_dm(dm), m_g(g), m_observer(observer), m_guard(std::move(guard))
{ }

void Kv71ImportRun::setEngine(kv71::Kv71ImportEngine *engine)
{
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    if (!engine)
        return;
    using kv71::Kv71ImportEngine;
    connect(engine, &Kv71ImportEngine::importProgress, this,
            [this](kv71::ImportStage, int done, int total) { m_observer.kv71Progress(done, total); });
    // The engine decides on the respiration pass right after it reports the
    // import, and the run looks at that decision.
    connect(engine, &Kv71ImportEngine::importFinished, this, &Kv71ImportRun::importFinished, Qt::QueuedConnection);
    connect(engine, &Kv71ImportEngine::respProgress, this, [this](int wanted, int done) {
        if (m_running)
            m_observer.kv71PassProgress(wanted, done);
    });
    connect(
        engine, &Kv71ImportEngine::respRecordingFailed, this,
        [this](const QString &text) { m_observer.kv71Notice(text); }, Qt::QueuedConnection);
    connect(engine, &Kv71ImportEngine::respPassEnded, this, &Kv71ImportRun::passEnded, Qt::QueuedConnection);
    connect(
        engine, &Kv71ImportEngine::saveReady, this,
        [this] {
            if (std::exchange(m_savePending, false) && m_open)
                m_guard([this] { stage(); });
        },
        Qt::QueuedConnection);
    connect(engine, &Kv71ImportEngine::saveStaged, this, [this](const save::Kv71SavePlan &plan) {
        QMetaObject::invokeMethod(
            this, [this, plan] { m_guard([&] { staged(plan); }); }, Qt::QueuedConnection);
    });
}

void Kv71ImportRun::setOpen(bool open) { m_open = open; }

bool Kv71ImportRun::start(const QString &datPath)
{
    db::DownloadListRepository(m_dm.absDB_main).clear();
    m_running = true;
    if (!m_engine->start(datPath))
        m_running = false;
    return m_running;
}

void Kv71ImportRun::importFinished(bool ok, const QStringList &messages)
{
    if (!m_open)
        return;
    // One box for all the recordings that were dropped.
    if (!messages.isEmpty())
        m_observer.kv71Notice(messages.join(QLatin1Char('\n')));
    if (!ok) {
        m_running = false;
        m_observer.kv71ImportFailed();
        return;
    }
    m_observer.kv71Imported();
    if (!m_engine->respRunning()) {
        passEnded();
        return;
    }
    m_observer.kv71PassStarting();
}

QList<save::Kv71Entry> Kv71ImportRun::saveEntries(const QList<bool> &ticked) const
{
    return m_engine->saveEntries(ticked);
}

void Kv71ImportRun::save(const save::SavePatient &patient, const QList<save::Kv71Entry> &entries,
                         const save::SaveTexts &texts)
{
    m_patient = patient;
    m_entries = entries;
    m_texts = texts;
    if (m_engine->respComplete()) {
        stage();
        return;
    }
    // PrepareKv71Save: the ticked pulse-wave nights not stored yet get
    // their rates first; the save runs once they have them.
    m_engine->setNeedResp(save::PrepareKv71Save(m_dm, m_patient, m_entries));
    m_running = true;
    m_savePending = true;
    m_observer.kv71PassStarting();
    m_engine->requestSave();
}

// The rows are looked at here, the sleep files copied on the import's
// worker, and the rows written when the copies are in place (staged): no
// 25 MB copy on the window's thread.
void Kv71ImportRun::stage()
{
    m_savePending = false;
    m_observer.kv71Staging();
    save::Kv71SavePlan plan =
        save::planKv71Save(m_dm, m_g.paths.appDir, m_g.paths.dataDir, m_patient, m_entries, m_texts);
    m_staging = true;
    m_engine->stageSave(std::move(plan), m_texts);
}

void Kv71ImportRun::staged(const save::Kv71SavePlan &plan)
{
    if (!std::exchange(m_staging, false) || !m_open) {
        save::discardKv71Staging(plan);
        return;
    }
    save::SaveOutcome outcome = save::commitKv71Save(m_dm, plan, m_texts);
    m_running = false;
    m_observer.kv71Saved(std::move(outcome), plan.patient);
}

// A pass over the nights still without rates, after a stop.
void Kv71ImportRun::startPass()
{
    if (!m_engine || m_running || m_engine->importRunning())
        return;
    m_running = true;
    m_observer.kv71PassStarting();
    m_engine->startRespPass();
    if (!m_engine->respRunning())
        passEnded();
}

// The pass ends after the recording resp works on; a save that waited for
// it is not made.
void Kv71ImportRun::stopPass()
{
    if (!m_engine)
        return;
    m_engine->stopRespPass();
    if (std::exchange(m_savePending, false))
        m_observer.kv71SaveDropped();
    if (!m_engine->respRunning())
        passEnded();
}

void Kv71ImportRun::passEnded()
{
    if (!m_open || !m_running || m_savePending || m_staging || m_engine->importRunning())
        return;
    m_running = false;
    m_observer.kv71PassEnded(m_engine->respComplete());
}

void Kv71ImportRun::dropSave()
{
    m_savePending = false;
    m_staging = false;
}

void Kv71ImportRun::stop()
{
    // The respiration pass goes on after the window closes; a save that
    // waited for it does not.
    dropSave();
    m_running = false;
}

} // namespace tl::downloadmodes
