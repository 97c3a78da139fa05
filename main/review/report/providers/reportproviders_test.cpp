/*
 * Checks the SpO2 and sleep providers against a real SQLite file, a para.ini and the shipped
 * English texts. The fixture builds these anew for each test and bundles them in the shared
 * FormSources. A test fills one run's data, registers its forms in a catalogue and then asks that
 * catalogue for pages and row counts, as a chooser would. The pages are searched for texts that
 * can only have come from one source: the run's values, the captions, the hospital header or the
 * tables.
 */
#include "core/settings/globals.h"
#include "review/report/providers/reportproviders.h"
#include "tl/datetime.h"
#include "shippedlan.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tl::report;

namespace {

// Compares the whole text of an item, so a value that stands inside a longer text is not found.
// The search covers all pages and ignores where the item is placed.
bool hasText(const ReportPages &pages, const QString &text)
{
    for (const ReportPage &page : pages)
        for (const PlacedItem &p : page.items)
            if (p.item.text == text)
                return true;
    return false;
}

// A program folder with para.ini and a database holding two patients'
// desaturations and three sleep events.
class Providers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile para(m_dir.filePath("para.ini"));
        ASSERT_TRUE(para.open(QIODevice::WriteOnly));
        para.write("[parameter]\nhospitalname=City Hospital\n");
        para.close();
        QFile lan(tl::testing::shippedLanDir() + QStringLiteral("/English.ini"));
        ASSERT_TRUE(lan.open(QIODevice::ReadOnly));

        // The name given here is the link to the forms: FormSources carries only "providers" and
        // looks the open connection up by it.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("providers"));
        db.setDatabaseName(m_dir.filePath("main.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table EventInfo_Table (IndexNo integer, Name text, EventNo integer, Start float,"
                           " Finish float, Duration float, Onset integer, Low integer, PrLo integer, PrHi integer)"));
        ASSERT_TRUE(q.exec("create table SnuEvent_Table (ItemNo integer, EventNo integer, StartTi float,"
                           " EndTi float, Duration float, EType text, MinSpo2 integer, MaxPr integer,"
                           " MinPr integer, MaxDur text, Body2 text)"));
        const double t = tl::encodeDateTime(2024, 3, 7, 23, 0, 0);
        // Rows 1 to 3 belong to patient 7 and row 4 to patient 8, so a count of 3 for patient 7
        // proves that the list filters by IndexNo. A list of the whole table would give 4.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(
                q.exec(QStringLiteral("insert into EventInfo_Table values (%1, 'x', %2, %3, %3, 0, 95, 84, 60, 80)")
                           .arg(i < 3 ? 7 : 8)
                           .arg(i + 1)
                           .arg(t, 0, 'f', 8)));
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("insert into SnuEvent_Table values (%1, %1, %2, %2, 0, 'APN', 85, 90, 60,"
                                              " '', 'Restful')")
                                   .arg(i)
                                   .arg(t, 0, 'f', 8)));
        m_sources = std::make_shared<FormSources>(
            FormSources{tl::core::LanguageFile::fromText(QString::fromUtf8(lan.readAll())), m_dir.filePath("para.ini"),
                        QStringLiteral("providers")});
    }
    void TearDown() override
    {
        // The order matters: the sources go first, then the connection is closed, and its name is
        // removed last. The handle used for closing is a temporary that is gone by the end of its
        // statement; Qt warns when a connection is removed while a handle to it still exists.
        m_sources.reset();
        QSqlDatabase::database(QStringLiteral("providers")).close();
        QSqlDatabase::removeDatabase(QStringLiteral("providers"));
    }
    QTemporaryDir m_dir;
    std::shared_ptr<FormSources> m_sources;
};

} // namespace

