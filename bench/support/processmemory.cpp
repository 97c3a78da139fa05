/*
 * Reads this process's memory figures from /proc/self and resets the peak there.
 */
#include "processmemory.h"

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace tl::bench {

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The colon stops a match with a longer field name; "VmRSS:  1234 kB" gives 1234.
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

void resetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace tl::bench
