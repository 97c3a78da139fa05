/*
 * Builds the landscape page shared by the spot-check and temperature reports. Two thin loaders
 * differ only in the title key they hand to loadSpot, and two thin builders differ only in the
 * statistics rows they hand to spotPage. spotPage stacks record row, chart, statistics rows and
 * closing block from top to bottom with a running y, which also gives the height of the detail
 * band.
 */
#include "review/report/forms/spotreports.h"

#include "review/report/forms/formblocks.h"
#include "review/report/forms/reportforms.h"

namespace tl::report {

using namespace formblocks;

namespace {

constexpr double LandscapeWidthMm = 277.0;         // A4 across less 10 mm on each side
constexpr double EmptyHeaderMm = 10 * 25.4 / 96.0; // the empty page header, 10 pixels

// Language keys in the same order as the targets in loadSpot. The two lists are paired by index,
// so a key added here needs its target at the same place.
const char *const SpotKeys[] = {"lblTotalT", "lblMax", "lblMin", "lblAve", "rowPr", "rowTemp"};

// With no language file the six words and the title are empty strings; the builders then choose a
// fallback head for some rows.
SpotReportTexts loadSpot(const tl::core::LanguageFile *file, const char *titleKey)
{
    const QString section = QStringLiteral("Form_PrtTemp");
    SpotReportTexts t;
    t.header = loadHeaderWords(file, section);
    t.header.Analyzed.clear(); // these reports show no analysed time
    t.header.Title = file ? file->text(section, QString::fromLatin1(titleKey)) : QString();
    QString *const targets[] = {&t.lblTotalT, &t.lblMax, &t.lblMin, &t.lblAve, &t.rowPr, &t.rowTemp};
    for (size_t i = 0; i < std::size(SpotKeys); ++i)
        *targets[i] = file ? file->text(section, QString::fromLatin1(SpotKeys[i])) : QString();
    return t;
}

// One line of statistics. The head is the printed text itself, while the four pointers are names
// under which the figures are looked up in the label values.
struct StatsRow {
    QString head;
    const char *total, *max, *min, *ave;
};

ReportDefinition spotPage(const SpotReportTexts &t, const HospitalHeader &hospital, const LabelValues &values,
                          const QImage &chart, std::initializer_list<StatsRow> rows)
{
    ReportDefinition r;
    r.page.orientation = PageSetup::Orientation::Landscape;
    r.page.marginsMm = QMarginsF(10, 5, 10, 10);

    BandBuilder title(values, LandscapeWidthMm);
    headerBlock(title, t.header, hospital);

    BandBuilder d(values, LandscapeWidthMm);
    // Positions in the portrait design width, stretched across the page.
    d.word(0, 0, 18, t.header.RcdTime);
    d.value(18, 0, 44, "QRLab_SysBegin");
    d.word(64, 0, 18, t.header.RcdEnd);
    d.value(82, 0, 44, "QRLab_SysEnd");
    d.word(128, 0, 18, t.header.Duration);
    d.value(146, 0, 50, "QRLab_SysDuration");
    // At 96 pixels to the inch, 1046 x 177 pixels is 276.75 x 46.83 mm, so the chart just fits the
    // 277 mm width. A wider picture would get a negative left edge.
    const QSizeF picture = pictureSizeMm(SpotChartPixels);
    d.add(ReportItem::picture(QRectF((LandscapeWidthMm - picture.width()) / 2, 7, picture.width(), picture.height()),
                              chart));
    // The chart starts at 7 and is 46.83 high, so the first row lies at 55.83. Two rows of 6 mm
    // bring y to 67.83.
    double y = 7 + picture.height() + 2;
    for (const StatsRow &row : rows) {
        d.word(0, y, 18, row.head);
        const std::pair<const QString &, const char *> pairs[] = {{t.lblTotalT, row.total},
                                                                  {t.lblMax, row.max},
                                                                  {t.lblMin, row.min},
                                                                  {t.lblAve, row.ave}};
        // Four pairs of 25 + 19.5 = 44.5 mm after the 18 mm head end at 18 + 178 = 196, the full
        // design width. Widening a column pushes the last one off the page.
        double x = 18;
        for (const auto &[word, name] : pairs) {
            d.word(x, y, 25, word);
            d.value(x + 25, y, 19.5, name);
            x += 44.5;
        }
        y += 6;
    }
    d.setTop(y + 2);
    closingBlock(d, t.header);

    // The height of the detail band repeats the y + 2 given to setTop, so both must change
    // together or the closing block no longer fits its band.
    r.bands = {ReportBand{BandKind::PageHeader, EmptyHeaderMm, {}},
               ReportBand{BandKind::Title, HeaderBlockMm, title.items()},
               ReportBand{BandKind::Detail, y + 2 + ClosingBlockMm, d.items()}};
    return r;
}

} // namespace

SpotReportTexts LoadSpotReportTexts(const tl::core::LanguageFile *file) { return loadSpot(file, "TitleSpo2"); }
SpotReportTexts LoadTempReportTexts(const tl::core::LanguageFile *file) { return loadSpot(file, "Title"); }

// The SpO2 head comes from the label values, since the language section has no word for it; the
// pulse row falls back to "PR".
ReportDefinition buildSpotReport(const SpotReportTexts &t, const HospitalHeader &hospital, const LabelValues &values,
                                 const QImage &chart)
{
    return spotPage(t, hospital, values, chart,
                    {{values.value(QStringLiteral("qrlbl_Title1")), "qrlbl_spTotalVal", "qrlbl_SpMaxVal",
                      "qrlbl_SpMinVal", "qrlbl_SpAveVal"},
                     {t.rowPr.isEmpty() ? QStringLiteral("PR") : t.rowPr, "qrlbl_prTotalVal", "qrlbl_PrMaxVal",
                      "qrlbl_PrMinVal", "qrlbl_PrAveVal"}});
}

// Here the language word comes first and the label's text is the fallback.
ReportDefinition buildTempReport(const SpotReportTexts &t, const HospitalHeader &hospital, const LabelValues &values,
                                 const QImage &chart)
{
    return spotPage(t, hospital, values, chart,
                    {{t.rowTemp.isEmpty() ? values.value(QStringLiteral("qrlbl_Title1")) : t.rowTemp, "qrlbl_TotalVal",
                      "qrlbl_MaxVal", "qrlbl_MinVal", "qrlbl_AveVal"}});
}

} // namespace tl::report
