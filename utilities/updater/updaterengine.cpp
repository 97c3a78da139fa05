/*
 * Drives one update run from start() to end() as a chain of timer-polled steps: fetch the signed
 * version file, verify it, offer the version, download the update file, unpack it, wait for the
 * running programs to leave, install and restart. Transfer callbacks mostly record their outcome
 * in m_transferIndex, and the timer of the current step picks it up, stops itself and starts the
 * next one. The answer to the offer comes from another program through the ini file at
 * m_paths.downInfo. Unpacking and installing run off the window's thread and share just counters
 * and a result object with the engine. Failures pass through fail(), and both success and failure
 * finish in end(), which makes late callbacks harmless by setting Phase::Ended.
 */
#include "updaterengine.h"

#include "durablefile.h"
#include "safepath.h"
#include "signature.h"
#include "stagedinstall.h"
#include "tarreader.h"

#include "tl/inifile.h"
#include "tl/workerfilenames.h"
#include "tl/platform/peers.h"
#include "tl/platform/processes.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/volumes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tl::updater {

namespace {

// The maker's update folder; urlDl.ini [parameter] URL points elsewhere.
const QString kDefaultBaseUrl = QStringLiteral("https://update.tessaloom.invalid/dropzu/PC_Software/Oximeter/");
const QString kVersionFileName = QStringLiteral("Qorv_para.ini");
const QString kSignatureFileName = QStringLiteral("Qorv_para.ini.sig");
constexpr qint64 kNoteMax = 1024 * 1024;

// Returns an empty array for a file that cannot be opened, is larger than max or holds nothing, so
// callers cannot tell these cases apart and treat them alike. The size is checked before reading,
// which keeps an oversized file out of memory.
QByteArray readAll(const QString &path, qint64 max)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > max)
        return {};
    return file.readAll();
}

// True means that nothing is left at the path, so a path that did not exist counts as success. The
// link test comes first because a symbolic link must be removed itself: following it would delete
// the contents of a folder elsewhere, and a dangling link would pass for a missing path.
bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    return !info.exists() || QDir(path).removeRecursively();
}

// The size a gzip file unpacks to, from its trailer (the package's bytes
// were checked against the signed digest, so the trailer is covered too).
qint64 unpackedSize(const QString &gzip)
{
    QFile file(gzip);
    // 18 bytes is the smallest possible gzip file: a 10-byte header and an 8-byte trailer, whose
    // last four bytes hold the unpacked size. A result of 0 means unknown, and the caller then
    // checks for the margin alone.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 18 || !file.seek(file.size() - 4))
        return 0;
    const QByteArray tail = file.read(4);
    if (tail.size() != 4)
        return 0;
    // The trailer is little-endian. The bytes 00 00 10 00 give 16 << 16 = 1048576, that is 1 MiB.
    // Going through quint8 keeps bytes from 0x80 up from being sign-extended, and widening to
    // qint64 keeps the shift by 24 from reaching a sign bit.
    return qint64(quint8(tail[0])) | qint64(quint8(tail[1])) << 8 | qint64(quint8(tail[2])) << 16
           | qint64(quint8(tail[3])) << 24;
}

// A server that sends more than a file may hold sends a damaged or hostile
// file; only a transfer that stopped or never started is the connection's.
Refusal refusalOf(const TransferResult &result) { return result.tooLarge ? Refusal::Damaged : Refusal::NoConnection; }

// Sorts the extraction's errors into the refusals that have a text for the user. TarError::NoSpace
// does not get here, since extracted() handles it first with the byte figures; a new error value
// falls to Damaged until it gets its own case.
Refusal refusalOf(TarError error)
{
    switch (error) {
    case TarError::UnsafePath:
    case TarError::Refused:
        return Refusal::Unsafe;
    case TarError::SinkFailed:
        return Refusal::InstallFailed;
    case TarError::TooLarge: // unpacks past its limits
        return Refusal::Damaged;
    default:
        return Refusal::Damaged;
    }
}

} // namespace

