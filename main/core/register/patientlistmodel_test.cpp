/*
 * Checks the patient table model from outside, with hand-made rows and no database behind them.
 * Two helpers build the input: one makes a patient as a map of fields, the other turns such maps
 * into the field list and value rows the model takes. Rows go in whole or through a reader that
 * answers one batch at a time, and the tests then compare cells, headers, lookups and CSV bytes.
 * Qt's own model tester watches two of the models for signals out of order.
 */
#include "core/register/patientlistmodel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace tl::core;

namespace {

// The fixed fields carry edge cases: Weight is null and must show as empty, Address holds a comma
// and so needs quotes in the CSV, and Height differs from Height_in so a test can tell which
// column was used.
QVariantMap patient(int indexNo, const char *id, const char *name, QVariant birthday = {})
{
    return {{QStringLiteral("Indexno"), indexNo},
            {QStringLiteral("CaseID"), QLatin1String(id)},
            {QStringLiteral("Name"), QString::fromUtf8(name)},
            {QStringLiteral("SexName"), QStringLiteral("F")},
            {QStringLiteral("Birthday"), birthday},
            {QStringLiteral("Height"), 170.5},
            {QStringLiteral("Height_in"), 67.1},
            {QStringLiteral("Weight"), QVariant()},
            {QStringLiteral("Address"), QStringLiteral("Main St 1, Leeds")}};
}

// The rows as the register reads them: every field any of them has.
tl::db::PatientRows rowsOf(const QList<QVariantMap> &maps)
{
    tl::db::PatientRows out;
    // A row is matched to the fields by position, so the field list must be complete before any
    // row is built.
    for (const QVariantMap &m : maps)
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!out.fields.contains(it.key()))
                out.fields.append(it.key());
    for (const QVariantMap &m : maps) {
        QVariantList row;
        // A field this patient lacks gives an invalid QVariant, which keeps the later values under
        // their own fields.
        for (const QString &f : out.fields)
            row.append(m.value(f));
        out.rows.append(row);
    }
    return out;
}

} // namespace

