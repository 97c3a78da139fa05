// The sleep export of a 24-hour night: the respiration and snore files hold
// 2.16 million rows each. Throughput is the bytes written per second. Beside
// it, the floor: the same bytes written through the same stored-file path
// with nothing to format (the disk and its syncs under the same load).
#include "review/sleepexport/sleepexport.h"
#include "tl/storedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tl;
using namespace tl::sleepexport;

namespace {

const charts::SleepViewSeries &night()
{
    static const charts::SleepViewSeries s = [] {
        charts::SleepViewSeries n;
        const MsTime t0 = toMs(encodeDateTime(2017, 1, 1, 12, 0, 0));
        const int points = 24 * 3600 * 25;
        n.ss_respA.reserve(points);
        n.ss_snoreA.reserve(points);
        for (int i = 0; i < points; ++i) {
            n.ss_respA.addPoint(t0 + MsTime(i) * 40, 2048 + (i * 37 % 400) - 200);
            n.ss_snoreA.addPoint(t0 + MsTime(i) * 40, i * 13 % 900);
        }
        return n;
    }();
    return s;
}

void BM_ExportRespAndSnore24h(benchmark::State &state)
{
    const charts::SleepViewSeries &s = night();
    QTemporaryDir dir;
    SleepExportTexts texts;
    texts.caseIdTitle = QStringLiteral("Patient ID");
    texts.nameTitle = QStringLiteral("Name");
    texts.timeTitle = QStringLiteral("Time");
    const SleepExportPatient patient{QStringLiteral("A1"), QStringLiteral("Night")};
    qint64 bytes = 0;
    for (auto _ : state) {
        for (SleepFile f : {SleepFile::Resp, SleepFile::Snore}) {
            const QString path = QDir(dir.path()).filePath(QStringLiteral("n%1.csv").arg(int(f)));
            if (!writeSleepFile(path, f, s, patient, texts, nullptr))
                state.SkipWithError("write failed");
            bytes += QFileInfo(path).size();
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ExportRespAndSnore24h)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The two exported files' bytes copied through tl::StoredFile in 1 MiB
// pieces: what writing alone costs.
void BM_StoreSameBytes(benchmark::State &state)
{
    QTemporaryDir dir;
    SleepExportTexts texts;
    const SleepExportPatient patient{QStringLiteral("A1"), QStringLiteral("Night")};
    QList<QByteArray> contents;
    for (SleepFile f : {SleepFile::Resp, SleepFile::Snore}) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("src%1.csv").arg(int(f)));
        writeSleepFile(path, f, night(), patient, texts, nullptr);
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        contents << in.readAll();
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int k = 0; k < contents.size(); ++k) {
            StoredFile out(QDir(dir.path()).filePath(QStringLiteral("n%1.csv").arg(k)));
            bool ok = out.open(QIODevice::WriteOnly);
            const QByteArray &c = contents[k];
            for (qsizetype at = 0; ok && at < c.size(); at += 1 << 20)
                ok = out.write(c.constData() + at, qMin<qsizetype>(1 << 20, c.size() - at)) >= 0;
            if (!ok || !out.commit())
                state.SkipWithError("write failed");
            bytes += c.size();
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StoreSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
