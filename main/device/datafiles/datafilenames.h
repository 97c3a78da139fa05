#pragma once

// The names of the data files the devices leave on their USB volume, in the
// order they are looked for. Kept apart from the readers so that the
// settings and texts can name them without the readers.

#include <QString>

namespace tl::datafiles {

inline const QString kOximeterDatName = QStringLiteral("OXIMETER.DAT");
inline const QString kRm44DatName = QStringLiteral("RM-44.DAT");
inline const QString kKv71DatName = QStringLiteral("KV-71.DAT");

} // namespace tl::datafiles
