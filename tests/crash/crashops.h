#pragma once

// The operations the crash tests interrupt, run on a program folder exactly
// as the windows call them, and the seed folder they start from: five that
// store what the user asked for, and the three live savers (the single
// window's record keeper, a bed's records and temperatures, the simple
// display's recorder) streaming a few minutes in virtual time.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tl::crash {

enum class Operation {
    Save,
    Import,
    Restore,
    Backup,
    Delete,
    // The three live savers: the single window's, a bed's, the simple display's.
    LiveWindow,
    LiveBed,
    LiveSimple,
    // The sleep-screener save in its three steps (plan, stage, commit) and
    // the RM-44 save of a continuous record, spot checks and temperatures.
    SleepSave,
    SpotSave,
};

// By Operation.
inline const QStringList kOperationNames{"save",        "import",   "restore",     "backup",    "delete",
                                         "live-window", "live-bed", "live-simple", "sleepsave", "spotsave"};

// The live savers' streams: the wall clock at their first second, and the
// values of second s (the same in every run, so a stored second can be told).
QDateTime liveWallStart();
int liveSpo2(int second);
int livePulseRate(int second);
// The second a live saver is at (-1 outside one): a kill is judged by it.
int liveSecond();

// Patient 1 ("A-1") with four continuous records and two sleep recordings,
// patient 2 ("B-2") without records; beside them, under <appDir>/in: a
// record backup of patient 1, a sleep backup pair of patient 1 (the old pair
// the backup operation overwrites), three CSV records to import; under
// <appDir>/temp/KV-71 three sleep-screener recordings as the import leaves
// them, and the devices of both device saves chosen in Download_tmp.
void seedProgramFolder(const QString &appDir);
// A live record of patient 1 waiting in the recovery folder to be stored
// (the same bytes every time), for the patient's deletion.
QString seedWaitingLiveRecord(const QString &appDir);

// Runs the operation on the program folder (the database closed before and
// after). Returns a line saying what the operation reported.
QString runOperation(Operation op, const QString &appDir);

} // namespace tl::crash
