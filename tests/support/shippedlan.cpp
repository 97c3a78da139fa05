/*
 * Returns the shipped language folder's path, compiled in from a macro.
 */
#include "shippedlan.h"

namespace tl::testing {

QString shippedLanDir() { return QStringLiteral(TL_SHIPPED_LAN_DIR); }

} // namespace tl::testing
