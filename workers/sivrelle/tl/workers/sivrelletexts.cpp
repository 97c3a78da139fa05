/*
 * Links the text keys of a language file to the fields of the text struct, so that loading can
 * replace the built-in English texts one at a time. A single constant table holds the pairs, and
 * both public functions only pass through to it: one lists its keys, the other uses it to fill a
 * struct from a file. The table and the struct have to be kept in step by hand.
 */
#include "tl/workers/sivrelletexts.h"

#include "tl/workers/workertexts.h"

namespace tl::workers {

namespace {

using T = SivrelleTexts;
// Each row pairs a key string with a pointer to a QString member. A renamed member stops the build
// here, but a field without a row still compiles and just keeps its English default, and so does a
// row that points at the wrong field. Near-equal texts have their own keys: replacing radioError
// ("Radio error.") leaves radioErrorPair ("Radio error !") in English. A translation of slotInUse
// has to keep the %1, which marks where the slot number goes. The 7 in noFreeSlot is plain text
// and does not follow PortSlots::kCount.
const WorkerTextTable<T> kTable("frmBT_n", {
                                               {"noBluetoothApi", &T::noBluetoothApi},
                                               {"discoveryStarted", &T::discoveryStarted},
                                               {"discoveryComplete", &T::discoveryComplete},
                                               {"discoveryError", &T::discoveryError},
                                               {"discoveryErrorTryAgain", &T::discoveryErrorTryAgain},
                                               {"nothingFound", &T::nothingFound},
                                               {"nothingFoundList", &T::nothingFoundList},
                                               {"radioError", &T::radioError},
                                               {"radioErrorPair", &T::radioErrorPair},
                                               {"noDevice", &T::noDevice},
                                               {"selectDevice", &T::selectDevice},
                                               {"selectDeviceCopy", &T::selectDeviceCopy},
                                               {"selectDeviceClient", &T::selectDeviceClient},
                                               {"failRadio", &T::failRadio},
                                               {"testPairOpen", &T::testPairOpen},
                                               {"portOpenError", &T::portOpenError},
                                               {"portExists", &T::portExists},
                                               {"alreadyPaired", &T::alreadyPaired},
                                               {"toPair", &T::toPair},
                                               {"toOpenPort", &T::toOpenPort},
                                               {"authenticator", &T::authenticator},
                                               {"invalidAddress", &T::invalidAddress},
                                               {"noClientApi", &T::noClientApi},
                                               {"clientActive", &T::clientActive},
                                               {"slotInUse", &T::slotInUse},
                                               {"noFreeSlot", &T::noFreeSlot},
                                               {"mutexError", &T::mutexError},
                                               {"btnStart", &T::btnStart},
                                               {"btnStop", &T::btnStop},
                                               {"btnDiscover", &T::btnDiscover},
                                               {"btnUnpair", &T::btnUnpair},
                                               {"btnPair", &T::btnPair},
                                               {"btnPort", &T::btnPort},
                                               {"btnAuthenticate", &T::btnAuthenticate},
                                               {"btnClearMemo", &T::btnClearMemo},
                                               {"btnPairOpen", &T::btnPairOpen},
                                               {"btnPairOpenAll", &T::btnPairOpenAll},
                                               {"chkAllDevice", &T::chkAllDevice},
                                               {"lblPin", &T::lblPin},
                                               {"lblPort", &T::lblPort},
                                               {"colAddress", &T::colAddress},
                                               {"colName", &T::colName},
                                               {"colPaired", &T::colPaired},
                                               {"colCom", &T::colCom},
                                               {"yes", &T::yes},
                                               {"no", &T::no},
                                           });

} // namespace

// The keys come from the same table that loading uses, so a new row shows up here without a second
// list to update.
QStringList sivrelleTextKeys() { return kTable.keys(); }

// The texts are returned by value. A MultiWorkerState moves the set it is given into its own
// member, so loading another language later does not change a state that already exists.
SivrelleTexts loadSivrelleTexts(const QString &languageFile) { return kTable.load(languageFile); }

} // namespace tl::workers