// Sets up the folders and the timers but touches no file and starts nothing; that is left to
// start(). The intervals matter beyond the pace of polling, because countTick() measures its time
// limits in ticks of these timers.
UpdaterEngine::UpdaterEngine(QString appDir, UpdaterServices services, IUpdaterView &view)
    : m_appDir(std::move(appDir)), m_s(std::move(services)), m_view(view)
{
    m_paths.app = m_appDir;
    m_paths.lan = m_appDir + QStringLiteral("/lan");
    m_paths.temp = m_appDir + QStringLiteral("/temp");
    m_paths.download = m_appDir + QStringLiteral("/download_files");
    m_paths.tempdl2 = m_paths.download + QStringLiteral("/tempdl2");
    m_paths.backup = m_paths.download + QStringLiteral("/backup");
    m_paths.downInfo = m_appDir + QLatin1Char('/') + downinfo::kFileName;
    // Binds a tick method to a new timer. The closure holds a plain this, so the timers must not
    // fire after the engine is gone.
    auto make = [this](auto member) { return m_s.scheduler.createTimer([this, member] { (this->*member)(); }); };
    Timer_note = make(&UpdaterEngine::noteTick);
    Timer_act = make(&UpdaterEngine::actTick);
    Timer_DLFile = make(&UpdaterEngine::dlFileTick);
    Timer_copy = make(&UpdaterEngine::copyTick);
    Timer_end = make(&UpdaterEngine::endTick);
    Timer_close = make(&UpdaterEngine::closeTick);
    Timer_progress = make(&UpdaterEngine::progressTick);
    Timer_note->setInterval(1000);
    Timer_act->setInterval(1000);
    Timer_DLFile->setInterval(1000);
    Timer_copy->setInterval(2000);
    Timer_end->setInterval(2000);
    Timer_close->setInterval(2000);
    Timer_progress->setInterval(200);
}

UpdaterEngine::~UpdaterEngine() = default;

QString UpdaterEngine::now(bool twelveHour) const
{
    return QDateTime::currentDateTime().toString(twelveHour ? QStringLiteral("hh:mm:ss AP")
                                                            : QStringLiteral("HH:mm:ss"));
}

