/*
 * Turns a data file, or a list of sleep recordings, into the text rows the window shows. Both
 * entry points clear the previous result, fill m_contents, build m_rows from it and write a trace
 * where one is due; device identifiers go to the database for multi-device sources. m_contents is
 * kept after listing because the later save selection is made from it together with the window's
 * ticks.
 */
#include "device/downloadmodes/filemode.h"

#include "device/datafiles/datafileslots.h"
#include "device/datafiles/datafiletrace.h"
#include "device/download/recordlist.h"
#include "device/kv71import/kv71import.h"

#include <QDateTime>
#include <QFileInfo>

namespace tl::downloadmodes {

using downloadlists::kContinuous;
using downloadlists::kSpo2Spot;
using downloadlists::kTemperature;
using downloadlists::kTypeCount;

namespace {

// A mode outside 1 to 3 takes the nearest name, which keeps the index within the array: 0 gives
// the first name and 7 the third.
QString modeName(const download::DownloadTexts &texts, int mode) { return texts.ModeNames[qBound(1, mode, 3) - 1]; }

} // namespace

bool ListingRows::empty() const
{
    // Only the entry lists count. An RM-44.DAT listing has its three type rows even when the file
    // holds no entries, so types would not tell.
    return std::all_of(entries.cbegin(), entries.cend(), [](const QList<QStringList> &e) { return e.isEmpty(); });
}

void FileModeController::clear()
{
    m_contents = {};
    m_rows = {};
}

FileModeController::ReadResult FileModeController::read(const QString &root, const QString &datName,
                                                        const FileModeTexts &texts, db::Database &db,
                                                        const QString &appDir)
{
    // Clearing comes before the loading, so that a failed read leaves empty lists and not the rows
    // of the file read before.
    clear();
    // The two are joined without a separator, so `root` has to end with one.
    const QString path = root + datName;
    const bool rm44 = datName == datafiles::kRm44DatName;
    ReadResult result;
    QByteArray bytes;
    result.loaded = datafiles::loadDataFile(path, bytes, datafiles::dataFileSpan(datName));
    if (!result.loaded) {
        if (rm44)
            datafiles::writeRotatingTrace(appDir, QStringLiteral("R"), {path + QStringLiteral(" : cannot be read")});
        result.messages << texts.fileErr + QStringLiteral("  -> ") + path;
        return result;
    }
    datafiles::DataFileContents contents;
    if (!datafiles::readDataFile(datName, bytes, contents))
        return result;
    // The trace is taken before the move below, after which `contents` can no longer be relied on
    // to hold it.
    if (rm44)
        datafiles::writeRotatingTrace(appDir, QStringLiteral("R"), contents.trace);
    m_contents = std::move(contents);
    listContents(datName, texts, db);
    datafiles::DataFileMessageTexts messageTexts;
    messageTexts.fileErr = texts.fileErr;
    messageTexts.tabSpo2Cont = texts.typeTitles[kContinuous];
    messageTexts.tabSpo2 = texts.typeTitles[kSpo2Spot];
    messageTexts.tabTemp = texts.typeTitles[kTemperature];
    result.messages = datafiles::dataFileMessages(m_contents, rm44, messageTexts);
    return result;
}

// Appends to m_rows and so relies on read having cleared it. Entries keep the order of the file's
// contents, while devices are listed in sorted order.
void FileModeController::listContents(const QString &datName, const FileModeTexts &texts, db::Database &db)
{
    const download::DownloadTexts &t = texts.download;
    const int count = datafiles::fillRecordSlots(m_contents, m_slots);
    const bool multi = datName == datafiles::kRm44DatName;
    ListingRows &rows = m_rows;
    rows.multiDevice = multi;
    for (const auto &d : std::as_const(m_contents.deviceIds))
        rows.idOrder << d.id;
    rows.idOrder.sort();
    // `count` comes from filling the slots and is used to index the records unchecked, so it must
    // not exceed their number. The entry shown as 1 is records[0].
    for (int i = 0; i < count; ++i) {
        const datafiles::ContinuousRecord &r = m_contents.records[i];
        // The texts must stay in the order of ContinuousColumn, with the number first and the
        // device at index 6. The data column is empty here; listKv71 is what fills it.
        rows.entries[kContinuous].append(
            {QString::number(i + 1), download::clockText(t, r.start), download::clockText(t, r.end),
             modeName(t, r.mode), QString::number(r.speed) + QLatin1Char(' ') + t.strSec, QString(), r.deviceId});
        rows.entryIds[kContinuous] << r.deviceId;
    }
    // A single-device file ends here: it gets no device or type rows and nothing is stored in the
    // database.
    if (!multi)
        return;
    int n = 0;
    for (const auto &s : std::as_const(m_contents.spotChecks)) {
        rows.entries[kSpo2Spot].append({QString::number(++n), download::clockText(t, s.time), QString::number(s.spo2),
                                        QString::number(s.pr), modeName(t, s.mode), s.deviceId, QString()});
        rows.entryIds[kSpo2Spot] << s.deviceId;
    }
    n = 0;
    for (const auto &r : std::as_const(m_contents.temperatures)) {
        rows.entries[kTemperature].append({QString::number(++n), download::clockText(t, r.time),
                                           QString::number(r.celsius(), 'f', 1),
                                           QString::number(r.fahrenheit(), 'f', 1), r.deviceId, QString()});
        rows.entryIds[kTemperature] << r.deviceId;
    }
    // Walking the sorted identifiers and looking up the counts gives the rows their order. If the
    // file names B before A, A still becomes row 1 and B row 2.
    for (const QString &id : std::as_const(rows.idOrder)) {
        for (const auto &d : std::as_const(m_contents.deviceIds))
            if (d.id == id)
                rows.devices.append({QString::number(rows.devices.size() + 1), id, QString::number(d.spo2Cont),
                                     QString::number(d.spo2Dot), QString::number(d.tempDot)});
    }
    // A type without entries still gets its row, with a count of 0, so that the row number stays
    // equal to the record type.
    for (int type = 0; type < kTypeCount; ++type)
        rows.types.append({QString::number(type + 1), texts.typeTitles[type],
                           QString::number(rows.entries[size_t(type)].size()), QStringLiteral("0"), QString()});
    datafiles::storeDeviceIds(db, m_contents);
}

void FileModeController::listKv71(const QList<kv71::Kv71Recording> &recordings, const QString &workFolder,
                                  const FileModeTexts &texts, db::Database &db, const QString &appDir)
{
    clear();
    const auto stamp = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); };
    QStringList trace{QStringLiteral("Start : ") + stamp()};
    ListingRows &rows = m_rows;
    rows.multiDevice = true;
    rows.sleepScreener = true;
    for (const kv71::Kv71Recording &r : recordings) {
        // The file name uses the index as it is, padded to three digits, while the list shows it
        // plus one: index 7 is 007.DAT and entry 8. A file that does not exist is traced with size
        // 0.
        const QString name = QStringLiteral("%1.DAT").arg(r.index, 3, 10, QLatin1Char('0'));
        trace << name + QStringLiteral(" : ") + QString::number(QFileInfo(workFolder + QLatin1Char('/') + name).size());
        // Date-times count in days here, so 43200 seconds add 0.5. The divisor is a floating-point
        // number because an integer division would drop the fraction.
        const TDateTime end = r.startTime + r.seconds / 86'400.0;
        rows.entries[kContinuous].append({QString::number(r.index + 1),
                                          download::clockText(texts.download, r.startTime),
                                          download::clockText(texts.download, end), QString(),
                                          QString::number(r.seconds), r.pulse() ? QString() : texts.stYes, r.deviceId});
        rows.entryIds[kContinuous] << r.deviceId;
        // The device counts are built up from the recordings: the first one of a device adds its
        // entry with 1, later ones raise it. Recordings of A, B, A give A 2 and B 1.
        auto it = std::find_if(m_contents.deviceIds.begin(), m_contents.deviceIds.end(),
                               [&](const datafiles::DeviceIdCounts &d) { return d.id == r.deviceId; });
        if (it == m_contents.deviceIds.end())
            m_contents.deviceIds.append({r.deviceId, 1, 0, 0});
        else
            ++it->spo2Cont;
    }
    datafiles::storeDeviceIds(db, m_contents);
    for (const auto &d : std::as_const(m_contents.deviceIds))
        rows.idOrder << d.id;
    rows.idOrder.sort();
    for (const QString &id : std::as_const(rows.idOrder)) {
        for (const auto &d : std::as_const(m_contents.deviceIds))
            if (d.id == id)
                rows.devices.append({QString::number(rows.devices.size() + 1), id, QString::number(d.spo2Cont),
                                     QStringLiteral("0"), QStringLiteral("0")});
    }
    // Sleep recordings are all continuous entries, so there is one type row; kContinuous being 0,
    // its position still matches its type.
    rows.types.append({QStringLiteral("1"), texts.typeTitles[kContinuous],
                       QString::number(rows.entries[kContinuous].size()), QStringLiteral("0"), QString()});
    trace << QStringLiteral("End : ") + stamp();
    datafiles::writeRotatingTrace(appDir, QStringLiteral("R"), trace);
}

save::Rm44Selection FileModeController::rm44Selection(const downloadlists::DownloadSelection &ticks) const
{
    // The ticks have to come from the listing of the contents held now, as a new read, listKv71 or
    // clear replaces them.
    return datafiles::rm44Selection(m_contents, ticks);
}

} // namespace tl::downloadmodes
