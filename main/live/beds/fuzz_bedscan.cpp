// What a bed reads while identifying: the adapter's scan reports and the
// device's identity answers, from any bytes. Nothing may crash, and every
// address the bed could send to the adapter must be sendable.

#include "live/beds/bedparse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tl::live;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QStringList names = {QStringLiteral("TZ-93E"), QStringLiteral("SpO2_WQT"), QStringLiteral("RM-44"),
                                      QString()};
    for (const ScanCandidate &c : bedScanCandidates(bytes, names)) {
        if (!isSendableAddress(c.address) || c.address.size() < 6)
            std::abort();
        if (withoutControlBytes(c.name) != c.name)
            std::abort();
    }
    looksLikeScanText(bytes);
    scanTextHasAddress(bytes, names, QStringLiteral("C0:00:00:00:00:01"));
    scanTextHasAddress(bytes, {}, QStringLiteral("C0:00:00:00:00:01"));
    if (const auto answer = findIdentityAnswer(bytes)) {
        if (withoutControlBytes(answer->text) != answer->text)
            std::abort();
        acceptModel(QStringLiteral("C0:00:00:00:00:01"), QString(), names, answer->text);
        acceptModel(QString(), QString(), names, answer->text);
    }
    return 0;
}
