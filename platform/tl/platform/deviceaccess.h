#pragma once

#include <QString>

namespace tl::platform {

// The device-access step gives the user at the seat access to the USB-serial
// cable and the HID bridge chips through udev rules (the kernel has the
// drivers). The rules file is the sign that the step was done.
inline const QString kDeviceAccessRulesFile = QStringLiteral("/etc/udev/rules.d/70-tessaloom.rules");

} // namespace tl::platform