TEST_F(Providers, Spo2FormsShowTheRunTheCaptionsAndThePatientsRows)
{
    auto data = std::make_shared<Spo2ReportData>();
    data->values.com = {{"QRLab_TName", "Anna Muster"}, {"QRLab90per", "12.3%"}};
    data->values.list = {{"QRLab_TName", "Anna Muster"}, {"QRLab_tsc", "3"}};
    data->values.time = {{"QRLab_TName", "Anna Muster"}, {"time95", "48.5"}};
    data->values.des = {{"QRLab_TName", "Anna Muster"}};
    data->indexNo = 7;
    ReportCatalogue catalogue;
    registerSpo2Reports(catalogue, m_sources, data);

    ReportInputs in;
    in.captions = {{"QRLabel30", "Desaturation: drop of 4 % for 10 s"}};
    // Each form is paired with a text only it should show. The first three come from the run's
    // label values, while the last is the start time of the patient's table rows, 7 March 2024 at
    // 23:00, in the list's format.
    const struct {
        ReportKind kind;
        const char *own;
    } cases[] = {{ReportKind::ComReport, "12.3%"},
                 {ReportKind::ListChart, "3"},
                 {ReportKind::TimeList, "48.5"},
                 {ReportKind::DesReport, "03/07  23:00:00"}};
    for (const auto &c : cases) {
        const ReportPages pages = catalogue.pages(c.kind, in);
        ASSERT_EQ(pages.size(), 1) << reportFormName(c.kind).toStdString();
        EXPECT_TRUE(hasText(pages, "Anna Muster"));
        EXPECT_TRUE(hasText(pages, "City Hospital"));
        EXPECT_TRUE(hasText(pages, c.own)) << reportFormName(c.kind).toStdString();
    }
    EXPECT_TRUE(hasText(catalogue.pages(ReportKind::ComReport, in), "Desaturation: drop of 4 % for 10 s"));
    EXPECT_TRUE(hasText(catalogue.pages(ReportKind::ListChart, in), "Desaturation: drop of 4 % for 10 s"));
    EXPECT_EQ(catalogue.rowCount(ReportKind::DesReport), 3);
    // The catalogue shares this object instead of holding a copy, so the change reaches forms that
    // are already registered. The count is taken at each call: patient 9 has no rows and gives 0.
    data->indexNo = 9;
    EXPECT_EQ(catalogue.rowCount(ReportKind::DesReport), 0);
    EXPECT_FALSE(catalogue.contains(ReportKind::SleepReport));

    // The hospital header is read again for every preview.
    QFile para(m_dir.filePath("para.ini"));
    // Opening for writing only empties the file, so the first hospital name cannot be left behind.
    ASSERT_TRUE(para.open(QIODevice::WriteOnly));
    para.write("[parameter]\nhospitalname=Hospital Two\n");
    para.close();
    EXPECT_TRUE(hasText(catalogue.pages(ReportKind::TimeList, in), "Hospital Two"));
}

TEST_F(Providers, SleepFormsWithTheBodyStatesAndTheEventList)
{
    auto data = std::make_shared<SleepReportData>();
    data->sleepValues = {{"QRLab_TName", "Anna Muster"}, {"lblLongestApnV", "00:00:42"}};
    data->apnValues = {{"QRLab_TName", "Anna Muster"}, {"lblAH", "APN 3  HYP 0"}};
    // Names and counts are offset by one: name 0 is empty, and names 1 to 3 belong to counts 0 to
    // 2. Restless is therefore name 2 with count 1, and 50 of the total of 100 gives the "50.00%"
    // looked for below.
    data->bodyStateNames = {"", "Restful", "Restless", "Awake"};
    data->bodyStateCounts = {30, 50, 20};
    data->bodyStateTotal = 100;
    ReportCatalogue catalogue;
    registerSleepReports(catalogue, m_sources, data);

    ReportInputs in;
    in.sleepTrend = QImage(738, 610, QImage::Format_RGB32);
    // A QImage made from a size has undefined pixels until it is filled.
    in.sleepTrend.fill(Qt::blue);
    const ReportPages sleep = catalogue.pages(ReportKind::SleepReport, in);
    ASSERT_EQ(sleep.size(), 1);
    EXPECT_TRUE(hasText(sleep, "00:00:42"));
    EXPECT_TRUE(hasText(sleep, "50.00%"));
    const ReportPages apn = catalogue.pages(ReportKind::ApnReport, in);
    ASSERT_EQ(apn.size(), 1);
    EXPECT_TRUE(hasText(apn, "APN 3  HYP 0"));
    EXPECT_TRUE(hasText(apn, "Hypopnea/apnea report"));
    // The sleep event list has no patient filter, so all three inserted rows count.
    EXPECT_EQ(catalogue.rowCount(ReportKind::ApnReport), 3);
}
