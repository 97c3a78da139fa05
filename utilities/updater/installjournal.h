#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tl::updater {

// The updater's name among the peers: while it runs, an install may be
// under way and nobody else touches the journal.
inline const QString kUpdaterTitle = QStringLiteral("Tessaloom Update");

// The updater's own folder below the program folder. No install ever names
// a path in it: the journal and the set-aside originals live there.
inline const QString kDownloadFolderName = QStringLiteral("download_files");
// The update package as it arrives in the download folder.
inline const QString kPackageFileName = QStringLiteral("Qorv_files.tar.gz");

// True when a relative path lies in the updater's own folder (or is it);
// compared without regard to case, as the names come from a server.
bool inUpdaterFolder(const QString &relative);

// Where an install keeps what a crash must not lose, below the program
// folder: the journal and the originals it set aside; and the large things
// an update leaves there while it runs (empty: none).
struct InstallFolders {
    QString app;
    QString backup;
    QString journal;
    QString package;  // the downloaded package (and "<package>.part" while it arrives)
    QString unpacked; // what was unpacked from it

    // <app>/download_files/ backup, install.journal, Qorv_files.tar.gz and
    // tempdl2.
    static InstallFolders of(const QString &appDir);
};

// The install journal: stored (through the one write path) before the
// first new file is written, again, in the state Swapping, once every new
// file is durable beside its target and before the first original is
// replaced, and in the state Undoing before an undo puts back the first
// original. Whoever starts next reads it to finish or undo the install.
//
//   line  text
//   1     "tessaloom-install 1"
//   2     "state staging" | "state swapping" | "state undoing"
//   3     "version <text>"              (percent-encoded)
//   then  "folder <relative>"           a folder the install made
//         "item <had> <size> <old> <relative>"
//                                       had 1: an original existed (its
//                                       copy is backup/<relative>); size:
//                                       the new file's bytes; old: the
//                                       original's bytes, -1 when none
// Relative paths are percent-encoded, so no name can break a line. An item
// without <old> (an older updater's journal) has an original of unknown
// size. A path in the updater's own folder makes the journal damaged.
struct InstallJournal {
    enum class State { Staging, Swapping, Undoing };
    struct Item {
        QString target; // relative to the program folder
        bool hadOriginal = false;
        qint64 newSize = 0;
        qint64 oldSize = -1; // the original's bytes; -1 without one or when unknown
    };

    State state = State::Staging;
    QString version;
    QStringList madeFolders; // relative, each after its parent
    QList<Item> items;

    QByteArray toBytes() const;
    static std::optional<InstallJournal> fromBytes(const QByteArray &bytes);
};

// What the next start found and did.
enum class Recovery {
    Nothing,    // no journal
    Finished,   // the interrupted install was completed: the folder is new
    RolledBack, // it was undone: the folder is as before the install
    Failed,     // the journal could not be acted on; it stays for the next start
};

struct RecoveryResult {
    Recovery outcome = Recovery::Nothing;
    QString version; // the version the install was bringing
    QString detail;  // for the log
};

// Finishes or undoes an install that a kill, a crash or a power cut
// interrupted: an install found while its new files were still being
// written, or while it was being undone, is undone; one found while they
// were being put in place is finished when every new file not yet in place
// is whole, else undone (the journal first says so). An original whose
// set-aside copy is gone was already put back by the undo a kill cut short:
// it needs none, as long as the file is there with the original's size. The
// journal goes once every target is the original (undone) or the whole new
// file (finished); then the set-aside originals. Without a journal, a backup
// folder left by a run that ended after its journal is removed. Either way
// the package and what was unpacked from it go too: nothing needs them once
// the updater has stopped. Must not run while an install runs (the updater
// holds its name among the peers meanwhile).
RecoveryResult finishInterruptedInstall(const InstallFolders &folders);

// What the user is told about it, from the language file ([Var_def]
// updFinished or updUndone, English when the file lacks them); empty when
// there is nothing to tell.
QString recoveryMessage(const RecoveryResult &result, const QString &languageFile);

} // namespace tl::updater
