#pragma once

// What a bed reads from the bytes its port delivers while it identifies a
// device: the device's identity answers (DeviceFrame, see deviceframe.h)
// and the serial Bluetooth adapter's scan reports (see sppadapter.h).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <deviceframe.h>

#include <functional>
#include <optional>

namespace tl::live {

// An address goes into "SPP:connect " only when it is 1..17 printable ASCII
// characters without blanks.
bool isSendableAddress(const QString &address);
// Control bytes (below 0x20 and 0x7F) removed.
QString withoutControlBytes(const QString &text);
// Raw 8-bit characters, one per byte.
QString latin1Text(const QByteArray &bytes);

// One device of a scan report the bed may connect to.
struct ScanCandidate {
    QString name;    // the full reported name (may carry ":<serial>")
    QString address; // sendable, longer than 5 characters
    bool operator==(const ScanCandidate &) const = default;
};

// The bed's reading of a scan text: for each accepted name in order, every
// " public name =" + name in text order whose report is complete (ended by
// CR LF NUL), whose "SPP: dev addr " starts 31 characters before the match,
// and whose full name equals the entry after trimming or holds entry + ":".
// An empty entry accepts nothing. Addresses that are not sendable or not
// longer than 5 characters are skipped; names lose their control bytes.
QList<ScanCandidate> bedScanCandidates(const QByteArray &text, const QStringList &acceptedNames);

// Whether `wanted` (compared case-insensitively) is among the accepted
// devices of the text; with no accepted names every name is accepted. At
// most 51 distinct devices are looked at.
bool scanTextHasAddress(const QByteArray &text, const QStringList &acceptedNames, const QString &wanted);

// The hand-over test of identifying: the text holds "SPP: dev addr " and
// " public name =" at a position greater than 31 (counted from 1), and the
// report line of that marker is complete (CR LF NUL after it). Any such
// marker counts, so a report's tail at the start does not hide the rest.
bool looksLikeScanText(const QByteArray &text);

// The first identity answer in the buffer, as identifying reads it.
struct BedIdentityAnswer {
    enum class Kind {
        ModelInfo,      // 0F 03
        DeviceInfo,     // F0 01
        FamilyStatus,   // 51 02 (a device of the second family)
        DeviceName,     // FF 01
        FamilyVersions, // 51 01
    };
    Kind kind = Kind::ModelInfo;
    QString softwareVersion;
    QString hardwareVersion;
    QString text; // model or product text, or the device name
    bool probeOff = false;
};
// Positions are looked at while 7 bytes remain; the first whole frame with
// a good CRC of a known kind and length ends the search. Answers too short
// for their fields are passed over.
std::optional<BedIdentityAnswer> findIdentityAnswer(const QByteArray &buffer);

// The acceptance test of a model or product text.
struct Acceptance {
    bool adapter = false; // BT_40: the link runs through the adapter
    QString btName;       // the name, filled from the accepted names when it was empty on a classic link
    bool accepted = false;
};
Acceptance acceptModel(const QString &address, const QString &btName, const QStringList &acceptedNames,
                       const QString &modelText);

// The streaming scan: positions are looked at while 5 bytes remain; a whole
// frame with a good CRC goes to `handle`, and when it takes it (true) the
// scan goes on after the frame, otherwise one byte on. Returns the end of
// the last frame taken, or -1 when none was (the caller removes the bytes
// before it).
qsizetype scanStreamFrames(const QByteArray &buffer, const std::function<bool(const frames::DeviceFrame &)> &handle);

} // namespace tl::live
