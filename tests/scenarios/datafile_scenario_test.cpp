// A recording oximeter's volume with a generated OXIMETER.DAT -> the
// device-selection window finds it -> the file is read into the lists and
// the record slots -> every record ticked, a patient chosen -> saved. The
// stored rows and record files are what the generator wrote; the volume is
// never written.
#include "core/database/patients.h"
#include "core/database/testsupport.h"
#include "device/datafiles/datafiles.h"
#include "device/datafiles/datafileslots.h"
#include "device/downloadlists/downloadselection.h"
#include "storage/records/recordpaths.h"
#include "storage/records/spo2record.h"
#include "device/save/savedownloads.h"
#include "device/download/ui/form_download.h"
#include "device/select/ui/form_select.h"
#include "review/report/ui/form_print.h"
#include "review/ui/form_review.h"
#include "review/ui/trendreportrun.h"

#include "datafilegen.h"
#include "foldersum.h"

#include <tl/platform/fakedesktop.h>
#include <tl/platform/fakeprocesses.h>
#include <tl/platform/fakevolumes.h>
#include <tl/platform/virtualscheduler.h>

#include <QCheckBox>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

using namespace tl;

namespace {

// The print set-up of the composite preview: never reached here.
class NoPrintDialog final : public report::IPrintDialog
{
public:
    // Returning false declines the print, so even a call would send nothing to a printer.
    bool ask(QPrinter &, int, report::PrintChoice &) override { return false; }
};

// A link search that never answers and stays at zero rounds, so a handover in these tests can only
// come from the volume the selection window finds.
class IdleLinkSearch final : public select::ILinkSearch
{
public:
    void start() override { }
    void stop() override { }
    bool answered() const override { return false; }
    int searchRounds() const override { return 0; }
};

} // namespace

