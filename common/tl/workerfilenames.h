#pragma once

// The names of the message files the main program and the Bluetooth worker
// programs exchange, one spelling each. File, section and key names are
// matched without regard to case: our programs create the files with these
// spellings, and BtMessageFiles finds a file another writer spelled
// differently ("BTaddrSel.ini" is the file "BTAddrSel.ini" below).

#include <QLatin1StringView>

namespace tl::workerfiles {

// ---- files -----------------------------------------------------------------
inline constexpr QLatin1StringView kBtd("BTD.ini");          // accepted names, worker identity
inline constexpr QLatin1StringView kBtdOxi("BTD_Oxi.ini");   // shipped default name list
inline constexpr QLatin1StringView kBtdQuit("BTD_quit.ini"); // quit request to a worker
inline constexpr QLatin1StringView kDev("dev.ini");          // the device chosen / opened
inline constexpr QLatin1StringView kAddrErr("BTaddrErr.ini");
inline constexpr QLatin1StringView kAddr("BTaddr.ini");
inline constexpr QLatin1StringView kScanDev("BTScanDev.ini");
inline constexpr QLatin1StringView kBdeDev("BTbdeDev.ini");
inline constexpr QLatin1StringView kDevBde("devBDE.ini");
inline constexpr QLatin1StringView kDevOpen("devOpen.ini"); // bed connection record
inline constexpr QLatin1StringView kOpenDev("BTOpenDev.ini");
inline constexpr QLatin1StringView kAddrSel("BTAddrSel.ini");
inline constexpr QLatin1StringView kCloseDev("BTCloseDev.ini");
inline constexpr QLatin1StringView kStop("BTStop.ini");
inline constexpr QLatin1StringView kAddrLock("BTaddrLock.ini"); // bed locks, main program only
// A worker's own folder "temp" (its logs and traces) and, in it, the
// addresses it paired, one a line: a worker killed before its exit leaves
// them to the next worker in that folder, which unpairs them at its exit.
inline constexpr QLatin1StringView kWorkerTemp("temp");
inline constexpr QLatin1StringView kPairedByUs("paired_by_us.txt");

// ---- sections ----------------------------------------------------------------
inline constexpr QLatin1StringView kSecBdt("BDT");
inline constexpr QLatin1StringView kSecAppW("AppW");
inline constexpr QLatin1StringView kSecSystem("System");
inline constexpr QLatin1StringView kSecScan("Scan");
inline constexpr QLatin1StringView kSecBde("BDE");

// ---- keys --------------------------------------------------------------------
inline constexpr QLatin1StringView kKeyDevName("DevName");
inline constexpr QLatin1StringView kKeyPrpass("Prpass");
inline constexpr QLatin1StringView kKeySpp("SPP");
inline constexpr QLatin1StringView kKeyAppName("AppName");
inline constexpr QLatin1StringView kKeyAppNum("AppNum");
inline constexpr QLatin1StringView kKeyCloseFlag("close_flag");
inline constexpr QLatin1StringView kKeyDevice("DEVICE");
inline constexpr QLatin1StringView kKeyCom("COM");
// The merges of the connection and live windows rewrite COM under this
// spelling; it is the same key.
inline constexpr QLatin1StringView kKeyComMerged("Com");
inline constexpr QLatin1StringView kKeyAddress("ADDRESS");
inline constexpr QLatin1StringView kKeyAddrErr("ADDR_ERR"); // + 0..100
inline constexpr QLatin1StringView kKeyLinkState("LinkState");
inline constexpr QLatin1StringView kKeyScanCnt("scan_cnt");
inline constexpr QLatin1StringView kKeyBdeCnt("BDE_cnt");
inline constexpr QLatin1StringView kKeyAddressN("Address"); // + index, scan lists
inline constexpr QLatin1StringView kKeySppFlag("Spp_flag");
inline constexpr QLatin1StringView kKeySelPort("selPort");
inline constexpr QLatin1StringView kKeyClose("Close"); // + 1..7
inline constexpr QLatin1StringView kKeyEndFlag("EndFlag");

// ---- values ------------------------------------------------------------------
inline constexpr int kBedCount = 7;
inline constexpr int kMaxAddrErr = 100; // ADDR_ERR0 .. ADDR_ERR100
inline constexpr QLatin1StringView kClearedAddress("--");
inline constexpr QLatin1StringView kWorkerTitle("Wireless Device");
// The bed worker's program copy in its folder.
inline constexpr QLatin1StringView kBedWorkerProgram("Quorvane");

} // namespace tl::workerfiles
