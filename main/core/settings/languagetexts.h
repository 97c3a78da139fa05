/*
 * Keeps the message texts as one macro table and turns it into a struct of QString members. Each
 * row goes to a macro X supplied by whoever expands the table, so the same list gives
 * LanguageTexts its members and lets a test check every section and key in a language file. The
 * default column matters only when texts are loaded; a newly made struct holds empty messages even
 * where a row names a default. Rows with %1 or %2 need the same markers in each translation, or
 * the value meant for them has no place to go.
 */
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace tl::core {

// Every shared message text of the language file: member, section, key and
// the default when the key is missing. One place lists them so the reader
// and the struct cannot drift apart.
#define TL_LANGUAGE_TEXTS(X)                                                                                           \
    X(mutexErr, "Var_def", "mutexErr", "")                                                                             \
    X(progRun, "Var_def", "progRun", "")                                                                               \
    X(displayRes, "Var_def", "displayRes", "")                                                                         \
    X(creDatabase, "Var_def", "creDatabase", "")                                                                       \
    X(exitWarn, "Var_def", "exitWarn", "")                                                                             \
    X(sysInfo, "Var_def", "sysInfo", "")                                                                               \
    X(sysWarn, "Var_def", "sysWarn", "")                                                                               \
    X(fExistRep, "Var_def", "fExistRep", "")                                                                           \
    X(noPrt, "Var_def", "noPrt", "")                                                                                   \
    X(noDefPrt, "Var_def", "noDefPrt", "")                                                                             \
    X(loadHint, "Var_def", "loadHint", "")                                                                             \
    X(fileNotFound, "Var_def", "fileNotFound", "")                                                                     \
    X(cantOpen, "Var_def", "cantOpen", "")                                                                             \
    X(usbRemove, "Var_def", "usbRemove", "")                                                                           \
    X(usbReinstall, "Var_def", "usbReinstall", "")                                                                     \
    X(usbRulesRefused, "Var_def", "usbRulesRefused", "")                                                               \
    X(verUpdate, "Var_def", "verUpdate", "")                                                                           \
    X(verNewest, "Var_def", "verNewest", "")                                                                           \
    X(updNoteTitle, "Form_UpdNote", "Title", "")                                                                       \
    X(stOk, "Var_def", "stOk", "Ok")                                                                                   \
    X(stCancel, "Var_def", "stCancel", "Cancel")                                                                       \
    X(stYes, "Var_def", "stYes", "Y")                                                                                  \
    X(enterId, "Var_def", "enterId", "")                                                                               \
    X(enterName, "Var_def", "enterName", "")                                                                           \
    X(idExist, "Var_def", "idExist", "")                                                                               \
    X(heightOver, "Var_def", "heightOver", "")                                                                         \
    X(weightOver, "Var_def", "weightOver", "")                                                                         \
    X(infoConfirm, "Var_def", "infoConfirm", "")                                                                       \
    X(infoConfirm2, "Var_def", "infoConfirm2", "")                                                                     \
    X(errVal, "Var_def", "errVal", "")                                                                                 \
    X(delUserWarn1, "Var_def", "delUserWarn1", "")                                                                     \
    X(delUserWarn2, "Var_def", "delUserWarn2", "")                                                                     \
    X(noArchive, "Var_def", "noArchive", "")                                                                           \
    X(notInBuild, "Var_def", "notInBuild", "")                                                                         \
    X(comErr, "Var_def", "comErr", "")                                                                                 \
    X(failConn, "Var_def", "failConn", "")                                                                             \
    X(selData, "Var_def", "selData", "")                                                                               \
    X(selUser, "Var_def", "selUser", "")                                                                               \
    X(lblSelId, "Var_def", "lblSelId", "")                                                                             \
    X(dataAdded, "Var_def", "dataAdded", "")                                                                           \
    X(dataExist0, "Var_def", "dataExist0", "")                                                                         \
    X(dataExist1, "Var_def", "dataExist1", "")                                                                         \
    X(dataExist2, "Var_def", "dataExist2", "")                                                                         \
    X(noData, "Var_def", "noData", "")                                                                                 \
    X(fileErr, "Var_def", "fileErr", "")                                                                               \
    X(lblDelDev, "Form_Download", "lblDelDev", "")                                                                     \
    X(lblDelOk, "Form_Download", "lblDelOk", "")                                                                       \
    X(str_sec, "Var_def", "str_sec", "sec")                                                                            \
    X(str_all, "Var_def", "str_all", "All")                                                                            \
    X(str_hour, "Var_def", "str_hour", "h")                                                                            \
    X(str_min, "Var_def", "str_min", "min")                                                                            \
    X(scale_sel, "Var_def", "scale_sel", "")                                                                           \
    X(scale_snuSel, "Var_def", "scale_snuSel", "")                                                                     \
    X(chartScale, "Var_def", "chartScale", "")                                                                         \
    X(delRecWarn1, "Var_def", "delRecWarn1", "")                                                                       \
    X(delRecWarnS, "Var_def", "delRecWarnS", "")                                                                       \
    X(selRecWarn, "Var_def", "selRecWarn", "")                                                                         \
    X(selChartRec, "Var_def", "selChartRec", "")                                                                       \
    X(delChartRec, "Var_def", "delChartRec", "")                                                                       \
    X(noSeData, "Var_def", "noSeData", "")                                                                             \
    X(lblTotal, "Var_def", "lblTotal", "")                                                                             \
    X(ODIdesc, "Var_def", "ODIdesc", "ODI : ")                                                                         \
    X(ODIdesc2, "Var_def", "ODIdesc2", "")                                                                             \
    X(userInUsed, "Var_def", "userInUsed", "")                                                                         \
    X(userSelOk, "Var_def", "userSelOk", "")                                                                           \
    X(userRemove, "Var_def", "userRemove", "")                                                                         \
    X(DBGrid_BT0, "Form_BtInfo", "DBGrid_BT0", "")                                                                     \
    X(BTconnected, "Form_recAll", "BTconnected", "")                                                                   \
    X(BTdisconnect, "Form_recAll", "BTdisconnect", "")                                                                 \
    X(wStopConnect, "Form_recAll", "wStopConnect", "")                                                                 \
    X(addrLock, "Form_recAll", "addrLock", "")                                                                         \
    X(addrLocked, "Form_recAll", "addrLocked", "")                                                                     \
    X(addrUnlock, "Form_recAll", "addrUnlock", "")                                                                     \
    X(SBtn_Tavrosk, "Form_recAll", "SBtn_Tavrosk", "")                                                                 \
    X(SBtn_BTclose, "Form_recAll", "SBtn_BTclose", "")                                                                 \
    X(closeConfirm, "Var_def", "closeConfirm", "")                                                                     \
    X(btConnCloseAsk, "Form_BTConn", "closeAsk", "Close the connection window?")                                       \
    X(tempCreateFail, "Var_def", "tempCreateFail", "Create %1 fail!")                                                  \
    X(tempDeleteFail, "Var_def", "tempDeleteFail", "Delete %1 fail!")                                                  \
    X(recordLimit, "Var_def", "recordLimit", "The device reports %1 records; only the first 3000 can be read.")        \
    X(sleepFileMissing, "Var_def", "sleepFileMissing", "The file of recording %1 is missing; it was not saved.")       \
    X(respFail, "Var_def", "respFail",                                                                                 \
      "The respiration rates of recording %1 could not be computed; it is saved without them.")                        \
    X(writeFail, "Var_def", "writeFail",                                                                               \
      "The file cannot be written: the disk may be full or write-protected. What was stored before is unchanged.")     \
    X(dbFailed, "Var_def", "dbFailed", "The patient database reported an error.")                                      \
    X(dbReadOnly, "Var_def", "dbReadOnly",                                                                             \
      "The patient database is open for reading only: %1 Records can be viewed; nothing can be stored until this is "  \
      "put right.")                                                                                                    \
    X(diskFull, "Var_def", "diskFull", "The disk of the program folder is full.")                                      \
    X(dbWriteProtected, "Var_def", "dbWriteProtected", "The patient database or its folder is write-protected.")       \
    X(dbDamaged, "Var_def", "dbDamaged",                                                                               \
      "The patient database %1 is damaged. It is open for reading only: records can be viewed, nothing can be "        \
      "stored. To restore a backup, close the program, copy the backup of spo2Info.abs over this file and start the "  \
      "program again.")                                                                                                \
    X(dbDamagedRefused, "Var_def", "dbDamagedRefused",                                                                 \
      "The patient database %1 is damaged and cannot be opened. A backup can be restored: copy the backup of "         \
      "spo2Info.abs over this file and start the program again. The program will close.")                              \
    X(dbLostFolders, "Var_def", "dbLostFolders",                                                                       \
      "No patient database was found, but the data folder %1 holds the folders of %2 patients with their records. "    \
      "A new, empty database was made; the folders are kept and new patients get other numbers. To get the patients "  \
      "back, close the program, copy the backup of spo2Info.abs into this folder and start the program again.")        \
    X(dbLostOneFolder, "Var_def", "dbLostOneFolder",                                                                   \
      "No patient database was found, but the data folder %1 holds the folder of 1 patient with their records. A "     \
      "new, empty database was made; the folder is kept and new patients get other numbers. To get the patient back, " \
      "close the program, copy the backup of spo2Info.abs into this folder and start the program again.")              \
    X(fieldRefused, "Form_Patient", "fieldRefused", "%1: %2")                                                          \
    X(diskLowStart, "Var_def", "diskLowStart",                                                                         \
      "The disk of the program folder is nearly full (%1 MB free). Records may not be stored until space is made.")    \
    X(countsLater, "Var_def", "countsLater",                                                                           \
      "The records are stored. The record counts could not be updated; they are brought up to date at the next "       \
      "start.")

// The message texts of the current language (`LanguageTexts`) and the small
// text arrays that go with them.
struct LanguageTexts {
// Uses the first column and drops section, key and default, but must still accept all four because
// each row passes four. The first column therefore has to be a valid C++ name that occurs once in
// the struct: a second stOk, or a row called SexNames, does not compile. The key is free to
// differ, as with btConnCloseAsk, which is stored under closeAsk in Form_BTConn, and updNoteTitle,
// stored under Title. Changing a key instead of a member name compiles, but existing language
// files then no longer supply that text.
#define TL_DECLARE_TEXT(member, section, key, dflt) QString member;
    // Declares the members in table order, from mutexErr to countsLater; the semicolon comes from
    // the macro, so rows carry none. Nothing is initialised here, so stOk is empty in a new struct
    // and stays so when the language file is missing. Once a file without that key has been loaded
    // it holds "Ok". A loaded text can also differ from its row: the default min for str_min
    // arrives as " min", with a blank in front. The macro is undefined straight afterwards so that
    // its name does not reach the files that include this header.
    TL_LANGUAGE_TEXTS(TL_DECLARE_TEXT)
#undef TL_DECLARE_TEXT

    std::array<QString, 3> ModeNames;      // record modes 1..3, indexed by mode - 1
    // The number is used as the index without a shift, unlike ModeNames, where 1 is subtracted
    // first. With SexM=M and SexF=W in the file, index 2 gives W. Because slot 0 exists, a value
    // of 0 shows as blank and needs no case of its own. The index has to lie in 0..2: operator[]
    // of std::array does not check it, so a number read from a file or database must be tested
    // before it is used here. A further value needs a larger array as well as a text.
    std::array<QString, 3> SexNames;       // indexed by SexIdx; [0] is empty
    // Indexed by the state number itself, so three states take four slots and the last sits at
    // index 3. The digit in the language file's key is that same index: bodySta3=Wach lands in
    // slot 3. Other arrays here follow other rules. The key lblSE2 fills SentenceSE[1], one lower
    // than its digit, while Mode_All2 fills ModeNames[2], which stands for mode 3. Code that fills
    // or reads several of these arrays in one loop has to respect the difference, or the texts
    // move by one place.
    std::array<QString, 4> BodyStateNames; // 1 restful, 2 restless, 3 awake
    // Has the same four slots as BodyStateNames, so the two must keep equal length and order if
    // one state number is to pick from both. Unlike the names, the values are set by the struct
    // itself: they are present before a language file has been read, and assigning an empty
    // LanguageTexts restores them while it clears the names. They are plain int32_t numbers, the
    // type that ParaSettings also uses for spo2color and prcolor.
    std::array<int32_t, 4> BodyStateColors{0, 32768, 65535, 255};
    // Pieces of the event definition sentences (lblSE1..3, lblPE1..3, lblSAS1..3).
    std::array<QString, 3> SentenceSE, SentencePE, SentenceSAS;
    // Two-part captions of the report lines about SpO2 at or below the level.
    std::array<QString, 2> Spo2Level88, Spo2Level8e, Spo2Level8t;
    // Starts as cm, so a unit is available even when no language file could be read, whereas the
    // messages start empty. The choice comes from paraunit in the [parameter] section of the
    // language file: with paraunit=1, InitLanguage leaves "in" here. This is only a caption and
    // converts no number. Code that shows a length has to pick its conversion by the same setting,
    // which ReadParaSettings also stores as ParaSettings::paraunit; otherwise a value in
    // centimetres could appear with the inch caption.
    QString LengthUnitText = QStringLiteral("cm");
    // Depends on the same paraunit key as LengthUnitText, so the pair is either cm with kg or in
    // with lb; one flag cannot express a mixed pair. Assigning a fresh LanguageTexts, as the tests
    // do between two loads, puts both back to metric. With paraunit=1 they are therefore wrong
    // until InitLanguage has run again, and the texts should not be reset without a load after it.
    QString WeightUnitText = QStringLiteral("kg");
};

} // namespace tl::core
