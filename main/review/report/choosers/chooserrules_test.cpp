// The report choosers' rules: the radio buttons across both group boxes, the
// preview button's choice, the composite lists, the preview's report buttons
// and the event sentences; the catalogue's composite order.
#include "review/report/choosers/chooserrules.h"

#include "core/settings/languagetexts.h"
#include "core/settings/parasettings.h"
#include "review/report/choosers/reportcatalogue.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::report;
using K = ReportKind;
using Action = PreviewDecision::Action;

namespace {

// Turns a list into one comma-separated string, so a single comparison checks both content and
// order, and a failure prints readable form names. An empty list gives an empty string.
std::string names(const QList<ReportKind> &kinds)
{
    QStringList out;
    for (ReportKind k : kinds)
        out << reportFormName(k);
    return out.join(QLatin1Char(',')).toStdString();
}

// Hypopnea and apnea counts stay 0, so ApnReport is disabled on a sleep chooser shown with these
// counts, whatever its row count.
ChooserCounts spo2Counts(int seEvents)
{
    ChooserCounts c;
    c.SeEventCount = seEvents;
    c.RangeSampleCount = 3600;
    c.ReportAnalysisOk = true;
    return c;
}

} // namespace

TEST(SnuPrintChooser, OneRadioButtonAcrossBothBoxes)
{
    SnuPrintChooserRules r;
    r.show(spo2Counts(3), 0, 5);
    EXPECT_TRUE(r.isChecked(K::SleepReport));
    EXPECT_EQ(r.preview(), (PreviewDecision{Action::Preview, K::SleepReport}));

    // TimeList belongs to the SpO2 group and SleepReport to the sleep group, so this click has to
    // clear a flag across the group boxes.
    r.check(K::TimeList);
    for (ReportKind k : AllReportKinds)
        EXPECT_EQ(r.isChecked(k), k == K::TimeList) << reportFormName(k).toStdString();
    EXPECT_EQ(r.preview(), (PreviewDecision{Action::Preview, K::TimeList}));

    r.check(K::ComReport);
    // check() on the sleep chooser does not ask isEnabled(), so the flag moves to ApnReport
    // although show() got 0 apnea rows.
    r.check(K::ApnReport);
    for (ReportKind k : AllReportKinds)
        EXPECT_EQ(r.isChecked(k), k == K::ApnReport) << reportFormName(k).toStdString();
}

TEST(PrintChooser, DesaturationListNeedsCountedEventsAndRows)
{
    // The rows cover the four combinations of events and rows being zero or positive; only 3
    // events with 3 rows enable the desaturation list.
    struct Case {
        int seEvents;
        int desRows;
        bool desEnabled;
        const char *composite;
    } cases[] = {
        {3, 3, true, "Form_comReport,Form_ListChart,Form_TimeList,Form_desReport"},
        {0, 0, false, "Form_comReport,Form_ListChart,Form_TimeList"},
        // Counted but no EventInfo_Table row for the patient: left out of the
        // composite too, as from the single preview.
        {3, 0, false, "Form_comReport,Form_ListChart,Form_TimeList"},
        {0, 2, false, "Form_comReport,Form_ListChart,Form_TimeList"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "events " << c.seEvents << " rows " << c.desRows);
        PrintChooserRules r;
        r.show(spo2Counts(c.seEvents), c.desRows);
        EXPECT_TRUE(r.isChecked(K::ComReport));
        EXPECT_EQ(r.preview(), (PreviewDecision{Action::Preview, K::ComReport}));
        EXPECT_EQ(r.isEnabled(K::DesReport), c.desEnabled);
        EXPECT_EQ(names(r.compositeReports()), c.composite);
        // A disabled DesReport can still be checked through the rules, which is how preview()
        // comes to answer NoSeData in the last three cases.
        r.check(K::DesReport);
        EXPECT_EQ(r.preview().action, c.desEnabled ? Action::Preview : Action::NoSeData);
        const ReportButtons b = r.previewButtons();
        // The button stays visible in each case and only drops out of the enabled list; the sleep
        // chooser hides it instead.
        EXPECT_EQ(names(b.visible), "Form_comReport,Form_ListChart,Form_TimeList,Form_desReport");
        EXPECT_EQ(b.enabled.contains(K::DesReport), c.desEnabled);
        EXPECT_EQ(b.pressed, K::DesReport);
    }
}

TEST(PrintChooser, SleepFormsAreNotOnIt)
{
    PrintChooserRules r;
    r.show(spo2Counts(1), 1);
    // The click is dropped before it reaches the radio flags, so the ComReport set by show() must
    // survive it.
    r.check(K::SleepReport);
    EXPECT_TRUE(r.isChecked(K::ComReport));
    EXPECT_FALSE(r.isEnabled(K::ApnReport));
}

