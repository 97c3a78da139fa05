#pragma once

// The download window's run of a sleep screener's KV-71.DAT without widgets:
// Download_tmp emptied and the import started, its recordings listed when it
// has ended, the respiration pass that follows (stopped and started again by
// the user), and the save of the ticked nights, which waits for their rates
// and copies their sleep files on the import's worker before it stores the
// rows. The window maps the run's events to its panel and buttons.
//
// Every event of the import engine that can raise a box or start a save
// reaches the run through Qt's queue: the engine has finished what it was
// doing before the window shows anything.

#include "device/save/savedownloads.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core

namespace tl::kv71 {
class Kv71ImportEngine;
}

namespace tl::downloadmodes {

class Kv71RunObserver
{
public:
    virtual ~Kv71RunObserver() = default;
    // The import's progress.
    virtual void kv71Progress(int done, int total) = 0;
    // A warning for the user: the recordings the import dropped, a night the
    // respiration pass could not rate.
    virtual void kv71Notice(const QString &text) = 0;
    // The import failed: the run is over.
    virtual void kv71ImportFailed() = 0;
    // The recordings are ready to be listed.
    virtual void kv71Imported() = 0;
    // The respiration pass starts (after the import, for a save, or again
    // after a stop): the buttons stay off until it has ended.
    virtual void kv71PassStarting() = 0;
    virtual void kv71PassProgress(int wanted, int done) = 0;
    // The pass has ended; without `complete` nights are left without rates
    // and the pass can be started again.
    virtual void kv71PassEnded(bool complete) = 0;
    // The ticked nights' sleep files are being copied.
    virtual void kv71Staging() = 0;
    // The save that waited for a stopped pass is not made.
    virtual void kv71SaveDropped() = 0;
    // The save's rows are stored (or not: see the outcome's messages).
    virtual void kv71Saved(save::SaveOutcome outcome, const save::SavePatient &patient) = 0;
};

class Kv71ImportRun : public QObject
{
public:
    // Runs a window handler; an error it raises is shown and the window made
    // usable again.
    using Guard = std::function<void(const std::function<void()> &)>;

    Kv71ImportRun(core::TDM &dm, const core::AppGlobals &g, Kv71RunObserver &observer, Guard guard);

    void setEngine(kv71::Kv71ImportEngine *engine);
    bool available() const { return m_engine != nullptr; }
    kv71::Kv71ImportEngine *engine() const { return m_engine; }

    // The window shows (its events count) or has closed (they are dropped;
    // the pass goes on, a save that waited for it does not).
    void setOpen(bool open);
    // Download_tmp emptied, then the import started; false when the engine
    // refused (the run is over at once).
    bool start(const QString &datPath);
    // The import or its pass runs: the window's buttons stay off.
    bool running() const { return m_running; }
    // A save waits for the pass or copies its files.
    bool savePending() const { return m_savePending || m_staging; }

    // The entries the save takes, by the ticks of the recording list.
    QList<save::Kv71Entry> saveEntries(const QList<bool> &ticked) const;
    // Saves the entries for the patient: at once when every night has its
    // rates, else once the pass has rated the ticked nights not yet stored.
    void save(const save::SavePatient &patient, const QList<save::Kv71Entry> &entries, const save::SaveTexts &texts);
    // The stop and start buttons of the pass.
    void stopPass();
    void startPass();
    // A handler failed half way: no save waits any more.
    void dropSave();
    // The window closed: nothing runs for it any more.
    void stop();

private:
    void importFinished(bool ok, const QStringList &messages);
    void passEnded();
    void stage();
    void staged(const save::Kv71SavePlan &plan);

    core::TDM &m_dm;
    const core::AppGlobals &m_g;
    Kv71RunObserver &m_observer;
    Guard m_guard;
    kv71::Kv71ImportEngine *m_engine = nullptr;
    bool m_open = false;
    bool m_running = false;     // an import or its pass
    bool m_savePending = false; // the save waits for the pass
    bool m_staging = false;     // its sleep files are being copied
    save::SavePatient m_patient;
    QList<save::Kv71Entry> m_entries;
    save::SaveTexts m_texts;
};

} // namespace tl::downloadmodes