void UpdaterEngine::start()
{
    m_phase = Phase::Checking;
    // An install a crash cut short is finished or undone first: its journal
    // and the originals it set aside are in the download folder.
    m_recovery = finishInterruptedInstall(InstallFolders::of(m_appDir));
    // 1-3: a fresh download folder, the hand-shake file reset, the log.
    const QString failText = QStringLiteral("Create %1 fail!");
    // After a failed recovery the folder is left alone, so that a later run can try again with the
    // same journal. The refusal itself waits until the texts are loaded, further down, so that it
    // can be shown in the user's language.
    if (m_recovery.outcome != Recovery::Failed && !removeTree(m_paths.download)) {
        fail(Refusal::InstallFailed, failText.arg(m_paths.download));
        return;
    }
    for (const QString &folder : {m_paths.lan, m_paths.download, m_paths.temp}) {
        if (!QDir().mkpath(folder)) {
            m_view.message(kUpdaterTitle, failText.arg(folder));
            m_failure = failText.arg(folder);
            end();
            return;
        }
    }
    downinfo::reset(m_paths.downInfo);
    m_log.open(m_paths.temp);
    m_log.line(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
               + QStringLiteral(" created"));

    // 4: language and texts.
    m_para = readParaSettings(m_paths.lan + QStringLiteral("/para.ini"));
    m_language = updaterLanguage(m_para.lan, m_s.language);
    m_texts = updaterTexts(m_language, m_paths.lan);
    m_view.setCaption(m_texts.caption);
    if (m_recovery.outcome == Recovery::Failed)
        return fail(Refusal::InstallFailed, m_recovery.detail);
    if (m_recovery.outcome != Recovery::Nothing) {
        m_log.line(m_recovery.detail + QStringLiteral(" (") + m_recovery.version + QStringLiteral(") at ") + now());
        m_view.message(m_texts.caption, recoveryMessage(m_recovery, m_texts.languageFile));
    }

    // 5: the server and the keys.
    const IniFile urlDl(m_appDir + QStringLiteral("/urlDl.ini"));
    const QString section = QStringLiteral("parameter");
    QString base = urlDl.readString(section, QStringLiteral("URL"), kDefaultBaseUrl).trimmed();
    // QUrl::resolved() replaces whatever follows the last slash. Without this, the base path "a/b"
    // and the name "x.ini" would give "a/x.ini" instead of "a/b/x.ini".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    m_base = QUrl(base);
    m_appName = urlDl.readString(section, QStringLiteral("appName"), kMainTitle);
    // Up to two keys are collected, and an entry that is missing or cannot be parsed is skipped.
    // One usable key is enough to go on; with none the run stops before anything is fetched.
    for (const QString &key : {QStringLiteral("pubKey"), QStringLiteral("pubKey2")}) {
        const QByteArray k = parsePublicKey(urlDl.readString(section, key));
        if (!k.isEmpty())
            m_keys.append(k);
    }
    m_transferIndex = 0;
    if (!urlAllowed(m_base)) {
        fail(Refusal::NotConfigured, QStringLiteral("server address refused: ") + urlForLog(m_base));
        return;
    }
    if (m_keys.isEmpty()) {
        fail(Refusal::NotConfigured, QStringLiteral("no update key set"));
        return;
    }

    // 6: the version file and its signature.
    m_log.line(QStringLiteral("start to connect ") + urlForLog(m_base) + QStringLiteral(" at ") + now());
    // Negative values mark a transfer under way and positive ones its completion: -1 and 1 for the
    // version file with its signature, -3 and 3 for the note, -2 and 2 for the update file. The
    // ticks wait for the positive value of their step.
    m_transferIndex = -1;
    // The expected size is passed as -1 because the sizes come from the version file, which is not
    // here yet; the maximum alone bounds the transfer. The two files may arrive in either order,
    // so each callback sets a flag and the later one moves the index to 1.
    fetch(kVersionFileName, m_paths.download + QLatin1Char('/') + kVersionFileName, -1, kVersionFileMax,
          [this](const TransferResult &r) {
              if (!r.ok)
                  return fail(refusalOf(r), kVersionFileName + QStringLiteral(": ") + r.error);
              m_versionArrived = true;
              if (m_signatureArrived)
                  m_transferIndex = 1;
          });
    // fetch() stores its handle in m_transfer, so the first one is moved aside here; the second
    // call would otherwise overwrite it while its transfer is still running.
    m_transfer2 = std::move(m_transfer);
    fetch(kSignatureFileName, m_paths.download + QLatin1Char('/') + kSignatureFileName, -1, kSignatureMax,
          [this](const TransferResult &r) {
              if (!r.ok)
                  return fail(refusalOf(r), kSignatureFileName + QStringLiteral(": ") + r.error);
              m_signatureArrived = true;
              if (m_versionArrived)
                  m_transferIndex = 1;
          });
    IniFile(m_paths.downInfo).writeInteger(downinfo::kSection, downinfo::kConnected, 1);
    m_tryCount = 0;
    Timer_note->start();
}

void UpdaterEngine::fetch(const QString &name, const QString &target, qint64 expected, qint64 maxSize,
                          std::function<void(const TransferResult &)> done)
{
    const QUrl url = m_base.resolved(QUrl(name));
    // The callbacks may outlive the engine. The weak pointer expires along with m_alive, and it is
    // tested before any member is touched, so the order of the conditions below matters. Results
    // that come after the run has ended are dropped, so they cannot start a further step.
    std::weak_ptr<bool> alive = m_alive;
    m_transfer = m_s.transfers.fetch(
        url, target, expected, maxSize,
        [this, alive](qint64 progress, qint64 maximum) {
            if (!alive.expired())
                onProgress(progress, maximum);
        },
        [this, alive, done = std::move(done)](const TransferResult &r) {
            if (!alive.expired() && m_phase != Phase::Ended)
                done(r);
        });
}

