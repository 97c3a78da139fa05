#pragma once

#include "tl/apppaths.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace tl::platform {
class SerialPortCatalogue;
}

namespace tl::core {

class TDM;

// A port name whose text after "COM" is not a whole number.
class PortNameError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The port number of a port name ("COM7" -> 7): the characters from the
// fourth on. Throws PortNameError.
int portNumber(const QString &portName);

// The present ports' names ("COM<n>") sorted as text without regard to case
// (COM10 before COM2). The catalogue gives each device its lasting number.
void ListSerialPorts(platform::SerialPortCatalogue &catalogue, QStringList &portNames);
// The present ports' names and pairs ("<device path> (COM<n>)"), index by
// index, in the catalogue's order.
void ListSerialPortsWithNames(platform::SerialPortCatalogue &catalogue, QStringList &portNames, QStringList &pairs);

// Sorts by port number, stably (equal numbers keep their order), at most 256
// ports. sortedNames and sortedPairs are replaced; numbers receives the
// sorted numbers. Returns the count sorted. Throws PortNameError.
int SortComPorts(const QStringList &portNames, QStringList &sortedNames, const QStringList &pairs,
                 QStringList &sortedPairs, std::array<int32_t, 256> &numbers);

// Rewrites Com_tmp from the port names (ItemNo 1.., ComNo), returns in
// sortedNames "COM<n>" in ascending number order and, with
// addToConnectionTable, adds the numbers ConnInfo_tmp lacks and renumbers its
// ItemNo in ComNo order. One transaction. Returns the number of names given.
// Throws PortNameError (nothing written) or db::DbError.
int FillComTables(TDM &dm, const QStringList &portNames, QStringList &sortedNames, bool addToConnectionTable);

// The receiving port named by "<AppDir>/dev.ini" [System] COM; negative when
// DEVICE begins with "TZ-87E"; 0 without the file.
int ReadDevIniCom(const AppPaths &paths);

// The reservation bitmap of the port numbers: bit n-1 for COM<n>, n = 1..256.
std::array<uint8_t, 32> comNameArbiterBitmap(const QList<int> &portNumbers);
// Makes exactly the present ports keep their numbers: numbers of absent
// ports are released in the catalogue (our form of the system's number
// reservations), except published ports' numbers, which stay reserved for
// their device addresses. Returns the bitmap of the present ports and the
// published ports' numbers.
std::array<uint8_t, 32> ResetComNameArbiter(platform::SerialPortCatalogue &catalogue);

} // namespace tl::core
