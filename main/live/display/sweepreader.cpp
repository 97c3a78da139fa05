/*
 * Reads a span text by finding the unit first, then parsing the number before it.
 */
#include "live/display/sweepreader.h"

namespace tl::live {

std::optional<TrendSpan> trendSpanOf(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int unit = 0;
    qsizetype at = t.indexOf(QLatin1String("min"));
    if (at >= 0) {
        unit = 1;
    } else {
        at = t.indexOf(QLatin1Char('h'));
        if (at < 0)
            return std::nullopt;
        unit = 60;
    }
    bool ok = false;
    // "2h" leaves "2" and gives 2 * 60 = 120; "h" alone leaves nothing and fails.
    const int n = t.left(at).trimmed().toInt(&ok);
    if (!ok || n <= 0)
        return std::nullopt;
    return TrendSpan{n * unit};
}

} // namespace tl::live
