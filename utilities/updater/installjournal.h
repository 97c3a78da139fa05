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

// Where an install keeps what a crash must not lose, below the program
// folder: the journal and the originals it set aside.
struct InstallFolders {
    QString app;
    QString backup;
    QString journal;

    // <app>/download_files/backup and <app>/download_files/install.journal.
    static InstallFolders of(const QString &appDir);
};

// The install journal: stored (through the one write path) before the
// first new file is written, and again, in the state Swapping, once every
// new file is durable beside its target and before the first original is
// replaced. Whoever starts next reads it to finish or undo the install.
//
//   line  text
//   1     "tessaloom-install 1"
//   2     "state staging" | "state swapping"
//   3     "version <text>"              (percent-encoded)
//   then  "folder <relative>"           a folder the install made
//         "item <had> <size> <relative>" had 1: an original existed (its
//                                       copy is backup/<relative>); size:
//                                       the new file's bytes
// Relative paths are percent-encoded, so no name can break a line.
struct InstallJournal {
    enum class State { Staging, Swapping };
    struct Item {
        QString target; // relative to the program folder
        bool hadOriginal = false;
        qint64 newSize = 0;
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
// written is undone; one found while they were being put in place is
// finished when every new file not yet in place is whole, else undone. The
// *.new files the journal names are removed, then the journal, and only
// then the set-aside originals. Without a journal, a backup folder left by
// a run that ended after its journal is removed. Must not run while an
// install runs (the updater holds its name among the peers meanwhile).
RecoveryResult finishInterruptedInstall(const InstallFolders &folders);

// What the user is told about it, from the language file ([Var_def]
// updFinished or updUndone, English when the file lacks them); empty when
// there is nothing to tell.
QString recoveryMessage(const RecoveryResult &result, const QString &languageFile);

} // namespace tl::updater