void UpdaterEngine::onProgress(qint64 progress, qint64 maximum)
{
    if (m_phase == Phase::Ended)
        return;
    m_view.setProgress(progress, maximum);
    // Any progress restarts the count, so a slow transfer may take as long as it needs and just a
    // stalled one runs into the limit.
    m_tryCount = 0;
}

// Counts ticks since the last progress and ends the run once there are more than limit. With a
// limit of 3, the first three silent ticks return true and the fourth fails. After false the run
// is over and the caller must return at once. Each step that uses it sets m_tryCount back to 0
// beforehand.
bool UpdaterEngine::countTick(int limit)
{
    if (++m_tryCount > limit) {
        fail(Refusal::NoConnection, QStringLiteral("no progress for %1 ticks").arg(limit));
        return false;
    }
    return true;
}

void UpdaterEngine::noteTick()
{
    // The count has to come first in this condition: it must advance on the very ticks where the
    // files have not arrived yet.
    if (!countTick(kCheckTicks) || m_transferIndex != 1)
        return;
    Timer_note->stop();
    m_transfer.reset();
    m_transfer2.reset();
    // Nothing of the version file is used before its signature is checked,
    // and what is parsed are the very bytes that were checked.
    const QByteArray bytes = readAll(m_paths.download + QLatin1Char('/') + kVersionFileName, kVersionFileMax);
    const QByteArray signature = readAll(m_paths.download + QLatin1Char('/') + kSignatureFileName, kSignatureMax);
    const TrustResult trust = verifyVersionFile(bytes, signature, m_keys);
    if (trust != TrustResult::Trusted)
        return fail(trust == TrustResult::NoKey ? Refusal::NotConfigured : Refusal::BadSignature,
                    QStringLiteral("version file signature refused (%1)").arg(int(trust)));
    VersionFileResult parsed = parseVersionFile(bytes);
    // The choice between Unsafe and Damaged hangs on the wording of the parser's error. Changing
    // the "path refused" prefix there without changing it here would report a refused path as mere
    // damage.
    if (!parsed.file)
        return fail(parsed.error.startsWith(QLatin1String("path refused")) ? Refusal::Unsafe : Refusal::Damaged,
                    parsed.error);
    m_version = std::move(parsed.file);

    m_phase = Phase::Note;
    m_transferIndex = -3;
    m_tryCount = 0;
    // The note is optional. If it is not listed, too large, fails to arrive or has the wrong
    // digest, m_noteBytes stays empty, the index still becomes 3 and the update goes on without
    // it.
    const std::optional<VersionFile::Digest> digest = m_version->digestOf(m_texts.noteName);
    if (!digest || digest->size > kNoteMax) {
        m_transferIndex = 3; // a note the signed file does not cover is not shown
    } else {
        const QString target = m_paths.download + QLatin1Char('/') + m_texts.noteName;
        fetch(m_texts.noteName, target, digest->size, kNoteMax, [this, target, digest](const TransferResult &r) {
            if (r.ok && r.sha256 == digest->sha256)
                m_noteBytes = readAll(target, kNoteMax);
            m_transferIndex = 3; // a note that did not arrive is skipped
        });
    }
    Timer_act->start();
}

void UpdaterEngine::actTick()
{
    if (!countTick(kCheckTicks) || m_transferIndex != 3)
        return;
    Timer_act->stop();
    m_transfer.reset();
    versionStep();
}

