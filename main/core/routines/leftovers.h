#pragma once

#include <QString>
#include <QStringList>

namespace tl::core {

class TDM;

// Tidies what a killed or failed run of this program can leave, once at
// start, before any window works on the data:
//  - a patient deletion cut short ("<DataDir>/.<n>.delete-pending"): when
//    the patient's rows are gone, its folder is removed; otherwise only the
//    marker goes;
//  - "<DataDir>/.<n>.deleting" folders: put back as "<n>" when rows of n
//    exist (and "<n>" does not), removed otherwise;
//  - in the folder of a patient with rows: temporaries of the write path,
//    "*.part" and "*.dat.XXXXXX" files, and record files ("<n>.dat",
//    "snu<n>.dat", "snp<n>.dat", "ppg<n>.dat") that no row of the patient
//    names (a kill between a COMMIT and an unlink, or before a COMMIT);
//  - the write path's temporaries in the data folder, the program folder
//    and lan/, and the step programs' in temp/KV-71.
// Each action is logged (tessaloom.leftovers) and returned. A database
// error stops the clean-up where it is; nothing a row names is touched.
QStringList CleanUpLeftovers(TDM &dm);

} // namespace tl::core