// The stages share one fixture and build on each other, so the ASSERT checks stop the run where a
// later step would use a missing file, record or window result. Two references are used: the
// generator's own samples, and the expected start, end, speed and mode that come with the
// generated file.
TEST(DataFileScenario, OximeterVolumeToStoredRecords)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository patients(f.dm->absDB_main);
    save::SavePatient patient;
    patient.indexNo = patients.addPatient({{"CaseID", "P-7"}, {"Name", "Ann"}});
    patient.name = QStringLiteral("Ann");

    // The device's volume, the file crossing the ring's end.
    platform::FakeRemovableVolumes volumes;
    // The returned root is a real folder: the test writes the data file into it with QFile and
    // later takes its checksum.
    const QString root = volumes.addVolume(QStringLiteral("Oximeter"));
    const QList<sim::OximeterDatRecord> generated = sim::sampleOximeterRecords(5, 3000, 17);
    // With 3000 samples a record takes 28 + 6000 = 6028 bytes. The offset is 2 * 6028 + 100 =
    // 12156 bytes short of the ring's end, so two records fit whole and the third begins 100 bytes
    // before the end and continues at the ring's start.
    const sim::GeneratedDataFile file =
        sim::makeOximeterDat(generated, datafiles::kOximeterRing.last + 1 - 2 * (28 + 6000) - 100);
    {
        QFile out(root + "/OXIMETER.DAT");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
    }
    // Taken after the file is written and before the window looks at the volume, so the comparison
    // after the save shows a write by any step in between.
    const QByteArray volumeBefore = tl::testing::folderChecksum(root);

    // The selection window finds the volume and hands over in file mode.
    platform::VirtualScheduler scheduler;
    platform::FakeProcesses processes;
    IdleLinkSearch search;
    select::TForm_Select form(f.g, volumes, scheduler, f.messages, processes, search);
    // A list rather than a single outcome, so that a second handover would fail the size check
    // instead of overwriting the first.
    QList<select::SelectOutcome> handed;
    form.showDownload = [&](const select::SelectOutcome &o) { handed.append(o); };
    form.show();
    form.SBtnOkClick();
    // Moves the virtual clock, so the window's timed search runs at once without real waiting.
    scheduler.advance(3000);
    ASSERT_EQ(handed.size(), 1);
    ASSERT_TRUE(handed[0].fileMode);

    // The download side: read, list, tick everything, pass the save checks.
    const select::DeviceVolume &volume = handed[0].volume;
    QByteArray bytes;
    // Root and file name are joined without a separator, so one of the two has to carry it.
    ASSERT_TRUE(datafiles::loadDataFile(volume.root + volume.datName, bytes, datafiles::dataFileSpan(volume.datName)));
    datafiles::DataFileContents contents;
    ASSERT_TRUE(datafiles::readDataFile(volume.datName, bytes, contents));
    ASSERT_TRUE(contents.problems.isEmpty());
    download::RecordSlots recordSlots;
    const int listed = datafiles::fillRecordSlots(contents, recordSlots);
    ASSERT_EQ(listed, 5);
    downloadlists::DownloadSelection selection;
    selection.reset({}, false);
    // One string per listed record. The RM-44 test passes device ids here; this file's entries are
    // listed without any, which goes with the empty id list given to reset.
    selection.setEntries(downloadlists::kContinuous, QStringList(listed, QString()));
    selection.tickAllEntries(downloadlists::kContinuous, true);
    downloadlists::SaveRequest request;
    request.listedRecords = listed;
    request.patientChosen = true;
    request.tickedEntries = selection.tickedEntries(false);
    ASSERT_EQ(downloadlists::checkSaveGates(request), downloadlists::SaveGate::Go);
    QList<int> ticked;
    // Rows count from 0 but the save takes record numbers from 1, so rows 0 to 4 become 1 to 5.
    // Passing the rows unchanged would shift every record by one.
    for (int row = 0; row < listed; ++row)
        if (selection.entryTicked(downloadlists::kContinuous, row))
            ticked << row + 1;

    save::SaveTexts texts;
    texts.dataAdded = QStringLiteral("added");
    save::SaveOutcome outcome = save::SaveSpo2Records(*f.dm, f.g.paths.dataDir, patient, ticked, recordSlots, texts);
    save::finishSave(*f.dm, patient, texts, outcome);
    EXPECT_EQ(outcome.saved, 5);

    // What is stored is what the generator wrote.
    QSqlQuery q = f.dm->absDB_main.run(
        QStringLiteral("select CureNo, Start, Finish, TFileName from CureInfo_Table where IndexNo=:n order by CureNo"),
        {{"n", patient.indexNo}});
    // Counts the rows read and also picks the generated record to compare with. This relies on the
    // query's order by CureNo matching the order in which the records were generated.
    int k = 0;
    while (q.next()) {
        SCOPED_TRACE(k);
        // Stops before a sixth row could index past the five expected records; the check after the
        // loop catches too few rows.
        ASSERT_LT(k, 5);
        const datafiles::ContinuousRecord &want = file.expected.records[k];
        EXPECT_EQ(q.value(0).toInt(), k + 1);
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), want.start);
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), want.end);
        records::TSpO2RecordFile back;
        // The table holds only the file name; the full path is built from the data folder, the
        // patient's number and that name.
        ASSERT_TRUE(records::readSpO2Record(
            records::recordFilePath(f.g.paths.dataDir, patient.indexNo, q.value(3).toString()), back));
        EXPECT_EQ(back.Datacnt, 3000);
        EXPECT_EQ(back.speed, want.speed);
        EXPECT_EQ(back.mode, want.mode);
        for (int j = 0; j < back.Datacnt; ++j) {
            // ASSERT ends the test at the first differing sample, with its index, instead of
            // reporting up to 3000 failures for a record that is shifted by one.
            ASSERT_EQ(back.spo2[size_t(j)], generated[k].spo2[size_t(j)]) << j;
            ASSERT_EQ(back.pr[size_t(j)], generated[k].pr[size_t(j)]) << j;
        }
        ++k;
    }
    EXPECT_EQ(k, 5);
    // The patient's row keeps its own count of stored records, which has to agree with the rows in
    // CureInfo_Table.
    EXPECT_EQ(f.dm->absDB_main.scalar("select Spo2List from InfoAll_Table where IndexNo=:n", {{"n", patient.indexNo}})
                  .toInt(),
              5);
    EXPECT_EQ(tl::testing::folderChecksum(root), volumeBefore);

    // The review window shows the saved records on page 1 with the event
    // marks of the visible range.
    f.g.texts.str_all = QStringLiteral("All");
    f.g.texts.str_min = QStringLiteral("min");
    f.g.texts.str_hour = QStringLiteral("h");
    review::TForm_Review reviewWindow(f.g, *f.dm, f.messages);
    reviewWindow.show();
    auto *pages = reviewWindow.findChild<QTabWidget *>(QStringLiteral("Page_record"));
    pages->setCurrentIndex(1);
    EXPECT_EQ(reviewWindow.recordListCount(), 5);
    reviewWindow.SBtn_Spo2ADrawClick();
    // A reference into the window's series, not a copy, so it follows whatever the window draws
    // next.
    const auto &trend = reviewWindow.series().ss_spo2;
    int valid = 0;
    for (int i = 0; i < trend.count(); ++i)
        valid += !trend.isNull(i);
    // Only values from 1 to 100 count as valid. A generated 0 or 101 has to appear as a null point
    // in the trend, so both sides count the same samples over all 5 * 3000 values.
    int expectedValid = 0;
    for (const sim::OximeterDatRecord &r : generated)
        for (int j = 0; j < 3000; ++j)
            expectedValid += r.spo2[size_t(j)] >= 1 && r.spo2[size_t(j)] <= 100;
    EXPECT_EQ(valid, expectedValid);
    const QString seText = reviewWindow.findChild<QLabel *>(QStringLiteral("lblSeCnt"))->text();
    // The label is compared only if the trend was analysed; without an analysis it need not hold a
    // number.
    if (reviewWindow.trend().analyses()) {
        EXPECT_EQ(seText.toInt(), reviewWindow.series().ss_se.count());
    }
    // After the trend is drawn the last record, number 5, is the loaded one; the CSV export
    // further down uses it.
    EXPECT_EQ(reviewWindow.loadedCureNo(), 5);

    // The report button: the summary of the visible trend, kept as a PDF,
    // shows the event analysis's figures.
    platform::FakePrinters printers; // none installed: the PDF printer
    platform::FakeFileDialogs reportFiles;
    NoPrintDialog printDialog;
    // The fakes must be in place before the report button is clicked, so that the run uses them
    // for printers and file dialogs.
    reviewWindow.trendReport().setServices(printers, reportFiles, printDialog);
    bool chooserShown = false;
    // The zero timer fires only once an event loop runs, so the chooser is rejected after it has
    // opened and not inside this hook. With the chooser as context, the timer is dropped if the
    // chooser is destroyed first.
    reviewWindow.trendReport().chooserOpening = [&chooserShown](report::TForm_Print &chooser) {
        chooserShown = true;
        QTimer::singleShot(0, &chooser, [&chooser] { chooser.reject(); });
    };
    const int boxesBefore = f.messages.count();
    reviewWindow.SBtn_Spo2APrtClick();
    // An unchanged count means the report run raised no message box. The text of the last message
    // is read only when the check fails, so an empty list does no harm.
    ASSERT_EQ(f.messages.count(), boxesBefore) << f.messages.last().text.toStdString();
    ASSERT_TRUE(chooserShown);
    const report::ReportPages summary =
        reviewWindow.trendReport().lastSources().catalogue.pages(report::ReportKind::ComReport, {});
    ASSERT_EQ(summary.size(), 1);
    // The brief analysis and the time shares of the same run, one page each.
    EXPECT_EQ(reviewWindow.trendReport().lastSources().catalogue.pages(report::ReportKind::ListChart, {}).size(), 1);
    EXPECT_EQ(reviewWindow.trendReport().lastSources().catalogue.pages(report::ReportKind::TimeList, {}).size(), 1);
    QTemporaryDir pdfDir;
    {
        // The inner block matters: the painter is destroyed first and the writer after it, which
        // completes the file before it is opened for reading below.
        QPdfWriter pdf(pdfDir.filePath(QStringLiteral("summary.pdf")));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // Without margins the writer's width and height span the whole A4 sheet, which is the
        // rectangle the page is rendered into.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        report::renderPage(painter, summary[0], QRectF(0, 0, pdf.width(), pdf.height()));
    }
    QFile pdfFile(pdfDir.filePath(QStringLiteral("summary.pdf")));
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdfFile.readAll();
    // The character after the name is part of each pattern, so the page tree's "/Type /Pages"
    // entry is not counted as a page.
    EXPECT_EQ(pdfBytes.count("/Type /Page\n") + pdfBytes.count("/Type /Page\r") + pdfBytes.count("/Type /Page "), 1);
    const int seCount = reviewWindow.findChild<QLabel *>(QStringLiteral("lblSeCnt"))->text().toInt();
    EXPECT_EQ(seCount, reviewWindow.series().ss_se.count());
    // Stays empty if the summary has no such line, and then either branch below fails.
    QString odi;
    for (const report::PlacedItem &p : summary[0].items)
        if (p.item.text.startsWith(QLatin1String("ODI = ")))
            odi = p.item.text;
    // With 12 events the line has to begin "ODI = 12 / "; with none it is exactly "ODI = 0.00",
    // without a count.
    if (seCount > 0) {
        EXPECT_TRUE(odi.startsWith(QStringLiteral("ODI = %1 / ").arg(seCount))) << odi.toStdString();
    } else {
        EXPECT_EQ(odi, QStringLiteral("ODI = 0.00"));
    }

    // The shown record exported as CSV and imported into another patient:
    // the same samples, the same events, the next record number there.
    const auto spo2 = reviewWindow.series().spo2line.values();
    const auto pr = reviewWindow.series().prline.values();
    const int seMarks = reviewWindow.series().seline.count();
    const int peMarks = reviewWindow.series().peline.count();
    platform::FakeFileDialogs files;
    reviewWindow.setDesktop(&files, nullptr);
    const QString csv = f.dir.filePath(QStringLiteral("record5.csv"));
    // Each file dialog takes one queued answer, so the path is queued once for the export and
    // again for the import.
    files.answers.enqueue(csv);
    reviewWindow.SBtn_exportSpo2Click();
    ASSERT_TRUE(QFile::exists(csv));
    const int bob = patients.addPatient({{"CaseID", "P-8"}, {"Name", "Bob"}});
    reviewWindow.SBtn_ListClick();
    // Ann was added first and Bob second, so row 1 is Bob; the Spo2List check below confirms that
    // the import went to him.
    reviewWindow.findChild<QTableView *>(QStringLiteral("DBGrid1"))->selectRow(1);
    files.answers.enqueue(csv);
    reviewWindow.SBtn_importSpo2Click();
    ASSERT_TRUE(reviewWindow.recordsAdded());
    EXPECT_EQ(pages->currentIndex(), 1);
    // Record numbers run per patient: Ann's record 5 becomes Bob's record 1.
    EXPECT_EQ(reviewWindow.loadedCureNo(), 1);
    EXPECT_EQ(f.dm->absDB_main.scalar("select Spo2List from InfoAll_Table where IndexNo=:n", {{"n", bob}}).toInt(), 1);
    EXPECT_EQ(reviewWindow.series().spo2line.values(), spo2);
    EXPECT_EQ(reviewWindow.series().prline.values(), pr);
    EXPECT_EQ(reviewWindow.series().seline.count(), seMarks);
    EXPECT_EQ(reviewWindow.series().peline.count(), peMarks);
}

