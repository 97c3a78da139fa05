// The sleep backup splitter: the input is read as the .snu file and as the
// .ppg file of one backup and split into a scratch folder, emptied before
// every run.
#include "review/backup/snorebackup.h"
#include "tempfolder.h"

#include <tl/dateformat.h>

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tl::testsupport::TempFolder folder("tl_fuzz_snorebackup");
    const std::filesystem::path out = folder / "snu";
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    std::filesystem::create_directories(out);
    const QString snu = QString::fromStdString(folder.write("b.snu", data, size).string());
    const QString ppg = QString::fromStdString(folder.write("b.ppg", data, size).string());

    std::vector<tl::review::backup::SplitRecording> recordings;
    tl::review::backup::splitSnoreBackup({snu, ppg}, QString::fromStdString(out.string()), QStringLiteral("Snore"),
                                         recordings);
    for (const auto &r : recordings) {
        (void)tl::formatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), r.start);
        (void)tl::formatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), r.end);
    }
    return 0;
}
