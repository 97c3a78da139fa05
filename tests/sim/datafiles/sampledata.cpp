// Writes sample device data files into a folder, for trying the download
// window's manual file pick without a device:
//   tl_sample_datafiles <folder>
// gives <folder>/Oximeter/OXIMETER.DAT, <folder>/RM-44/RM-44.DAT and
// <folder>/KV-71/KV-71.DAT.
#include "datafilegen.h"
#include "kv71generator.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return false;
    }
    QFile file(folder + "/" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    std::printf("%s\n", qPrintable(QDir::cleanPath(file.fileName())));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Eight night recordings of about 2 h 50 min at 1..4 s per sample.
    const auto oximeter = tl::sim::makeOximeterDat(tl::sim::sampleOximeterRecords(8, 2560, 2026));
    // Four devices: continuous records, temperatures and spot checks.
    const auto rm44 = tl::sim::makeRm44Dat(tl::sim::sampleRm44Content(6, 3600, 12, 10, 4, 44));
    // A sleep screener: a compressed pulse-wave night of two hours and an
    // uncompressed respiration-and-snore hour the next evening.
    namespace kv = tl::sim::kv71;
    kv::GeneratorOptions pulse;
    pulse.seconds = 7200;
    kv::GeneratorOptions snore;
    snore.seed = 2;
    snore.seconds = 3600;
    snore.snore = true;
    snore.day = 10;
    const auto kv71 = kv::buildKv71Dat({kv::storedRecording(kv::generateRecord(pulse), kv::Stage::Compressed),
                                        kv::storedRecording(kv::generateRecord(snore), kv::Stage::Raw)});
    const QByteArray kv71Bytes(reinterpret_cast<const char *>(kv71.data()), qsizetype(kv71.size()));
    const bool ok = writeFile(folder + "/Oximeter", tl::datafiles::kOximeterDatName, oximeter.bytes)
                    && writeFile(folder + "/RM-44", tl::datafiles::kRm44DatName, rm44.bytes)
                    && writeFile(folder + "/KV-71", tl::datafiles::kKv71DatName, kv71Bytes);
    return ok ? 0 : 1;
}