// Every type is ticked but only one of the two devices, so an entry may reach the tables only if
// both its type and its device are selected.
TEST(DataFileScenario, Rm44FileSavesTheTickedEntriesOfTheSelectedDevice)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository patients(f.dm->absDB_main);
    save::SavePatient patient;
    patient.indexNo = patients.addPatient({{"CaseID", "P-8"}, {"Name", "Bruno"}});
    patient.name = QStringLiteral("Bruno");

    // Two devices; the temperature of 36.55 degrees belongs to RM1001.
    sim::Rm44DatContent content = sim::sampleRm44Content(4, 60, 4, 4, 2, 5);
    // The last check expects 36.5 for this entry, so the save must drop the second decimal and
    // neither keep 36.55 nor round up to 36.6.
    content.temperatures[0].raw = 3655;
    const sim::GeneratedDataFile file = sim::makeRm44Dat(content);
    const datafiles::DataFileContents contents = datafiles::readRm44Dat(file.bytes);
    ASSERT_TRUE(contents.problems.isEmpty());
    download::RecordSlots recordSlots;
    datafiles::fillRecordSlots(contents, recordSlots);
    datafiles::storeDeviceIds(f.dm->absDB_main, contents);
    // Download_tmp gets one row per device, not one per entry.
    EXPECT_EQ(f.dm->absDB_main.scalar("select count(*) from Download_tmp").toInt(), 2);

    QStringList ids;
    for (const auto &row : contents.deviceIds)
        ids << row.id;
    // Ticks address a device by its position in this list, and the same list is passed to reset,
    // tickId and storeSelFlags. Its order must not change between those calls.
    ids.sort();
    downloadlists::DownloadSelection selection;
    selection.reset(ids, true);
    // Generic because the three lists hold different entry types that share only the deviceId
    // field used here.
    auto entryIds = [](const auto &list) {
        QStringList out;
        for (const auto &e : list)
            out << e.deviceId;
        return out;
    };
    selection.setEntries(downloadlists::kContinuous, entryIds(contents.records));
    selection.setEntries(downloadlists::kSpo2Spot, entryIds(contents.spotChecks));
    selection.setEntries(downloadlists::kTemperature, entryIds(contents.temperatures));
    for (int t = 0; t < downloadlists::kTypeCount; ++t)
        selection.tickTypeRow(t, true);
    // indexOf gives -1 for an unknown id, so the generated content has to include RM1001.
    selection.tickId(int(ids.indexOf(QStringLiteral("RM1001"))), true);
    selection.deviceTicksChanged();
    // Stored after deviceTicksChanged, so that the flags reflect the device tick just made.
    datafiles::storeSelFlags(f.dm->absDB_main, ids, selection.selFlags());

    save::SaveTexts texts;
    save::SaveOutcome outcome = save::SaveRm44Records(
        *f.dm, f.g.paths.dataDir, patient, datafiles::rm44Selection(contents, selection), recordSlots, texts);
    const int cont = selection.selectedCount(downloadlists::kContinuous);
    const int spots = selection.selectedCount(downloadlists::kSpo2Spot);
    const int temps = selection.selectedCount(downloadlists::kTemperature);
    EXPECT_EQ(cont, 2);
    EXPECT_EQ(spots, 2);
    EXPECT_EQ(temps, 2);
    EXPECT_EQ(outcome.saved, cont + spots + temps);
    // A table name cannot be bound as an SQL parameter, so it is joined into the text; the patient
    // number is bound as usual.
    auto count = [&](const char *table) {
        return f.dm->absDB_main
            .scalar(QStringLiteral("select count(*) from ") + QLatin1String(table)
                        + QStringLiteral(" where IndexNo=:n"),
                    {{"n", patient.indexNo}})
            .toInt();
    };
    EXPECT_EQ(count("CureInfo_Table"), cont);
    EXPECT_EQ(count("Spo2Dot_Table"), spots);
    EXPECT_EQ(count("TempDot_Table"), temps);
    // Entries of the other device must not have been stored; this looks at all patients, not just
    // Bruno.
    EXPECT_EQ(f.dm->absDB_main.scalar("select count(*) from CureInfo_Table where IDs<>'RM1001'").toInt(), 0);
    // The row is found by a close time, because exact equality could miss a floating-point value
    // that went through the database.
    EXPECT_DOUBLE_EQ(f.dm->absDB_main
                         .scalar("select TempVal from TempDot_Table where abs(EndTi - :t) < 1e-8",
                                 {{"t", contents.temperatures[0].time}})
                         .toDouble(),
                     36.5);
}

