/*
 * Builds and runs the SQL behind the review window: patient lists and searches, the working copy
 * of one patient's records, and the deletion of a record with its files. Statement builders return
 * a select, a count and shared parameters, which callers open in a list model or count here. A
 * search starts from a plain table scan and moves to the trigram index only where that pays. The
 * record functions depend on order: copyRecordList fills the working table that the row, count and
 * span queries then read.
 */
#include "review/reviewwindow/reviewrepository.h"

#include "recordpaths.h"

#include "core/database/dberror.h"
#include "core/database/gridsort.h"
#include "core/database/patientsearch.h"
#include "core/database/schema.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tl::review {

namespace t = db::table;

// The ORDER BY stands last in the select because a title click replaces the clause at the end. The
// count needs no order and no parameters.
PatientStatement patientListStatement()
{
    return {QStringLiteral("select Indexno,CaseID,Name,SexIdx,SexName,Birthday,Telephone,Address,Height,Weight,"
                           "Height_in,Weight_in from ")
                + t::Patient + QStringLiteral(" order By Indexno ASC"),
            QStringLiteral("select count(*) from ") + t::Patient + QLatin1Char(' '),
            {}};
}

// Letters such as é stay as they are, to match LIKE, which folds only a..z; full upper-casing
// would turn é into É and miss the stored name.
QString upperAsciiLetters(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

namespace {

QString searchedColumn(SearchField field)
{
    return field == SearchField::Name ? QStringLiteral("Name") : QStringLiteral("CaseID");
}

} // namespace

PatientStatement patientSearchStatement(SearchField field, const QString &text)
{
    // The empty text has its own statement because a LIKE with "%%" would drop the patients whose
    // column is NULL.
    if (text.isEmpty())
        return {QStringLiteral("select * from ") + t::Patient + QStringLiteral(" order by Indexno ASC "),
                QStringLiteral("select count(*) from ") + t::Patient,
                {}};
    const QString column = searchedColumn(field);
    // LIKE folds the case of a..z and nothing else: the comparison of the
    // column and the text both upper-cased for a..z, without a function call
    // per row.
    const QString where = QStringLiteral(" where ") + column + QStringLiteral(" like :value");
    // Select and count share the same condition, so one parameter set serves both. The text "ab"
    // is bound as "%AB%".
    return {QStringLiteral("select * from ") + t::Patient + where + QStringLiteral(" order by Indexno ASC"),
            QStringLiteral("select count(*) from ") + t::Patient + where,
            {{QStringLiteral("value"), QLatin1Char('%') + upperAsciiLetters(text) + QLatin1Char('%')}}};
}

// The state changes on each call, so call it once per click: Name gives ascending, Name again
// descending, then CaseID ascending. A field "A;B" becomes the key "A,B", a sort by two columns.
QString sortStatement(const QString &statement, const QString &field, SortState &state)
{
    QString key = field.toUpper();
    key.replace(QLatin1Char(';'), QLatin1Char(','));
    if (state.key == key)
        state.ascending = !state.ascending;
    else {
        state.key = key;
        state.ascending = true;
    }
    return db::orderedBy(statement, key, state.ascending);
}

bool isPlainFileName(const QString &name) { return records::isPlainFileName(name); }

// For folder "data", patient 7 and name "a" the result is "data/7/a.dat". Callers must check for
// the empty result before touching a file.
QString recordFilePath(const QString &dataDir, int indexNo, const QString &fileName)
{
    if (!isPlainFileName(fileName))
        return {};
    return dataDir + QLatin1Char('/') + QString::number(indexNo) + QLatin1Char('/') + fileName + QStringLiteral(".dat");
}

PatientStatement ReviewRepository::searchStatement(SearchField field, const QString &text)
{
    // Built first because it is the answer on each early return and already holds the :value that
    // the indexed statement binds too.
    PatientStatement scan = patientSearchStatement(field, text);
    const db::PatientSearchIndex *index = db::patientSearchIndexOf(searchedColumn(field));
    const QString query = db::trigramQuery(text);
    // No usable run of characters, as in "br", leaves the index nothing to look up.
    if (text.isEmpty() || !index || query.isEmpty())
        return scan;
    try {
        // A part most patients hold gains nothing from the index: the scan
        // finds the first rows at once, the index would gather them all.
        if (!db::patientSearchIndexReady(m_db, *index)
            || db::candidatesReach(m_db, *index, query, kIndexedCandidateLimit))
            return scan;
    } catch (const db::DbError &) {
        return scan; // an index this SQLite cannot read: the scan answers the same
    }
    const QString where =
        QStringLiteral(" where") + db::indexedLikeCondition(*index, QStringLiteral("value"), QStringLiteral("terms"));
    // Added only now, after the last return of the scan, whose statement has no :terms.
    scan.params.insert(QStringLiteral("terms"), query);
    return {QStringLiteral("select * from ") + t::Patient + where + QStringLiteral(" order by Indexno ASC"),
            QStringLiteral("select count(*) from ") + t::Patient + where, scan.params};
}

int ReviewRepository::countPatients(const PatientStatement &statement)
{
    return m_db.scalar(statement.count, statement.params).toInt();
}

// The list must have been opened with this same statement, or the two ways of counting would
// answer different questions. Rows fetched here stay in the model, so the view does not load them
// again.
int ReviewRepository::countPatients(const PatientStatement &statement, QSqlQueryModel &openedList)
{
    while (openedList.canFetchMore() && openedList.rowCount() < kCountByListRows)
        openedList.fetchMore();
    // The test is whether the list has ended, not how many rows it holds: a list that ends right
    // at the bound still gives its own count.
    return openedList.canFetchMore() ? countPatients(statement) : openedList.rowCount();
}

// No value means the patient has no row here, which differs from a row full of zeros. A NULL
// column reads as 0.
std::optional<InfoAllRow> ReviewRepository::infoAll(int indexNo)
{
    QSqlQuery q = m_db.run(QStringLiteral("select * from ") + t::InfoAll + QStringLiteral(" where indexno=:indexno"),
                           {{QStringLiteral("indexno"), indexNo}});
    if (!q.next())
        return std::nullopt;
    const QSqlRecord r = q.record();
    InfoAllRow row;
    row.IndexNo = r.value(QStringLiteral("IndexNo")).toInt();
    row.Spo2List = r.value(QStringLiteral("Spo2List")).toInt();
    row.Spo2Dot = r.value(QStringLiteral("Spo2Dot")).toInt();
    row.TempDot = r.value(QStringLiteral("TempDot")).toInt();
    row.SnoreList = r.value(QStringLiteral("SnoreList")).toInt();
    return row;
}

int ReviewRepository::copyRecordList(int indexNo)
{
    // One string serves both the insert and the select, so source and target columns cannot drift
    // apart.
    static const QString columns = QStringLiteral("CureNo,IndexNo,Name,Start,Finish,TFileName,ModeNo,Intv,IDs");
    // Emptying and refilling belong together: committed separately, a failing insert would leave
    // the working table empty.
    db::Transaction tr(m_db);
    m_db.exec(QStringLiteral("Delete from ") + t::CureInfoTmp);
    m_db.exec(QStringLiteral("insert into ") + t::CureInfoTmp + QLatin1Char('(') + columns + QStringLiteral(") select ")
                  + columns + QStringLiteral(" from ") + t::CureInfo
                  + QStringLiteral(" where IndexNo=:In_no order by IndexNo, CureNo"),
              {{QStringLiteral("In_no"), indexNo}});
    tr.commit();
    // The table was emptied first, so its total equals the rows just copied; a patient without
    // records gives 0.
    return recordListCount();
}

int ReviewRepository::recordListCount()
{
    return m_db.scalar(QStringLiteral("select Count(*) from ") + t::CureInfoTmp + QLatin1Char(' ')).toInt();
}

// Static because RecordListModel takes it as its initial statement without having a repository.
QString ReviewRepository::recordListStatement()
{
    return QStringLiteral("select * from ") + t::CureInfoTmp + QStringLiteral(" order by [Start] ASC");
}

// Columns are read by name, so the rows come out in the order of whatever ORDER BY the statement
// carries. NULL numbers become 0 and NULL texts empty.
QList<RecordRow> ReviewRepository::recordRows(const QString &statement)
{
    QList<RecordRow> rows;
    QSqlQuery q = m_db.run(statement);
    while (q.next()) {
        const QSqlRecord r = q.record();
        RecordRow row;
        row.CureNo = r.value(QStringLiteral("CureNo")).toInt();
        row.IndexNo = r.value(QStringLiteral("IndexNo")).toInt();
        row.Name = r.value(QStringLiteral("Name")).toString();
        row.Start = r.value(QStringLiteral("Start")).toDouble();
        row.Finish = r.value(QStringLiteral("Finish")).toDouble();
        row.TFileName = r.value(QStringLiteral("TFileName")).toString();
        row.ModeNo = r.value(QStringLiteral("ModeNo")).toInt();
        row.Intv = r.value(QStringLiteral("Intv")).toInt();
        row.IDs = r.value(QStringLiteral("IDs")).toString();
        rows.append(row);
    }
    return rows;
}

// Updates an existing row only; for a patient without one nothing is written.
void ReviewRepository::setSpo2Count(int indexNo, int count)
{
    m_db.exec(QStringLiteral("update ") + t::InfoAll + QStringLiteral(" set Spo2List=:cnt where IndexNo=:In_no"),
              {{QStringLiteral("cnt"), count}, {QStringLiteral("In_no"), indexNo}});
}

// Looks only at the working table, so the patient's records must have been copied first. Start and
// finish may come from different records: 1.0 to 1.5 and 2.0 to 2.25 give the span 1.0 to 2.25.
std::pair<TDateTime, TDateTime> ReviewRepository::recordSpan(int indexNo)
{
    const db::Params p{{QStringLiteral("tmpNo"), indexNo}};
    const QVariant lo = m_db.scalar(
        QStringLiteral("select Min([Start]) from ") + t::CureInfoTmp + QStringLiteral(" where IndexNo=:tmpNo"), p);
    const QVariant hi = m_db.scalar(
        QStringLiteral("select Max([Finish]) from ") + t::CureInfoTmp + QStringLiteral(" where IndexNo=:tmpNo"), p);
    // Min and Max over no rows give NULL, which becomes 0.0 on both sides.
    return {lo.isNull() ? 0.0 : lo.toDouble(), hi.isNull() ? 0.0 : hi.toDouble()};
}

DeleteResult ReviewRepository::deleteRecord(const QString &dataDir, int indexNo, int cureNo)
{
    return deleteRecordWithFiles(m_db, t::CureInfo, t::CureInfoTmp, dataDir, indexNo, cureNo);
}

DeleteResult deleteRecordWithFiles(db::Database &db, const QString &table, const QString &tmpTable,
                                   const QString &dataDir, int indexNo, int cureNo)
{
    const db::Params key{{QStringLiteral("In_no"), indexNo}, {QStringLiteral("Cure_no"), cureNo}};
    DeleteResult result;
    // The names must be read before the rows go, since nothing else tells which files belong to
    // the record. Both tables are asked, as their rows may name different files; a name found in
    // both is kept once.
    QStringList names;
    for (const QString &from : {table, tmpTable}) {
        QSqlQuery q = db.run(QStringLiteral("select TFileName from ") + from
                                 + QStringLiteral(" where IndexNo=:In_no and CureNo=:Cure_no"),
                             key);
        while (q.next())
            if (!names.contains(q.value(0).toString()))
                names.append(q.value(0).toString());
    }
    db::Transaction tr(db);
    for (const QString &from : {table, tmpTable}) {
        QSqlQuery q = db.run(
            QStringLiteral("delete from ") + from + QStringLiteral(" where IndexNo=:In_no and CureNo=:Cure_no"), key);
        // Counts both tables, so a record that is also in the working copy adds 2.
        result.rowsDeleted += q.numRowsAffected();
    }
    tr.commit();
    // Runs after the commit, so a failure in the database part ends the call with the files still
    // in place.
    for (const QString &name : names) {
        const QString path = recordFilePath(dataDir, indexNo, name);
        // The stored name is reported and not turned into a path, so a name with ".." or a
        // separator cannot reach outside the patient folder.
        if (path.isEmpty()) {
            result.filesRefused.append(name);
            continue;
        }
        // A file that is already gone appears in neither list.
        if (QFile::exists(path) && QFile::remove(path))
            result.filesDeleted.append(path);
    }
    return result;
}

} // namespace tl::review
