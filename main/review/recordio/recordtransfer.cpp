/*
 * Wraps the CSV export and import of a record in file dialogs, a replace question and messages,
 * and leaves the files themselves to exportRecordCsv and importRecordFile. Both ways ask for a
 * path first and end silently when the user cancels. The export maps each result to an
 * ExportOutcome, while the import shows whatever message its helper hands back. The import also
 * works on shared state, the record buffer records::CurrentRecord and g.LiveSampleCount.
 */
#include "review/recordio/recordtransfer.h"

#include "core/routines/textnumbers.h"
#include "core/settings/globals.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QFileInfo>

namespace tl::recordio {

ImportTexts importTexts(const core::AppGlobals &g)
{
    const auto &t = g.texts;
    ImportTexts texts;
    texts.sysInfo = t.sysInfo;
    texts.sysWarn = t.sysWarn;
    texts.fileErr = t.fileErr;
    texts.dataExist1 = t.dataExist1;
    texts.dataExist2 = t.dataExist2;
    texts.dataAdded = t.dataAdded;
    texts.folderCreateFail = t.tempCreateFail;
    texts.formatDate = g.para.FormatDate;
    return texts;
}

ExportOutcome ExportRecordCsv(const QString &recordPath, const CsvHeader &header, const core::AppGlobals &g,
                              platform::IFileDialogs &files, platform::IMessages &messages, const QString &proposedName)
{
    // Checked before the dialog opens, so a missing record costs the user no pointless question.
    if (recordPath.isEmpty() || !QFileInfo::exists(recordPath))
        return ExportOutcome::NoRecordFile;
    platform::IFileDialogs::Request request;
    request.filter = platform::fileFilterFromClassic(QStringLiteral("*.csv|*.CSV"));
    if (!proposedName.isEmpty())
        request.fileName = proposedName + QStringLiteral(".csv");
    const QString chosen = files.saveFile(request);
    if (chosen.isEmpty())
        return ExportOutcome::Cancelled;
    const QString name = core::StripTrailing(QStringLiteral(".csv"), chosen);
    const QString target = name + QStringLiteral(".csv");
    // The check runs on the final name, which can differ from the one picked: "night" and
    // "night.CSV" both lead to "night.csv".
    if (QFileInfo::exists(target)
        && !messages.askYesNo(name + QStringLiteral(".csv ") + g.texts.fExistRep, g.texts.sysWarn))
        return ExportOutcome::NotReplaced;
    switch (exportRecordCsv(recordPath, target, header)) {
    case ExportResult::Written:
        return ExportOutcome::Written;
    case ExportResult::NoRecordFile:
        return ExportOutcome::NoRecordFile;
    // Leaves the switch for the fileErr message below; a failed write returns earlier with its own
    // text.
    case ExportResult::InvalidRecord:
        break;
    case ExportResult::WriteFailed:
        messages.information(g.texts.writeFail, g.texts.sysWarn);
        return ExportOutcome::Refused;
    }
    messages.information(g.texts.fileErr, g.texts.sysWarn);
    return ExportOutcome::Refused;
}

std::optional<int> ImportRecordFile(db::Database &db, const RecordPatient &patient, core::AppGlobals &g,
                                    platform::IFileDialogs &files, platform::IMessages &messages)
{
    platform::IFileDialogs::Request request;
    request.filter = platform::fileFilterFromClassic(QStringLiteral("*.csv|*.CSV;*.asc|*.ASC"));
    const QString path = files.openFile(request);
    if (path.isEmpty())
        return std::nullopt;
    const ImportOutcome o =
        importRecordFile(path, db, g.paths.dataDir, patient, importTexts(g), records::CurrentRecord, g.LiveSampleCount);
    // An empty caption means the import has nothing to tell.
    if (!o.caption.isEmpty())
        messages.information(o.message, o.caption);
    // A duplicate or a failure has been told by now and yields no number, so a value means a
    // stored record.
    if (o.kind != ImportOutcome::Kind::Added)
        return std::nullopt;
    return o.cureNo;
}

} // namespace tl::recordio
