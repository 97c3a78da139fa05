// The updater's heavy work: a 200 MB package from a server on 127.0.0.1,
// written to disk and hashed while it streams (never held whole in memory),
// with the event loop's longest gap meanwhile; the extraction of a package;
// installing 500 files with backup and rename.
#include "benchprocess.h"
#include "sha256.h"
#include "stagedinstall.h"
#include "tarreader.h"
#include "transfer.h"

#include "threadedserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <QCryptographicHash>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>

namespace {

QCoreApplication &app() { return tl::bench::coreApplication("tl_updater_bench"); }

void BM_PackageTransfer(benchmark::State &state)
{
    app();
    const qint64 size = state.range(0) << 20;
    tl::bench::ThreadedServer server([size](tl::testing::HttpTestServer &http) {
        tl::testing::HttpTestServer::Route route;
        route.generatedSize = size;
        route.generate = [](qint64 offset, QByteArray &chunk) {
            // One value fills the whole chunk, taken from its offset: 1,048,576 / 4096 = 256, and
            // 256 % 251 = 5.
            std::memset(chunk.data(), int(offset / 4096 % 251), size_t(chunk.size()));
        };
        http.setRoute("/Qorv_files.tar.gz", route);
    });
    const QByteArray base = server.baseUrl();
    QTemporaryDir dir;
    tl::updater::NetworkTransfers transfers;
    qint64 worstGap = 0;
    qint64 worstAt = 0;
    qint64 total = 0;
    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        qint64 progressCalls = 0;
        QElapsedTimer gap;
        gap.start();
        QTimer tick;
        QElapsedTimer sinceStart;
        sinceStart.start();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 g = gap.restart();
            // A new worst gap also notes its moment, in ms since this iteration's start; a later
            // equal gap does not replace it.
            if (g > worstGap) {
                worstGap = g;
                worstAt = sinceStart.elapsed();
            }
        });
        tick.start(10);
        // The callbacks write to this iteration's locals by reference, which the loop below keeps
        // in scope until done is set. The name is appended without a slash, so base must end in
        // one.
        auto transfer = transfers.fetch(
            QUrl(QString::fromLatin1(base + "Qorv_files.tar.gz")), dir.path() + QStringLiteral("/p"), size, size,
            [&](qint64, qint64) { ++progressCalls; },
            [&](const tl::updater::TransferResult &r) {
                // Checks that a digest of SHA-256's 32 bytes arrived, not its value.
                ok = r.ok && r.sha256.size() == 32;
                done = true;
            });
        // Only the result callback ends this loop; it sets done whether or not r.ok is true.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        tick.stop();
        total = sinceStart.elapsed();
        if (!ok)
            state.SkipWithError("transfer failed");
        state.counters["progress_reports"] = double(progressCalls);
    }
    state.SetBytesProcessed(state.iterations() * size);
    // The longest the event loop went without serving a 10 ms timer, less
    // the 10 ms.
    state.counters["loop_lag_ms"] = double(qMax<qint64>(0, worstGap - 10));
    state.counters["lag_before_end_ms"] = double(total - worstAt);
}
BENCHMARK(BM_PackageTransfer)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// SHA-256 as the transfer feeds it: 100 MB in 512 KB pieces.
void BM_StreamingSha256(benchmark::State &state)
{
    const QByteArray piece(512 * 1024, 'h');
    for (auto _ : state) {
        tl::updater::Sha256 hash;
        for (int i = 0; i < 200; ++i)
            hash.addData(piece);
        // Using the result keeps the compiler from dropping the hashing as dead work.
        benchmark::DoNotOptimize(hash.result());
    }
    // The 200 repeats the piece count of the loop above; the two must change together.
    state.SetBytesProcessed(state.iterations() * 200 * piece.size());
}
BENCHMARK(BM_StreamingSha256)->Unit(benchmark::kMillisecond);