void UpdaterEngine::versionStep()
{
    const VersionFile &v = *m_version;
    m_log.line(QStringLiteral("connect ") + urlForLog(m_base) + QStringLiteral(" at ") + now());
    if (!m_noteBytes.isEmpty())
        writeFileDurably(m_appDir + QStringLiteral("/MerravinNote.txt"), m_noteBytes);
    m_log.line(QStringLiteral("lanCnt = ") + QString::number(v.lanIdx.size()));
    for (const QString &name : v.lanIdx)
        m_log.line(m_paths.tempdl2 + QLatin1Char('/') + name);
    m_log.line(QStringLiteral("fileDLCnt = ") + QString::number(v.files.size()));
    for (const QString &name : v.files)
        m_log.line(m_paths.tempdl2 + QLatin1Char('/') + name);

    // Only a newer version is offered: an older signed file cannot roll the
    // installation back.
    const bool newer = CompareVersions(v.ver, m_para.ver) > 0;
    // Written before the wait begins, since the main program learns from this file what was found
    // and puts its answer there.
    downinfo::writeDecision(m_paths.downInfo, v.ver, newer);
    if (!newer) {
        // The main program says so when it asked; run alone, the updater does.
        if (!m_s.peers.isRunning(m_appName))
            m_view.message(m_texts.caption, m_texts.refusal(Refusal::NothingNewer));
        return end();
    }
    m_phase = Phase::WaitAnswer;
    m_view.setShown(false);
    Timer_DLFile->start();
}

// Polls for the answer: permit 1 together with find 1 starts the download, permit -1 ends the run,
// and anything else means to look again at the next tick. No ticks are counted here, so the user
// may take any time to decide.
void UpdaterEngine::dlFileTick()
{
    const IniFile info(m_paths.downInfo);
    const int permit = info.readInteger(downinfo::kSection, downinfo::kUpdatePermit, 0);
    const int find = info.readInteger(downinfo::kSection, downinfo::kUpdateFind, 0);
    if (permit == 1 && find == 1) {
        Timer_DLFile->stop();
        m_view.setShown(true);
        m_log.line(QStringLiteral("start to download at ") + now(true));
        m_phase = Phase::Downloading;
        m_transferIndex = -2;
        m_tryCount = 0;
        const QString name = m_version->updateFileName();
        const VersionFile::Digest digest = *m_version->digestOf(name);
        // roomFor() has already reported the failure and ended the run when it returns false, so a
        // plain return is enough here and at its other callers.
        if (!roomFor(digest.size))
            return;
        // The signed size serves as both the expected size and the maximum, so a longer file is
        // cut off and reported as Damaged. The digest is compared before the index becomes 2,
        // which keeps copyTick() away from a file that does not match.
        fetch(name, m_paths.download + QLatin1Char('/') + name, digest.size, digest.size,
              [this, digest, name](const TransferResult &r) {
                  if (!r.ok)
                      return fail(refusalOf(r), name + QStringLiteral(": ") + r.error);
                  if (r.sha256 != digest.sha256)
                      return fail(Refusal::Damaged, name + QStringLiteral(": SHA-256 differs"));
                  m_transferIndex = 2;
              });
        Timer_copy->start();
        return;
    }
    if (permit == -1) {
        Timer_DLFile->stop();
        return end();
    }
    if (!m_s.peers.isRunning(m_appName))
        m_view.setShown(true);
}