// The same run through the windows: the selection window hands the volume to
// the download window, which reads the file, lists it, and saves every
// ticked record for the chosen patient.
TEST(DataFileScenario, OximeterVolumeThroughTheDownloadWindow)
{
    core::testing::DmFixture f;
    ASSERT_EQ(f.dm->DataModuleCreate(), core::TDM::Result::Ready);
    db::PatientRepository patients(f.dm->absDB_main);
    // Cleo comes first so that Ann is not in row 0; a window that ignored the choice and saved to
    // the first patient would fail the checks below.
    patients.addPatient({{"CaseID", "P-6"}, {"Name", "Cleo"}});
    const int indexNo = patients.addPatient({{"CaseID", "P-7"}, {"Name", "Ann"}});

    platform::FakeRemovableVolumes volumes;
    const QString root = volumes.addVolume(QStringLiteral("Oximeter"));
    const QList<sim::OximeterDatRecord> generated = sim::sampleOximeterRecords(4, 2500, 23);
    // A record of 2500 samples takes 28 + 5000 = 5028 bytes, so starting about 3000 bytes before
    // the ring's end makes the first record cross it.
    const sim::GeneratedDataFile file = sim::makeOximeterDat(generated, datafiles::kOximeterRing.last - 3000);
    {
        QFile out(root + "/OXIMETER.DAT");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.bytes);
    }
    const QByteArray volumeBefore = tl::testing::folderChecksum(root);

    platform::VirtualScheduler scheduler;
    platform::FakeProcesses processes;
    IdleLinkSearch search;
    downloadui::TForm_download download(f.g, *f.dm, scheduler, f.messages);
    select::TForm_Select form(f.g, volumes, scheduler, f.messages, processes, search);
    // The outcome is handed to prepare before the window is shown, so it opens already knowing the
    // volume and file mode.
    form.showDownload = [&](const select::SelectOutcome &o) {
        download.prepare(o);
        download.show();
    };
    form.show();
    form.SBtnOkClick();
    scheduler.advance(3000);
    ASSERT_TRUE(download.isVisible());
    ASSERT_TRUE(download.fileMode());
    // Gives the download window virtual time for its own scheduled work before the list is
    // checked.
    scheduler.advance(1000);

    ASSERT_EQ(download.lists().listModel(downloadlists::kContinuous)->rowCount(), 4);
    download.lists().chkSpo2Cont->click();
    // The argument is a row counted from 0, so 1 means Ann.
    download.choosePatient(1);
    download.Btn_Arrow->click();
    // The clock is not advanced after the click, so the save has to be finished by the time the
    // click returns.
    EXPECT_FALSE(download.busy());

    QSqlQuery q = f.dm->absDB_main.run(
        QStringLiteral("select Start, Finish, TFileName from CureInfo_Table where IndexNo=:n order by CureNo"),
        {{"n", indexNo}});
    int k = 0;
    while (q.next()) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 4);
        const datafiles::ContinuousRecord &want = file.expected.records[k];
        EXPECT_DOUBLE_EQ(q.value(0).toDouble(), want.start);
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), want.end);
        records::TSpO2RecordFile back;
        ASSERT_TRUE(
            records::readSpO2Record(records::recordFilePath(f.g.paths.dataDir, indexNo, q.value(2).toString()), back));
        ASSERT_EQ(back.Datacnt, 2500);
        for (int j = 0; j < back.Datacnt; ++j) {
            ASSERT_EQ(back.spo2[size_t(j)], generated[k].spo2[size_t(j)]) << j;
            ASSERT_EQ(back.pr[size_t(j)], generated[k].pr[size_t(j)]) << j;
        }
        ++k;
    }
    EXPECT_EQ(k, 4);
    // Counts the rows of all patients; with Ann's four found above, this shows that Cleo received
    // none.
    EXPECT_EQ(f.dm->absDB_main.scalar("select count(*) from CureInfo_Table").toInt(), 4);
    EXPECT_EQ(f.dm->absDB_main.scalar("select Spo2List from InfoAll_Table where IndexNo=:n", {{"n", indexNo}}).toInt(),
              4);
    EXPECT_EQ(tl::testing::folderChecksum(root), volumeBefore);
}