// A tar.gz of `files` files of `fileSize` bytes, written once.
QString makePackage(const QString &folder, int files, int fileSize)
{
    const QString path = folder + QStringLiteral("/package.tar.gz");
    gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb1");
    QByteArray data(fileSize, 'p');
    for (int i = 0; i < files; ++i) {
        // Zeroed for each file, so the name and the number fields end in NUL and fields not set
        // here stay empty. The name must stay under 100 bytes, where the mode field begins.
        char h[512] = {};
        const QByteArray name = "lib/file" + QByteArray::number(i) + ".so";
        std::memcpy(h, name.constData(), size_t(name.size()));
        std::memcpy(h + 100, "0000644", 7);
        // Tar stores the size as octal text: 204,800 bytes become 00000620000, 11 digits before
        // the NUL already there.
        const QByteArray sizeText = QByteArray::number(fileSize, 8).rightJustified(11, '0');
        std::memcpy(h + 124, sizeText.constData(), 11);
        h[156] = '0';
        // Split in two, because \0 followed directly by 00 in one literal would be read as a
        // single octal escape.
        std::memcpy(h + 257,
                    "ustar\0"
                    "00",
                    8);
        // Tar's checksum counts its own field as 8 spaces, so they go in before the sum and the
        // digits replace them after it. Every other header field must be set before the sum is
        // taken.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (char c : h)
            sum += static_cast<unsigned char>(c);
        const QByteArray chk = QByteArray::number(sum, 8).rightJustified(6, '0');
        std::memcpy(h + 148, chk.constData(), 6);
        h[154] = '\0';
        gzwrite(gz, h, 512);
        gzwrite(gz, data.constData(), unsigned(fileSize));
        // Contents fill whole 512-byte blocks: 1000 bytes need (512 - 488) % 512 = 24 more. The
        // outer % 512 gives 0 instead of 512 for an exact fit such as 204,800.
        const int pad = (512 - fileSize % 512) % 512;
        gzwrite(gz, QByteArray(pad, '\0').constData(), unsigned(pad));
    }
    // Two zero blocks mark the end of a tar archive.
    gzwrite(gz, QByteArray(1024, '\0').constData(), 1024);
    gzclose(gz);
    return path;
}

void BM_ExtractPackage(benchmark::State &state)
{
    QTemporaryDir dir;
    const int files = int(state.range(0));
    const int fileSize = 200 * 1024;
    const QString package = makePackage(dir.path(), files, fileSize);
    for (auto _ : state) {
        // The benchmark does not empty the out folder between iterations, so the second and third
        // start with whatever the one before left there.
        const tl::updater::ExtractResult r = tl::updater::extractTarGz(package, dir.path() + QStringLiteral("/out"));
        if (r.error != tl::updater::TarError::None)
            state.SkipWithError("extraction failed");
    }
    state.SetBytesProcessed(state.iterations() * qint64(files) * fileSize);
}
BENCHMARK(BM_ExtractPackage)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Install500Files(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString staged = dir.path() + QStringLiteral("/staged");
    const QString appDir = dir.path() + QStringLiteral("/app");
    QList<tl::updater::InstallItem> items;
    const QByteArray data(16 * 1024, 'n');
    for (int i = 0; i < 500; ++i) {
        const QString rel = QStringLiteral("lib/sub%1/file%2.so").arg(i % 10).arg(i);
        // Each file is also put in the program folder, so the first install already meets existing
        // files.
        for (const QString &root : {staged, appDir}) {
            QDir().mkpath(root + QStringLiteral("/lib/sub%1").arg(i % 10));
            QFile f(root + QLatin1Char('/') + rel);
            f.open(QIODevice::WriteOnly);
            f.write(data);
        }
        items.append({staged + QLatin1Char('/') + rel, rel});
    }
    for (auto _ : state) {
        // Each install starts without the previous backup. The removal lies inside the timed loop,
        // so its time counts too.
        QDir(dir.path() + QStringLiteral("/backup")).removeRecursively();
        if (!tl::updater::installStaged(
                 {appDir, dir.path() + QStringLiteral("/backup"), dir.path() + QStringLiteral("/journal"),
                  dir.path() + QStringLiteral("/package"), dir.path() + QStringLiteral("/unpacked")},
                 items)
                 .ok)
            state.SkipWithError("install failed");
    }
}
BENCHMARK(BM_Install500Files)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