void UpdaterEngine::copyTick()
{
    if (!countTick(kUpdateTicks) || m_transferIndex != 2)
        return;
    Timer_copy->stop();
    m_transfer.reset();
    // In this mode the downloaded file is an installer to be run as it is, so there is nothing to
    // unpack and the next step is to wait for the programs to close.
    if (m_version->upMode != 0) {
        m_phase = Phase::WaitMain;
        Timer_end->start();
        return;
    }
    const QString package = m_paths.download + QLatin1Char('/') + kPackageFileName;
    m_log.line(QStringLiteral("downPath + '\\' + filename_selSrc :") + package);
    m_log.line(package + QStringLiteral(" download finished and extract at: ") + now());
    m_phase = Phase::Extracting;
    // Leftovers of an earlier extraction must go: extracted() looks for the listed files in this
    // folder and would take an old one for part of the new package.
    if (!removeTree(m_paths.tempdl2))
        return fail(Refusal::InstallFailed, QStringLiteral("cannot clear ") + m_paths.tempdl2);
    // The files are staged beside their targets by renames, so the unpacked
    // size is all the update needs besides the package. The trailer's size
    // is only a first look (a multi-member gzip or a package over 4 GiB
    // misstates it): the extraction watches the space on what it writes.
    const qint64 unpacked = unpackedSize(package);
    if (!roomFor(unpacked))
        return;
    SpaceWatch space;
    // Called during the extraction on the other thread, so it works on its own copy of the folder
    // name. The value -1 stands for free space that could not be determined.
    space.freeBytes = [volumes = &m_s.volumes, folder = m_paths.download] {
        const platform::IVolumes::Space s = volumes->space(folder);
        return s.known ? s.freeBytes : qint64(-1);
    };
    space.margin = kSpaceMargin;
    space.expectedTotal = unpacked;
    // The result and the counter are shared pointers because the work may still be running when
    // the engine is destroyed. The work itself captures no this; the completion does, and checks
    // alive before using it.
    auto result = std::make_shared<ExtractResult>();
    std::weak_ptr<bool> alive = m_alive;
    auto done = m_workDone;
    done->store(0);
    m_workTotal->store(unpacked);
    Timer_progress->start();
    m_s.runOffThread(
        [result, package, done, space, dest = m_paths.tempdl2] {
            *result = extractTarGz(
                package, dest, {}, [done](qint64 n) { done->fetch_add(n); }, space);
        },
        [this, alive, result] {
            // Besides the engine's life, the phase is checked: if the run ended during the
            // extraction, its result must not restart the chain.
            if (!alive.expired() && m_phase == Phase::Extracting)
                extracted(*result);
        });
}

void UpdaterEngine::extracted(const ExtractResult &result)
{
    Timer_progress->stop();
    // One more tick by hand, so that the bar shows the final count and not the value of up to 200
    // ms ago.
    progressTick();
    if (result.error != TarError::None) {
        if (result.error == TarError::NoSpace)
            return failNoSpace(result.spaceWanted, result.spaceFree);
        // A failed write is often a full disk. If free space is now below the margin, roomFor(0)
        // reports that in place of the general install failure.
        if (result.error == TarError::SinkFailed && !roomFor(0))
            return;
        return fail(refusalOf(result.error), QStringLiteral("package refused (%1)").arg(int(result.error)));
    }
    const VersionFile &v = *m_version;
    QStringList needed = v.files;
    if (!v.lanIdx.isEmpty())
        needed.prepend(v.lanIdx.first());
    // The package must hold every file that installUpdate() will place. Checking this here means
    // an incomplete package is refused before any installed file is touched. pathBelow() yields
    // nothing for a name it does not accept, which counts as lacking too.
    for (const QString &name : needed) {
        const std::optional<QString> path = pathBelow(m_paths.tempdl2, name);
        if (!path || !QFileInfo(*path).isFile())
            return fail(Refusal::Damaged, QStringLiteral("the package lacks ") + name);
    }
    // The new settings file is changed while still in the unpacked tree, so the install puts it in
    // place with the current settings and language already carried over. A symbolic link is left
    // out, as writing through it would alter a file elsewhere.
    const QString newPara = m_paths.tempdl2 + QStringLiteral("/lan/para.ini");
    if (QFileInfo(newPara).isFile() && !QFileInfo(newPara).isSymLink())
        carryOverParaSettings(newPara, m_para, m_language);
    m_log.line(QStringLiteral("extract and download finished at: ") + now());
    m_phase = Phase::WaitMain;
    Timer_end->start();
}

