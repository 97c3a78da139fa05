#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

namespace tl::platform {

// The device-access step gives the user at the seat access to the USB-serial
// cable and the HID bridge chips through udev rules (the kernel has the
// drivers). The rules file is the sign that the step was done.
inline const QString kDeviceAccessRulesFile = QStringLiteral("/etc/udev/rules.d/70-tessaloom.rules");
// The rules file the step installs, beside its program (the medium, lan/).
inline const QString kDeviceAccessRulesName = QStringLiteral("70-tessaloom.rules");
// The SHA-256 of the rules the program ships, byte for byte. The step's
// program carries the same digest: root installs nothing else, because the
// file lies in a folder the user owns and any of the user's processes could
// have planted other rules there.
inline constexpr char kDeviceAccessRulesSha256[] = "3be87166487cc77143a1d89196e85c4d423187dfe6917fc00669fb05e8ff31c4";
// Exit status of the step when it refused the rules it found.
inline constexpr int kDeviceAccessRulesRefused = 3;

// Whether the file holds exactly the shipped rules (a missing or unreadable
// file does not).
inline bool isShippedDeviceAccessRules(const QString &rulesPath)
{
    QFile file(rulesPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return false;
    return QCryptographicHash::hash(file.read(64 * 1024 + 1), QCryptographicHash::Sha256).toHex()
           == QByteArray(kDeviceAccessRulesSha256);
}

} // namespace tl::platform
