// The CSV and ASC record import: the input read in both layouts. A text that
// is taken must give a record within its arrays and a speed of 1..255 s.
#include "review/recordio/recordio.h"

#include <cstdint>
#include <cstdlib>

using tl::recordio::TextLayout;
using tl::records::TSpO2RecordFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    static TSpO2RecordFile record;
    for (TextLayout layout : {TextLayout::Csv, TextLayout::Asc}) {
        record = TSpO2RecordFile{};
        if (tl::recordio::parseRecordText(text, layout, record)) {
            if (record.Datacnt < 2 || record.Datacnt > TSpO2RecordFile::kMaxSamples || record.speed < 1
                || record.mode != 1 || record.End_time < record.JH_time)
                std::abort();
        }
    }
    return 0;
}