// Waits until both programs are gone, because their files are about to be replaced. The main
// program is left to close by itself; the worker is asked to close on each tick until it no longer
// runs. There is no tick limit on this wait.
void UpdaterEngine::endTick()
{
    if (m_s.peers.isRunning(m_appName))
        return;
    if (m_s.peers.isRunning(kWorkerTitle)) {
        QFile::remove(m_appDir + QLatin1Char('/') + workerfiles::kDev);
        m_s.peers.sendClose(kWorkerTitle);
        return;
    }
    Timer_end->stop();
    // The answer is read afresh instead of being remembered from dlFileTick(), so a permit that
    // has changed since then stops the install.
    if (IniFile(m_paths.downInfo).readInteger(downinfo::kSection, downinfo::kUpdatePermit, 0) == 1)
        installUpdate();
    else
        end();
}

void UpdaterEngine::installUpdate()
{
    const VersionFile &v = *m_version;
    if (v.upMode != 0) {
        // The installer's bytes matched the signed digest when they arrived.
        const QString installer = m_paths.download + QLatin1Char('/') + v.exelan.first();
        // A downloaded file normally has no execute permission on Unix-like systems, and starting
        // it would fail without this.
        QFile::setPermissions(installer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!m_s.processes.startDetached(installer, {}, m_paths.download))
            return fail(Refusal::InstallFailed, QStringLiteral("cannot start ") + installer);
        return end();
    }
    QList<InstallItem> items;
    // The first lanIdx entry is the program in the chosen language and is installed under the name
    // exeName; the files that follow keep their own relative names.
    if (!v.lanIdx.isEmpty() && !v.exeName.isEmpty())
        items.append({m_paths.tempdl2 + QLatin1Char('/') + v.lanIdx.first(), v.exeName});
    for (const QString &name : v.files)
        items.append({m_paths.tempdl2 + QLatin1Char('/') + name, name});
    // Off the window's thread, which shows the progress meanwhile.
    m_phase = Phase::Installing;
    m_view.setShown(true);
    auto done = m_workDone;
    auto total = m_workTotal;
    done->store(0);
    total->store(0);
    InstallOptions options;
    options.version = v.ver;
    // Runs on the install thread, so it writes to the shared counters and leaves the view alone;
    // progressTick() carries the values over to the window.
    options.progress = [done, total](qint64 d, qint64 t) {
        total->store(t);
        done->store(d);
    };
    auto result = std::make_shared<InstallResult>();
    std::weak_ptr<bool> alive = m_alive;
    Timer_progress->start();
    // The package and what was unpacked go on the same thread once the
    // files are in place: removing 200 MB can take a while.
    m_s.runOffThread(
        [result, items, options, folders = InstallFolders::of(m_appDir), tempdl2 = m_paths.tempdl2,
         package = m_paths.download + QLatin1Char('/') + kPackageFileName] {
            *result = installStaged(folders, items, options);
            // After a failure the files are left here, and tidyDownloads() removes them when
            // fail() runs on the engine's side.
            if (result->ok) {
                removeTree(tempdl2);
                QFile::remove(package);
            }
        },
        [this, alive, result] {
            if (!alive.expired() && m_phase == Phase::Installing)
                installed(*result);
        });
}

void UpdaterEngine::installed(const InstallResult &result)
{
    Timer_progress->stop();
    progressTick();
    if (!result.ok)
        return fail(Refusal::InstallFailed, QStringLiteral("install stopped at ") + result.failedPath);
    m_phase = Phase::Closing;
    Timer_close->setSingleShot(true);
    Timer_close->start();
}

// A total of 0 means that the amount of work is not known yet, and the bar is left as it is. The
// count is capped because the gzip trailer can understate the size: 120 done of 100 is shown as
// 100 of 100.
void UpdaterEngine::progressTick()
{
    const qint64 total = m_workTotal->load();
    if (total > 0)
        m_view.setProgress(qMin(m_workDone->load(), total), total);
}