TEST(PatientListModel, PassesTheModelTesterThroughResetsAndTitles)
{
    PatientListModel model;
    // Attached while the model is empty, the tester sees both the reset to two rows and the one
    // back to none.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rowsOf({patient(1, "A1", "Ann", 45000.0), patient(2, "B2", "Bob")}));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), PatientListModel::kColumnCount);
    EXPECT_TRUE(model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Nom")));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nom"));
    // Columns run from 0 to 11, so 12 is the first one refused.
    EXPECT_FALSE(model.setHeaderData(12, Qt::Horizontal, QStringLiteral("x")));
    model.setDateFormat(QStringLiteral("dd.MM.yyyy"));
    model.setRows({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(PatientListModel, ColumnsFormatTheirFields)
{
    PatientListModel model;
    model.setDateFormat(QStringLiteral("yyyy-MM-dd"));
    model.setRows(rowsOf({patient(7, "A1", "Zoë", 45000.0), patient(9, "B2", "Bob", 0.0)}));
    auto cell = [&](int r, int c) { return model.data(model.index(r, c)).toString(); };
    EXPECT_EQ(cell(0, 0), QStringLiteral("A1"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("Zoë"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("F"));
    // 45000 counts days from 1899-12-30, which lands on 2023-03-15.
    EXPECT_EQ(cell(0, 3), QStringLiteral("2023-03-15"));
    EXPECT_EQ(cell(1, 3), QString()); // day 0 is no date
    EXPECT_EQ(cell(0, 4), QStringLiteral("170.5"));
    EXPECT_EQ(cell(0, 6), QString()); // null weight
    EXPECT_EQ(model.indexNoAt(1), 9);
    EXPECT_EQ(model.indexNoAt(5), 0);
    EXPECT_EQ(model.rowOfIndexNo(9), 1);
    EXPECT_EQ(model.rowOfIndexNo(8), -1);
    EXPECT_EQ(model.columnKey(2), QStringLiteral("SexName"));
}

TEST(PatientListModel, UnitSettingChoosesTheColumnsShownAndExported)
{
    PatientListModel model;
    model.setDateFormat(QStringLiteral("yyyy-MM-dd"));
    model.setRows(rowsOf({patient(1, "A1", "Ann", 45000.0)}));
    for (int c = 0; c < PatientListModel::kColumnCount; ++c)
        model.setHeaderData(c, Qt::Horizontal, QStringLiteral("T%1").arg(c));
    EXPECT_TRUE(model.columnShown(4));
    EXPECT_FALSE(model.columnShown(5));
    // Ten of the twelve columns are out, as 5 and 7 belong to inches and pounds. Each value is
    // followed by a comma, the last one too, a blank line follows the header, and the null Weight
    // leaves nothing between its commas.
    EXPECT_EQ(model.csv(), QByteArray("# T0,T1,T2,T3,T4,T6,T8,T9,T10,T11,\r\n\r\n"
                                      "A1,Ann,F, 2023-03-15,170.5,,,\"Main St 1, Leeds\",,,\r\n"));
    model.setInches(true);
    EXPECT_FALSE(model.columnShown(4));
    EXPECT_TRUE(model.columnShown(5));
    // T5 and T7 take the places of T4 and T6, so 67.1 stands where 170.5 did.
    EXPECT_EQ(model.csv(), QByteArray("# T0,T1,T2,T3,T5,T7,T8,T9,T10,T11,\r\n\r\n"
                                      "A1,Ann,F, 2023-03-15,67.1,,,\"Main St 1, Leeds\",,,\r\n"));
}

// Fields named in another case (as a file from an older program may name
// them) fill their columns all the same, and a row reads back whole.
TEST(PatientListModel, FieldsAreFoundWithoutRegardToCase)
{
    PatientListModel model;
    tl::db::PatientRows rows;
    rows.fields = {QStringLiteral("INDEXNO"), QStringLiteral("caseid"), QStringLiteral("Name")};
    rows.rows = {{4, QStringLiteral("A1"), QStringLiteral("Ann")}, {8, QStringLiteral("B2"), QStringLiteral("Bob")}};
    model.setRows(rows);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("B2"));
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("Bob"));
    // No SexName field was given, so its column stays empty.
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QString());
    EXPECT_EQ(model.indexNoAt(1), 8);
    EXPECT_EQ(model.rowOfIndexNo(4), 0);
    const QVariantMap row = model.rowAt(0);
    EXPECT_EQ(row.value(QStringLiteral("caseid")).toString(), QStringLiteral("A1"));
    EXPECT_EQ(row.size(), 3);
}

TEST(PatientListModel, ALongListIsReadABatchAtATimeInOrderAndKnowsItsLength)
{
    // Two full batches of 128 and a short one of 88 make 344 rows.
    const int length = int(2 * PatientListModel::kBatch + 88);
    QList<int> indexNos;
    for (int i = 0; i < length; ++i)
        indexNos << 1000 - i; // a descending order, unlike the positions
    QList<std::pair<qsizetype, qsizetype>> reads;
    PatientListModel model;
    // The model stores this reader, which holds references to indexNos and reads, so both are
    // declared before the model and outlive it.
    model.setRows(indexNos, [&](qsizetype first, qsizetype count) {
        reads.append({first, count});
        QList<QVariantMap> maps;
        for (qsizetype r = first; r < first + count; ++r)
            maps << patient(indexNos[r], "ID", QByteArray("P" + QByteArray::number(indexNos[r])).constData());
        return rowsOf(maps);
    });
    EXPECT_EQ(model.rowCount(), PatientListModel::kBatch); // a screenful, not the whole list
    EXPECT_EQ(model.length(), length);
    // Which patient a row holds and where a patient is are known before the row is read.
    EXPECT_EQ(model.indexNoAt(length - 1), 1000 - length + 1);
    const int second = int(PatientListModel::kBatch + 44); // a row of the second batch
    EXPECT_EQ(model.rowOfIndexNo(1000 - second), second);
    // Row 172 lies in the second batch (128 to 255), and a batch is read whole, so 256 rows are
    // there afterwards.
    model.fetchThrough(second);
    EXPECT_EQ(model.rowCount(), 2 * PatientListModel::kBatch);
    model.fetchAll();
    ASSERT_EQ(model.rowCount(), length);
    EXPECT_FALSE(model.canFetchMore({}));
    for (int r = 0; r < length; ++r)
        ASSERT_EQ(model.data(model.index(r, 1)).toString(), QStringLiteral("P%1").arg(1000 - r)) << r;
    const QList<std::pair<qsizetype, qsizetype>> expected{{0, PatientListModel::kBatch},
                                                          {PatientListModel::kBatch, PatientListModel::kBatch},
                                                          {2 * PatientListModel::kBatch, 88}};
    // No row is read twice, and the last call asks for just the 88 left over; a full batch would
    // run past the end of indexNos.
    EXPECT_EQ(reads, expected);
    // The export holds every row, read or not when it was asked for.
    const auto readPlain = [&](qsizetype first, qsizetype count) {
        QList<QVariantMap> maps;
        for (qsizetype r = first; r < first + count; ++r)
            maps << patient(indexNos[r], "ID", "X");
        return rowsOf(maps);
    };
    PatientListModel unread;
    unread.setRows(indexNos, readPlain);
    // 344 patient lines, the header and the blank line after it make 346.
    EXPECT_EQ(unread.csv().count("\r\n"), length + 2);
    // The rows read later are inserted as a view expects.
    PatientListModel checked;
    checked.setRows(indexNos, readPlain);
    QAbstractItemModelTester tester(&checked, QAbstractItemModelTester::FailureReportingMode::Fatal);
    checked.fetchAll();
    EXPECT_EQ(checked.rowCount(), length);
}
