/*
 * Ties the keys of a language file's [Form_BT] section to the members of TavroskTexts. One
 * constant table of key and member pointer serves both loading and listing, so a key that can be
 * loaded is also listed. A new text needs a member in the struct and a row here; without the row
 * it stays English in every language.
 */
#include "tl/workers/tavrosktexts.h"

#include "tl/workers/workertexts.h"

namespace tl::workers {

namespace {

using T = TavroskTexts;
// The compiler checks the member pointers but not the key strings: a misspelt key would silently
// leave its text at the default. The order of the rows need not follow the struct, since each row
// names its member.
const WorkerTextTable<T> kTable("Form_BT", {
                                               {"noBluetooth", &T::noBluetooth},
                                               {"noBluetoothApi", &T::noBluetoothApi},
                                               {"discovering", &T::discovering},
                                               {"discoveryError", &T::discoveryError},
                                               {"nothingFound", &T::nothingFound},
                                               {"pairedName", &T::pairedName},
                                               {"pairedPortOpen", &T::pairedPortOpen},
                                               {"pairedNoRadio", &T::pairedNoRadio},
                                               {"portOpenError", &T::portOpenError},
                                               {"portCreated", &T::portCreated},
                                               {"portDestroyed", &T::portDestroyed},
                                               {"cannotCreate", &T::cannotCreate},
                                               {"deviceList", &T::deviceList},
                                               {"btnStop", &T::btnStop},
                                               {"btnStart", &T::btnStart},
                                               {"btnScan", &T::btnScan},
                                               {"btnPairOpen", &T::btnPairOpen},
                                               {"btnPair", &T::btnPair},
                                               {"btnPortOpen", &T::btnPortOpen},
                                               {"quit", &T::quit},
                                               {"colItems", &T::colItems},
                                               {"colDevName", &T::colDevName},
                                               {"mutexError", &T::mutexError},
                                               {"colAddress", &T::colAddress},
                                               {"colPaired", &T::colPaired},
                                               {"colCom", &T::colCom},
                                           });

} // namespace

// The tests walk this list to make sure that every shipped language file has each key, so a new
// row also needs an entry in all of those files.
QStringList tavroskTextKeys() { return kTable.keys(); }

TavroskTexts loadTavroskTexts(const QString &languageFile) { return kTable.load(languageFile); }

} // namespace tl::workers