// Checks for the needed bytes plus kSpaceMargin on the download folder's volume. Unknown free
// space counts as enough, so a volume that cannot be queried does not block the update.
bool UpdaterEngine::roomFor(qint64 needed)
{
    const platform::IVolumes::Space space = m_s.volumes.space(m_paths.download);
    const qint64 wanted = needed + kSpaceMargin;
    if (!space.known || space.freeBytes >= wanted)
        return true;
    failNoSpace(wanted, space.freeBytes);
    return false;
}

void UpdaterEngine::failNoSpace(qint64 wanted, qint64 free)
{
    // Rounds up to whole MiB, so a small shortage is not shown as 0: 1 byte and 1048576 bytes both
    // give 1, and 1048577 bytes give 2.
    const auto mb = [](qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
    QString text = m_texts.refusal(Refusal::NoSpace);
    // A text without a second placeholder is shown as it stands; the exact byte figures go to the
    // log either way.
    if (text.contains(QLatin1String("%2")))
        text = text.arg(mb(wanted), mb(free));
    fail(Refusal::NoSpace, QStringLiteral("%1 bytes needed, %2 free").arg(wanted).arg(free), text);
}

void UpdaterEngine::tidyDownloads()
{
    // The installer mode's program runs from the download folder: it stays.
    if (!m_version || m_version->upMode != 0)
        return;
    removeTree(m_paths.tempdl2);
    QFile::remove(m_paths.download + QLatin1Char('/') + kPackageFileName);
}

void UpdaterEngine::closeTick()
{
    Timer_close->stop();
    m_log.line(QStringLiteral("program end at: ") + now());
    m_view.message(m_appName, m_texts.success + QStringLiteral(" ( V") + m_version->ver + QStringLiteral(" )"));
    // The program is restarted just when its name is set, leads to a path below the application
    // folder and the file is there. Otherwise the run ends after the success message.
    const std::optional<QString> exe =
        m_version->exeName.isEmpty() ? std::nullopt : pathBelow(m_appDir, m_version->exeName);
    if (exe && QFileInfo(*exe).isFile())
        m_s.processes.startDetached(*exe, {}, m_appDir);
    end();
}

// The first failure decides what is kept and shown; once the run has ended, later calls do
// nothing. The reason is for the log, while text replaces the standard wording of the refusal when
// it is not empty.
void UpdaterEngine::fail(Refusal why, const QString &reason, const QString &text)
{
    if (m_phase == Phase::Ended)
        return;
    m_failure = reason;
    m_refusal = why;
    m_log.line(QStringLiteral("failed: ") + reason + QStringLiteral(" at ") + now());
    // Failures of the extraction and the install are reported after their
    // thread has ended, so nothing writes there any more.
    tidyDownloads();
    const auto hold = m_alive;
    QString shown = text.isEmpty() ? m_texts.refusal(why) : text;
    // start() can fail before the texts are loaded. The fixed sentence here and the fixed title
    // below keep the message from being blank in that case.
    if (shown.isEmpty())
        shown = QStringLiteral("Fail to connect server !");
    m_view.message(m_texts.caption.isEmpty() ? kUpdaterTitle : m_texts.caption, shown);
    end();
}

// May be called more than once; the first call does the work. The phase is set before anything is
// stopped, so a callback set off by the clean-up already finds the run ended. The view is told
// last, when timers, transfers and log are closed.
void UpdaterEngine::end()
{
    if (m_phase == Phase::Ended)
        return;
    m_phase = Phase::Ended;
    for (auto *timer : {&Timer_note, &Timer_act, &Timer_DLFile, &Timer_copy, &Timer_end, &Timer_close, &Timer_progress})
        (*timer)->stop();
    m_transfer.reset();
    m_transfer2.reset();
    m_log.close();
    m_view.finish();
}

} // namespace tl::updater
