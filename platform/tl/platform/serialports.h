#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace tl::platform {

// The suite stores serial ports by number (COM<n> in tables and INI files).
// Here a port is a device path; the catalogue gives each path a number that
// stays the same across runs and programs, as Windows keeps a device's
// COM number.

enum class SerialPortKind { Plain, Usb, Bluetooth };

// A port as enumeration finds it.
struct SerialDevice {
    QString devicePath;  // "/dev/ttyUSB0"
    QString description; // the adapter's own name, may be empty
    bool usb = false;    // known to sit on USB (a USB vendor id)
    // The kind, when the source knows it (a pseudo-terminal published as a
    // Bluetooth port); otherwise it follows from the name and `usb`.
    std::optional<SerialPortKind> kind;
};

// The explicit kind, else: "rfcomm*" Bluetooth, USB by vendor id or a
// "ttyUSB*"/"ttyACM*" name, anything else plain.
SerialPortKind serialPortKind(const SerialDevice &device);
// The tag the port lists carry for a kind: "\USB", "\BTH" or empty.
QString serialPortKindTag(SerialPortKind kind);

class ISerialPortSource
{
public:
    virtual ~ISerialPortSource() = default;
    virtual QList<SerialDevice> devices() const = 0;
};

// The system's ports (QSerialPortInfo) and the Bluetooth serial ports
// (/dev/rfcomm*) it may not list.
class SystemSerialPortSource final : public ISerialPortSource
{
public:
    QList<SerialDevice> devices() const override;
};

// A present port with its number.
struct SerialPortEntry {
    int number = 0;
    QString devicePath;
    SerialPortKind kind = SerialPortKind::Plain;
    QString description;

    // "COM" + number: the port name the port lists hold.
    QString portName() const { return QStringLiteral("COM") + QString::number(number); }
    // The path a port pair shows: the kind tag, then the device path
    // ("\USB/dev/ttyUSB0", "\BTH/dev/rfcomm0", "/dev/ttyS0"), so lists can
    // tell USB and Bluetooth ports by "\USB" and "\BTH".
    QString announcedPath() const { return serialPortKindTag(kind) + devicePath; }
    // The port pair: announced path + " (" + port name + ")".
    QString pair() const { return announcedPath() + QStringLiteral(" (") + portName() + QChar(')'); }
};

class SerialPortCatalogue
{
public:
    static constexpr int kMaxNumber = 256;

    // storeFile keeps the numbers ("<number> <device path>" lines); the
    // programs of one installation share it.
    SerialPortCatalogue(QString storeFile, const ISerialPortSource &source);

    // The ports present now, in the source's order, each with its number. A
    // path seen for the first time gets the lowest free number (/dev/ttyS<k>
    // prefers k + 1) and keeps it; with all numbers taken, the numbers of
    // absent ports are freed first; a port that still finds none is left out.
    QList<SerialPortEntry> presentPorts();
    // The device path of a number given before (here or by another program
    // sharing the file); empty when unknown.
    QString devicePath(int number);
    // The number of a device path; 0 when it has none.
    int number(const QString &devicePath);
    // Frees the numbers of ports not present now, except those of published
    // ports (isPublishedPortPath): a device address keeps its number while
    // its publisher is away.
    void releaseAbsent();
    // The numbers the store holds for published ports, present or not.
    QList<int> publishedNumbers();

    const QString &storeFile() const { return m_storeFile; }

private:
    void load();
    bool save() const;
    int find(const QString &devicePath) const;
    // Forgets the numbers of devices that are not present (published ports
    // only with dropPublished); true when any.
    bool dropAbsent(const QSet<QString> &present, bool dropPublished);

    QString m_storeFile;
    const ISerialPortSource &m_source;
    QMap<int, QString> m_paths; // number -> device path
};

} // namespace tl::platform
