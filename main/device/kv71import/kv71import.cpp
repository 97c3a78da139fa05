/*
 * Splits a recorder data file into recordings, turns each into its sleep file and texts, then runs
 * resp over the pulse-wave recordings and stages a save. runKv71Import does the first part as one
 * blocking call; Kv71ImportEngine runs it, the resp pass and the staging on a worker thread each.
 * Workers post their results back as queued calls, so they never touch m_recordings themselves.
 * m_generation lets a queued result that stopAndWait has overtaken be recognised and ignored.
 * m_stop ends a pass between two recordings, m_cancel reaches into the running step, and
 * m_saveCancel belongs to the staging.
 */
#include "kv71import.h"

#include "kv71extract.h"

#include "core/settings/globals.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <thread>

namespace tl::kv71 {

namespace {

// Runs one external program inside the working folder and counts it as good only if it started,
// ended by itself with exit code 0 and left its output file. A missing program or input fails
// before anything is deleted or started.
bool runStep(platform::IProcesses &processes, const QString &folder, const QString &program, const QString &input,
             const QString &output, int timeLimitMs, const std::atomic<bool> *stop)
{
    const QString programPath = folder + QLatin1Char('/') + program;
    const QString outputPath = folder + QLatin1Char('/') + output;
    if (!QFile::exists(programPath) || !QFile::exists(folder + QLatin1Char('/') + input))
        return false;
    // A leftover output must go first, or the final exists() check would accept a file from an
    // earlier run. When output and input are one file, removing it would destroy the input.
    if (output != input)
        QFile::remove(outputPath);
    const auto r = processes.runAndWait(programPath, {input, output}, folder, true, timeLimitMs, stop);
    return r.started && !r.crashed && !r.timedOut && r.exitCode == 0 && QFile::exists(outputPath);
}

// The working copy is the program folder's file already: same bytes, same
// permissions.
bool sameProgram(const QString &source, const QString &target)
{
    // Size and permissions are compared before the contents, so a differing file is mostly found
    // without reading either. A file that cannot be opened counts as different and so leads to a
    // fresh copy.
    QFile a(source), b(target);
    if (a.size() != b.size() || a.permissions() != b.permissions() || !a.open(QIODevice::ReadOnly)
        || !b.open(QIODevice::ReadOnly))
        return false;
    return a.readAll() == b.readAll();
}

// Working copies keep the permissions (and so the execute bit) of the
// program folder's files. One left by an earlier import is kept when it is
// the same: a copy is written and synced to disk.
void copyPrograms(const QString &appDir, const QString &folder)
{
    for (const QString &name : {kQuillart, kDravenwy, kResp}) {
        const QString source = appDir + QLatin1Char('/') + name;
        const QString target = folder + QLatin1Char('/') + name;
        if (QFile::exists(source) && sameProgram(source, target))
            continue;
        // QFile::copy does not overwrite, so the old copy has to go first. It also goes when the
        // program folder no longer has the program; runStep then fails instead of running an
        // outdated copy.
        QFile::remove(target);
        if (QFile::exists(source))
            QFile::copy(source, target);
    }
}

// A progress trace <AppDir>/temp/<n><name>.txt (rotating), for diagnosis.
class Trace
{
public:
    // Opening truncates the file. If it cannot be opened, line() drops its text silently, so a
    // failed trace never stops an import.
    Trace(const QString &appDir, const QString &name) : m_file(save::rotatingTracePath(appDir, name))
    {
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    void line(const QString &text)
    {
        if (m_file.isOpen())
            m_file.write(text.toUtf8() + "\r\n");
    }
    static QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")); }

private:
    QFile m_file;
};

// Upper-case hex padded to at least 8 digits: 255 gives 000000FF. Larger values simply get longer.
QString hex8(qint64 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

// Indexes count from 0 but the message counts from 1, so index 0 is reported as 1.
QString droppedText(const Kv71Texts &texts, int index)
{
    return texts.fileErr + QStringLiteral("  -> ") + QString::number(index + 1);
}

// Where the files of an earlier import wait to be removed.
QString asideFolder(const QString &folder) { return folder + QStringLiteral("/old"); }

// Moves the files an earlier import left (recordings, sleep files, texts)
// into the aside folder: a rename each, which touches none of their data. A
// file that cannot be moved is removed where it is.
void setAsideWorkFiles(const QString &folder)
{
    QDir dir(folder);
    const QString aside = asideFolder(folder) + QLatin1Char('/');
    const bool haveAside = QDir().mkpath(aside);
    const QStringList filters{QStringLiteral("*.DAT"), QStringLiteral("tar*.dat"), QStringLiteral("ppg_dat*.txt"),
                              QStringLiteral("resp_dat*.txt"), QStringLiteral("Acc_data*.txt")};
    for (const QString &name : dir.entryList(filters, QDir::Files | QDir::System | QDir::Hidden, QDir::Name)) {
        // rename() replaces a file of the same name left there by an import
        // that did not end.
        const bool moved = haveAside
                           && std::rename(QFile::encodeName(dir.filePath(name)).constData(),
                                          QFile::encodeName(aside + name).constData())
                                  == 0;
        if (!moved)
            dir.remove(name);
    }
}

} // namespace

// ticked is passed in because the recording does not hold the user's choice; everything else is
// copied from the import result.
save::Kv71Entry Kv71Recording::saveEntry(bool ticked) const
{
    save::Kv71Entry e;
    e.listIndex = index;
    e.ticked = ticked;
    e.startTime = startTime;
    e.seconds = seconds;
    e.snoreSeconds = snoreSeconds;
    e.deviceId = deviceId;
    return e;
}

// Only non-empty global texts replace the defaults of Kv71Texts, so a missing translation leaves
// the default message in place.
Kv71Texts kv71Texts(const core::AppGlobals &g)
{
    Kv71Texts t;
    if (!g.texts.fileErr.isEmpty())
        t.fileErr = g.texts.fileErr;
    if (!g.texts.sysWarn.isEmpty())
        t.sysWarn = g.texts.sysWarn;
    if (!g.texts.tempCreateFail.isEmpty())
        t.folderCreateFail = g.texts.tempCreateFail;
    if (!g.texts.respFail.isEmpty())
        t.respFail = g.texts.respFail;
    return t;
}

QString workFolder(const QString &appDir) { return appDir + QStringLiteral("/temp/KV-71"); }

// Unlike runKv71Import, this deletes the set-aside files on the calling thread and returns only
// when that has been tried.
void clearWorkFolder(const QString &folder)
{
    setAsideWorkFiles(folder);
    QDir(asideFolder(folder)).removeRecursively();
}

// ok stays false if the folder cannot be made or the split fails. After a good split it stays true
// even when recordings are dropped or the import is cancelled; the result then holds those
// finished so far.
ImportResult runKv71Import(platform::IProcesses &processes, const ImportOptions &options, const QString &datPath,
                           const Kv71Texts &texts, const ImportProgress &progress, const std::atomic<bool> *cancel)
{
    const QString folder = workFolder(options.appDir);
    auto report = [&](ImportStage stage, int done, int total) {
        if (progress)
            progress(stage, done, total);
    };
    auto cancelled = [&] { return cancel && cancel->load(); };

    ImportResult result;
    SplitResult splitResult;
    if (!QDir().mkpath(folder)) {
        result.messages << texts.folderCreateFail.arg(QDir::toNativeSeparators(folder));
        return result;
    }
    // Removing what the earlier import left frees some hundred megabytes of
    // cached pages, as long as the split takes: the files are set aside at
    // once and removed on a thread of their own while the data file is split
    // and the steps run. The thread is joined on every way out (the
    // jthread's end); nothing the import writes goes to the aside folder.
    setAsideWorkFiles(folder);
    const std::jthread remover([aside = asideFolder(folder)] { QDir(aside).removeRecursively(); });
    {
        // This trace lives in its own block, so it is closed before the steps on the recordings
        // begin; only the split result is moved out.
        Trace trace(options.appDir, QStringLiteral("R0"));
        trace.line(QStringLiteral("Start at : ") + Trace::now());
        const qint64 size = QFileInfo(datPath).size();
        trace.line(QStringLiteral("%1  %2").arg(size).arg(hex8(size)));
        SplitResult split = splitKv71Dat(datPath, folder, texts);
        for (const auto &rec : split.recordings)
            trace.line(QStringLiteral("%1  %2  %3 - %4  %5")
                           .arg(rec.index)
                           .arg(rec.head.dateNumbers(), hex8(rec.position),
                                hex8(rec.position + rec.head.dataLen + kHeadSize - 1))
                           .arg(rec.head.compressFlag));
        trace.line(QStringLiteral("fn_tot : %1").arg(split.recordings.size()));
        for (const QString &m : split.messages)
            trace.line(m);
        trace.line(QStringLiteral("End at : ") + Trace::now());
        result.messages = split.messages;
        if (!split.ok)
            return result;
        splitResult = std::move(split);
    }
    const SplitResult &split = splitResult;
    result.ok = true;
    const int total = static_cast<int>(split.recordings.size());
    report(ImportStage::Split, total, total);

    copyPrograms(options.appDir, folder);
    Trace trace(options.appDir, QStringLiteral("xyzPpgChg"));
    trace.line(QStringLiteral("Start : ") + Trace::now());
    // Cancelling is checked before each recording, and the same flag goes to runStep, so a running
    // program is told of it too.
    for (int n = 0; n < total && !cancelled(); ++n) {
        const SplitRecording &rec = split.recordings[size_t(n)];
        report(ImportStage::Steps, n, total);
        const QString number = recordingNumber(rec.index);
        const QString recordName = number + QStringLiteral(".DAT");
        const QString deltaName = number + QStringLiteral("t.DAT");
        bool good = true;
        // A compressed recording takes two programs: NNN.DAT becomes NNNt.DAT, and that becomes
        // NNN.DAT again, replacing the compressed file. Extraction can therefore read NNN.DAT
        // whether or not the recording was compressed. If the first program fails, the second is
        // not run.
        if (rec.head.compressed())
            good = runStep(processes, folder, kQuillart, recordName, deltaName, options.stepTimeLimitMs, cancel)
                   && runStep(processes, folder, kDravenwy, deltaName, recordName, options.stepTimeLimitMs, cancel);
        ExtractResult extracted;
        if (good) {
            report(ImportStage::Extract, n, total);
            extracted = extractKv71Recording(folder, rec.index, options.dlTxt);
            good = extracted.status == ExtractStatus::Ok;
        }
        // When a step failed before extraction, extracted still holds its default head, so the
        // seconds and snore values on this line do not come from the recording.
        trace.line(QStringLiteral("%1  %2  FW %3  %4 s  snore %5  %6")
                       .arg(rec.index)
                       .arg(rec.head.dateNumbers())
                       .arg(rec.head.firmware(), 3, 'f', 1)
                       .arg(extracted.head.segCnt)
                       .arg(extracted.head.snoreFlag)
                       .arg(good ? QStringLiteral("ok") : QStringLiteral("dropped")));
        if (!good) {
            // Dropped: nothing of it may be listed or saved.
            QFile::remove(folder + QLatin1Char('/') + recordName);
            QFile::remove(folder + QLatin1Char('/') + sleepFileName(rec.index));
            result.messages << droppedText(texts, rec.index);
            continue;
        }
        Kv71Recording r;
        // The index from the split is kept, not the list position. If recording 1 of 0, 1, 2 is
        // dropped, the list holds indexes 0 and 2 at positions 0 and 1, and the file names still
        // follow the index.
        r.index = rec.index;
        r.startTime = rec.startTime;
        r.seconds = static_cast<int>(extracted.head.segCnt);
        // The snore channel is all or nothing for a recording: either every second counts or none
        // does.
        r.snoreSeconds = extracted.head.snore() ? r.seconds : 0;
        r.deviceId = extracted.head.deviceId;
        r.compressed = rec.head.compressed();
        r.firmware = extracted.head.firmware();
        r.stagedMinutes = extracted.stagedMinutes;
        // Each pulse-wave recording starts out wanted for resp; setNeedResp can take it out before
        // a pass begins.
        r.needResp = r.pulse();
        result.recordings << r;
    }
    trace.line(QStringLiteral("End : ") + Trace::now());
    report(ImportStage::Extract, total, total);
    return result;
}

// The sleep file is patched only after resp succeeded, so a failed run leaves its RespRate values
// as extraction wrote them.
bool runKv71Resp(platform::IProcesses &processes, const QString &folder, int i, int seconds, int timeLimitMs,
                 const std::atomic<bool> *stop)
{
    return runStep(processes, folder, kResp, pulseTextName(i), respTextName(i), timeLimitMs, stop)
           && applyRespRates(folder, i, seconds);
}

Kv71ImportEngine::Kv71ImportEngine(platform::IProcesses &processes, ImportOptions options, Kv71Texts texts,
                                   QObject *parent)
    : QObject(parent), m_processes(processes), m_options(std::move(options)), m_texts(std::move(texts))
{ }

// All flags are raised before the first wait, so the threads wind down together. Waiting is needed
// because the workers use members of this object.
Kv71ImportEngine::~Kv71ImportEngine()
{
    m_stop = true;
    m_cancel = true;
    m_saveCancel = true;
    for (QThread *t : {m_importThread, m_respThread, m_saveThread})
        if (t) {
            t->wait();
            delete t;
        }
}

// Returns false while an import runs or one is already queued. During a resp pass it accepts the
// file but only queues it: m_respThread stays set until passEnded, which then launches the import.
bool Kv71ImportEngine::start(const QString &datPath)
{
    if (m_importThread || !m_pendingDat.isEmpty())
        return false;
    m_passWanted = false;
    m_savePending = false;
    if (m_respThread) {
        // The working folder is cleared only after the pass has let go of it.
        m_stop = true;
        m_pendingDat = datPath;
        return true;
    }
    launchImport(datPath);
    return true;
}

void Kv71ImportEngine::launchImport(const QString &datPath)
{
    // State of the previous import is dropped before the thread starts, and m_cancel is lowered
    // because stopAndWait leaves it raised.
    m_recordings.clear();
    m_respComplete = false;
    m_cancel = false;
    const quint64 generation = m_generation;
    m_importThread = QThread::create([this, generation, datPath] {
        auto progress = [this](ImportStage stage, int done, int total) {
            QMetaObject::invokeMethod(
                this, [this, stage, done, total] { emit importProgress(stage, done, total); }, Qt::QueuedConnection);
        };
        const ImportResult result = runKv71Import(m_processes, m_options, datPath, m_texts, progress, &m_cancel);
        QMetaObject::invokeMethod(
            this,
            [this, generation, result] {
                // After stopAndWait the thread object is already deleted, so importDone must not
                // run. With 4 captured here and m_generation now 5, the result is ignored.
                if (generation == m_generation)
                    importDone(result);
            },
            Qt::QueuedConnection);
    });
    m_importThread->start();
}

void Kv71ImportEngine::importDone(const ImportResult &result)
{
    // The result is posted as the thread's last act, so this wait is short. The pointer is cleared
    // before importFinished is emitted, so a slot may call start() again; startRespPass then sees
    // the new thread and returns.
    m_importThread->wait();
    delete m_importThread;
    m_importThread = nullptr;
    m_recordings = result.recordings;
    emit importFinished(result.ok, result.messages);
    if (result.ok)
        startRespPass();
}

// Starts a pass if some wanted recording is not done yet. During a running pass the request is
// only noted, and passEnded takes it up. With nothing waiting, completion is still checked so that
// a pending save gets its answer.
void Kv71ImportEngine::startRespPass()
{
    if (m_importThread)
        return;
    if (m_respThread) {
        m_passWanted = true;
        return;
    }
    bool waiting = false;
    for (const auto &r : std::as_const(m_recordings))
        waiting = waiting || (r.pulse() && r.needResp && !r.respDone);
    if (!waiting) {
        checkCompletion();
        return;
    }
    launchPass();
}

void Kv71ImportEngine::stopRespPass()
{
    m_passWanted = false;
    m_stop = true;
}

// Raises the generation first, so calls already queued by the workers do nothing when they arrive
// later. Then it stops and joins the threads and forgets the recordings; the caller blocks until
// the last thread has ended.
void Kv71ImportEngine::stopAndWait()
{
    ++m_generation;
    m_stop = true;
    m_cancel = true;
    m_saveCancel = true;
    m_passWanted = false;
    m_savePending = false;
    m_pendingDat.clear();
    for (QThread **t : {&m_importThread, &m_respThread, &m_saveThread})
        if (*t) {
            (*t)->wait();
            delete *t;
            *t = nullptr;
        }
    m_recordings.clear();
    m_respComplete = false;
}

void Kv71ImportEngine::launchPass()
{
    struct Job {
        int index;
        int seconds;
    };
    // The jobs are copied out here so that the worker never reads m_recordings, which may change
    // on the engine's thread meanwhile.
    QList<Job> jobs;
    for (const auto &r : std::as_const(m_recordings))
        if (r.pulse() && r.needResp && !r.respDone)
            jobs << Job{r.index, r.seconds};
    // Lowered for the new pass, since stopRespPass, start and stopAndWait leave it raised.
    m_stop = false;
    {
        Trace trace(m_options.appDir, QStringLiteral("xyzPpgRR_"));
        trace.line(QStringLiteral("th[i]  Start RR : ") + Trace::now());
        for (const Job &job : jobs)
            trace.line(QString::number(job.index));
        trace.line(QStringLiteral("End RR : ") + Trace::now());
    }
    const QString folder = workFolder(m_options.appDir);
    const int limit = m_options.respTimeLimitMs;
    const quint64 generation = m_generation;
    m_respThread = QThread::create([this, generation, jobs, folder, limit] {
        for (const Job &job : jobs) {
            if (m_stop)
                break;
            // The stop button lets resp finish its recording; closing kills it.
            const bool ok = runKv71Resp(m_processes, folder, job.index, job.seconds, limit, &m_cancel);
            QMetaObject::invokeMethod(
                this,
                [this, generation, job, ok] {
                    if (generation == m_generation)
                        recordingPassed(job.index, ok);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == m_generation)
                    passEnded();
            },
            Qt::QueuedConnection);
    });
    m_respThread->start();
    // Reports the starting progress at once, before the first recording has passed.
    checkCompletion();
}

// Looks up by recording index, since dropped recordings make it differ from the list position. A
// failed recording also counts as done, so it is not tried again and does not hold up completion
// or a save.
void Kv71ImportEngine::recordingPassed(int index, bool ok)
{
    for (auto &r : m_recordings)
        if (r.index == index) {
            r.respDone = true;
            r.respFailed = !ok;
        }
    if (!ok)
        emit respRecordingFailed(m_texts.respFail.arg(index + 1));
    checkCompletion();
}

void Kv71ImportEngine::passEnded()
{
    m_respThread->wait();
    delete m_respThread;
    m_respThread = nullptr;
    checkCompletion();
    emit respPassEnded(m_respComplete);
    // A queued import goes before a wanted pass, because it replaces the recordings that pass
    // would work on. Only now is the working folder free for it.
    if (!m_pendingDat.isEmpty()) {
        const QString dat = std::exchange(m_pendingDat, QString());
        launchImport(dat);
    } else if (std::exchange(m_passWanted, false)) {
        startRespPass();
    }
}

// Counts pulse-wave recordings only. With three of them, two wanted and both done, progress is 2
// of 2 and a save may go ahead, but m_respComplete stays false until the third is done. With none
// at all, 0 equals 0 and the work is complete at once.
void Kv71ImportEngine::checkCompletion()
{
    int pulse = 0, done = 0, wanted = 0, wantedDone = 0;
    for (const auto &r : std::as_const(m_recordings)) {
        if (!r.pulse())
            continue;
        ++pulse;
        done += r.respDone;
        wanted += r.needResp;
        wantedDone += r.needResp && r.respDone;
    }
    emit respProgress(wanted, wantedDone);
    if (done == pulse)
        m_respComplete = true;
    // The exchange lowers the flag before the signal goes out, so one request gives one saveReady
    // even if a slot leads back here.
    if ((done == pulse || wantedDone == wanted) && std::exchange(m_savePending, false))
        emit saveReady();
}

// The check may answer the request immediately. Otherwise a pass is started, unless one is
// running; recordingPassed then repeats the check after each recording.
void Kv71ImportEngine::requestSave()
{
    m_savePending = true;
    checkCompletion();
    if (m_savePending && !m_respThread)
        startRespPass();
}

void Kv71ImportEngine::setTexts(Kv71Texts texts, bool dlTxt)
{
    // Ignored while any worker exists, because the import thread reads m_texts and m_options
    // directly and without a lock.
    if (m_importThread || m_respThread || m_saveThread)
        return;
    m_texts = std::move(texts);
    m_options.dlTxt = dlTxt;
}

void Kv71ImportEngine::setNeedResp(const QList<bool> &needResp)
{
    // A running pass has already taken its job list, so a change now would not reach it. Otherwise
    // values go by list position, not by recording index; surplus values and recordings without a
    // pulse wave are skipped.
    if (m_respThread)
        return;
    for (int i = 0; i < m_recordings.size() && i < needResp.size(); ++i)
        if (m_recordings[i].pulse())
            m_recordings[i].needResp = needResp[i];
}

// Takes over the plan: it ends either in saveStaged or in discardKv71Staging, also when a save is
// already running.
void Kv71ImportEngine::stageSave(save::Kv71SavePlan plan, save::SaveTexts texts)
{
    if (m_saveThread) {
        // One save at a time: the window holds its arrow off meanwhile.
        save::discardKv71Staging(plan);
        return;
    }
    m_saveCancel = false;
    const quint64 generation = m_generation;
    m_saveThread = QThread::create([this, generation, plan = std::move(plan), texts = std::move(texts)]() mutable {
        save::stageKv71Files(plan, texts, &m_saveCancel);
        // A cancelled save posts nothing. Whoever raised the flag, stopAndWait or the destructor,
        // also waits for this thread and deletes it. If the flag rises just after this check, the
        // generation test in the queued call still catches a stopAndWait.
        if (m_saveCancel) {
            save::discardKv71Staging(plan);
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, plan] {
                if (generation != m_generation) {
                    // stopAndWait came first: the save is not made.
                    save::discardKv71Staging(plan);
                    return;
                }
                m_saveThread->wait();
                delete m_saveThread;
                m_saveThread = nullptr;
                emit saveStaged(plan);
            },
            Qt::QueuedConnection);
    });
    m_saveThread->start();
}

QList<save::Kv71Entry> Kv71ImportEngine::saveEntries(const QList<bool> &ticked) const
{
    QList<save::Kv71Entry> out;
    // ticked goes by list position. Recordings beyond its end are entered as not ticked, so the
    // result has one entry per recording.
    for (int i = 0; i < m_recordings.size(); ++i)
        out << m_recordings[i].saveEntry(i < ticked.size() && ticked[i]);
    return out;
}

} // namespace tl::kv71

#include "moc_kv71import.cpp"