TEST(SnuPrintChooser, CompositeFollowsTheBoxesAndWhatCanBeShown)
{
    // The counts are filled by position: desaturations, hypopneas, apneas, samples, then whether
    // the SpO2 analysis is usable. So {2, 1, 0, 3600, true} means 2 desaturations, 1 hypopnea and
    // no apnea. A new field in the middle of ChooserCounts would shift these values.
    struct Case {
        const char *name;
        ChooserCounts counts;
        int apnRows;
        int desRows;
        QList<ReportKind> unticked;
        const char *composite;
    } cases[] = {
        {"everything",
         {2, 1, 1, 3600, true},
         2,
         2,
         {},
         "Form_Report,Form_apnReport,Form_comReport,Form_ListChart,Form_TimeList,Form_desReport"},
        {"no hypopnea or apnea",
         {2, 0, 0, 3600, true},
         0,
         2,
         {},
         "Form_Report,Form_comReport,Form_ListChart,Form_TimeList,Form_desReport"},
        {"events counted, no SnuEvent_Table row",
         {2, 1, 0, 3600, true},
         0,
         2,
         {},
         "Form_Report,Form_comReport,Form_ListChart,Form_TimeList,Form_desReport"},
        {"desaturations counted, no rows",
         {2, 1, 0, 3600, true},
         1,
         0,
         {},
         "Form_Report,Form_apnReport,Form_comReport,Form_ListChart,Form_TimeList"},
        {"no SpO2 samples", {0, 1, 1, 0, false}, 1, 0, {}, "Form_Report,Form_apnReport"},
        {"samples but no usable SpO2 analysis", {0, 1, 1, 200, false}, 1, 0, {}, "Form_Report,Form_apnReport"},
        {"some unticked",
         {2, 1, 1, 3600, true},
         1,
         2,
         {K::SleepReport, K::ListChart},
         "Form_apnReport,Form_comReport,Form_TimeList,Form_desReport"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SnuPrintChooserRules r;
        r.show(c.counts, c.apnRows, c.desRows);
        // show() ticks the boxes of forms without data as well, so this holds in each case,
        // including those where the SpO2 group is hidden.
        for (ReportKind k : AllReportKinds)
            EXPECT_TRUE(r.isSelected(k));
        // Unticking has to follow show(), which selects everything again and would undo it.
        for (ReportKind k : c.unticked)
            r.setSelected(k, false);
        // The list has to be built before SelectedReportCount() is read, because building it is
        // what stores the count.
        const QList<ReportKind> list = r.compositeReports();
        EXPECT_EQ(names(list), c.composite);
        EXPECT_EQ(r.SelectedReportCount(), list.size());
        EXPECT_EQ(r.spo2BoxVisible(), c.counts.ReportAnalysisOk);
        // Uses the composite as the expected answer: "apn" occurs in it only through
        // Form_apnReport. This works while no case unticks ApnReport; such a case would drop the
        // form from the composite but leave its box visible.
        EXPECT_EQ(r.selectBoxVisible(K::ApnReport), QString::fromLatin1(c.composite).contains("apn"));
    }
}

TEST(SnuPrintChooser, NothingTickedLeavesAnEmptyComposite)
{
    SnuPrintChooserRules r;
    r.show({2, 1, 1, 3600, true}, 1, 2);
    // Six forms first, so the zero below shows that the stored count is replaced by the second
    // call and not merely left at its initial value.
    ASSERT_EQ(r.compositeReports().size(), 6);
    r.selectAll(false);
    EXPECT_TRUE(r.compositeReports().isEmpty());
    EXPECT_EQ(r.SelectedReportCount(), 0);
}

TEST(ReportButtons, VisibilityFollowsTheChooser)
{
    // The second case has 1 hypopnea and no apnea and still shows ApnReport, as either count will
    // do. The last one keeps the SpO2 forms but loses DesReport, having 0 events and 0 rows.
    struct Case {
        const char *name;
        ChooserCounts counts;
        int apnRows;
        int desRows;
        const char *visible;
    } cases[] = {
        {"all",
         {2, 1, 1, 3600, true},
         1,
         1,
         "Form_Report,Form_apnReport,Form_comReport,Form_ListChart,Form_TimeList,Form_desReport"},
        {"no SpO2 data", {0, 1, 0, 0, false}, 1, 0, "Form_Report,Form_apnReport"},
        {"no SpO2 data, no apnea", {0, 0, 0, 0, false}, 0, 0, "Form_Report"},
        {"no desaturation",
         {0, 0, 2, 3600, true},
         2,
         0,
         "Form_Report,Form_apnReport,Form_comReport,Form_ListChart,Form_TimeList"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SnuPrintChooserRules r;
        r.show(c.counts, c.apnRows, c.desRows);
        const ReportButtons b = r.previewButtons();
        EXPECT_EQ(names(b.visible), c.visible);
        // A form without data is left out of visible here, so nothing remains to be shown as
        // disabled.
        EXPECT_EQ(b.enabled, b.visible);
        EXPECT_EQ(b.pressed, K::SleepReport);
        EXPECT_TRUE(b.shown());
    }
}

TEST(ChooserCaptions, SentencesAndLevelCaptions)
{
    // The five numbers differ from one another, so a sentence built from the wrong setting would
    // fail the comparison.
    core::ParaSettings para;
    para.spo2drop = 4;
    para.spo2time = 10;
    para.prchange = 6;
    para.prtime = 8;
    para.eventlevel = 88;
    core::LanguageTexts t;
    t.SentenceSE = {QStringLiteral("drop"), QStringLiteral("% for"), QStringLiteral("s")};
    t.SentencePE = {QStringLiteral("change"), QStringLiteral("bpm for"), QStringLiteral("s")};
    // The blanks inside these two texts are needed, since the code joins them to the level
    // directly; the texts for the brief analysis below go without, as the code adds the blank.
    t.Spo2Level88 = {QStringLiteral("at or below "), QStringLiteral(" %")};
    t.Spo2Level8e = {QStringLiteral("events <="), QStringLiteral("count")};
    t.Spo2Level8t = {QStringLiteral("time <="), QStringLiteral("(hh:mm:ss)")};

    const auto com = chooserCaptions(K::ComReport, para, t);
    EXPECT_EQ(com.value("QRLabel30"), "drop 4 % for 10 s");
    EXPECT_EQ(com.value("QRLabel26"), "change 6 bpm for 8 s");
    EXPECT_EQ(com.value("QRLab_88"), "at or below 88 %");
    // The level captions of the two forms use different labels, and neither form may receive those
    // of the other.
    EXPECT_FALSE(com.contains("QRLabel28"));

    const auto list = chooserCaptions(K::ListChart, para, t);
    EXPECT_EQ(list.value("QRLabel30"), "drop 4 % for 10 s");
    EXPECT_EQ(list.value("QRLabel28"), "events <= 88 %");
    EXPECT_EQ(list.value("QRLabel34"), "count");
    EXPECT_EQ(list.value("QRLabel32"), "time <= 88 %");
    EXPECT_EQ(list.value("QRLabel31"), "(hh:mm:ss)");
    EXPECT_FALSE(list.contains("QRLab_88"));

    EXPECT_TRUE(chooserCaptions(K::TimeList, para, t).isEmpty());
}

TEST(ReportCatalogue, CompositeIsThePageListsInTheOrderGiven)
{
    ReportCatalogue catalogue;
    std::vector<QString> asked;
    // Registers a page builder that notes the caption "who" it was given and returns pageCount
    // pages with one label each, such as "Form_desReport2" for the second page. kind and pageCount
    // are captured by value because the builder runs after this call has returned; asked is shared
    // by reference to collect the calls.
    auto fake = [&](ReportKind kind, int pageCount) {
        catalogue.add(kind, {[&asked, kind, pageCount](const ReportInputs &in) {
                                 asked.push_back(in.captions.value("who"));
                                 ReportPages pages;
                                 for (int p = 1; p <= pageCount; ++p) {
                                     const ReportItem item = ReportItem::label(
                                         QRectF(0, 0, 10, 10), reportFormName(kind) + QString::number(p));
                                     pages.append(ReportPage{QSizeF(210, 297), {PlacedItem{item, item.rectMm}}});
                                 }
                                 return pages;
                             },
                             {}});
    };
    fake(K::ComReport, 1);
    fake(K::DesReport, 2);
    fake(K::SleepReport, 1);
    // An empty page function with a row count of 7: the two halves of an entry are looked up
    // separately.
    catalogue.add(K::ApnReport, {{}, [] { return 7; }});

    EXPECT_FALSE(catalogue.contains(K::ApnReport)); // a row count alone shows nothing
    EXPECT_EQ(catalogue.rowCount(K::ApnReport), 7);
    EXPECT_EQ(catalogue.rowCount(K::TimeList), 0);

    const ReportPages pages =
        catalogue.composite({K::SleepReport, K::TimeList, K::DesReport, K::ComReport}, [](ReportKind k) {
            ReportInputs in;
            in.captions["who"] = reportFormName(k);
            return in;
        });
    QStringList texts;
    for (const ReportPage &p : pages)
        texts << p.items.at(0).item.text;
    EXPECT_EQ(texts.join(','), "Form_Report1,Form_desReport1,Form_desReport2,Form_comReport1");
    // DesReport appears once although it gives two pages: a builder runs once per form and
    // receives the inputs made for its own kind.
    EXPECT_EQ(asked, (std::vector<QString>{"Form_Report", "Form_desReport", "Form_comReport"}));
}
