// The report choosers for a look and a keyboard run under Xvfb:
// chooser_screens <language 1..7> <print|snu> [no-spo2]
// The summary is the real form with sample values; the other forms are
// stand-in pages. The program ends when the chooser closes.
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "core/texts/languagefile.h"
#include "review/report/choosers/spo2entries.h"
#include "review/report/forms/reportforms.h"
#include "review/report/ui/form_print.h"
#include "review/report/ui/form_snuprint.h"
#include "tl/platform/desktopservices.h"
#include "screenpictures.h"
#include "shippedlan.h"

#include <QApplication>
#include <QPainter>

#include <iostream>

using namespace tl;
using namespace tl::report;

namespace {

// Each page carries the form's name with its page number and a frame, which is enough to tell in
// the preview which report is shown and which page of it.
ReportPages standIn(ReportKind kind, int pageCount)
{
    ReportPages pages;
    for (int p = 1; p <= pageCount; ++p) {
        ReportPage page{QSizeF(210, 297), {}};
        const auto add = [&page](const ReportItem &item) { page.items.append(PlacedItem{item, item.rectMm}); };
        add(ReportItem::label(QRectF(20, 20, 170, 10), reportFormName(kind) + QStringLiteral(" – page %1").arg(p)));
        add(ReportItem::frame(QRectF(15, 10, 180, 277)));
        pages.append(page);
    }
    return pages;
}

// Draws a zigzag that depends only on the size, so repeated runs give the same picture.
QImage sampleTrend(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::darkBlue, 2));
    // Each segment ends at the height where the next one starts, so the line has no gaps. The
    // offset below one third of the height runs through x * 7 % 23: the first segment goes from 7
    // to 14, the next from 14 to 21, the third from 21 to 5.
    for (int x = 1; x < size.width(); ++x)
        p.drawLine(x - 1, size.height() / 3 + (x * 7 % 23), x, size.height() / 3 + ((x + 1) * 7 % 23));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: chooser_screens <language 1..7> <print|snu> [no-spo2]\n";
        return 2;
    }
    core::AppGlobals g;
    // The folder above the shipped language files stands in for the program folder, from which the
    // paths are derived.
    g.paths = AppPaths::forAppDir(tl::testing::shippedLanDir() + QStringLiteral("/.."));
    // A word that is not a number becomes 0 here, which is outside the 1 to 7 of the usage line.
    g.LanguageIndex = QString::fromLocal8Bit(argv[1]).toInt();
    // Only "snu" opens the sleep chooser; any other word, not just "print", leads to the SpO2
    // chooser.
    const bool sleep = QLatin1String(argv[2]) == QLatin1String("snu");
    const bool noSpo2 = argc > 3 && QLatin1String(argv[3]) == QLatin1String("no-spo2");
    g.para.spo2drop = 4;
    g.para.spo2time = 10;
    g.para.prchange = 6;
    g.para.prtime = 8;
    g.para.eventlevel = 88;
    const auto file = core::openLanguageFile(g);
    // When no language file can be opened the texts simply stay as they are and the chooser still
    // opens.
    if (file) {
        const QString v = QStringLiteral("Var_def");
        // The sentence keys count from 1 while the array counts from 0: entry 0 is read from
        // lblSE1 and lblPE1.
        for (int i = 0; i < 3; ++i) {
            g.texts.SentenceSE[size_t(i)] = file->text(v, QStringLiteral("lblSE%1").arg(i + 1));
            g.texts.SentencePE[size_t(i)] = file->text(v, QStringLiteral("lblPE%1").arg(i + 1));
        }
        // These keys count from 0, so the two entries come from spo2_880 and spo2_881.
        for (int j = 0; j < 2; ++j)
            g.texts.Spo2Level88[size_t(j)] = file->text(v, QStringLiteral("spo2_88%1").arg(j));
        g.texts.noSeData = file->text(v, QStringLiteral("noSeData"));
        g.texts.selData = file->text(v, QStringLiteral("selData"));
        g.texts.sysInfo = file->text(v, QStringLiteral("sysInfo"));
        g.texts.sysWarn = file->text(v, QStringLiteral("sysWarn"));
    }

    LabelValues values;
    values[QStringLiteral("QRLab_TName")] = QStringLiteral("Müller-Lüdenscheidt 张伟");
    values[QStringLiteral("QRLab_THeight")] = QStringLiteral("172,5 cm");
    values[QStringLiteral("lblBMI")] = QStringLiteral("BMI = 22.5");
    values[QStringLiteral("Qhispo2")] = QStringLiteral("99");
    values[QStringLiteral("QRLab_ODIVal")] = QStringLiteral("ODI = 12 / 7.50000 = 1.60");
    // The loader takes a pointer to the file inside the optional, or null when there is none.
    const ComReportTexts comTexts = LoadComReportTexts(file ? &*file : nullptr);

    ChooserSources s;
    // The desaturation list gets two pages so that paging can be tried. Every kind reports three
    // rows, also in a no-spo2 run.
    for (ReportKind kind : AllReportKinds)
        s.catalogue.add(kind,
                        {[kind](const ReportInputs &) { return standIn(kind, kind == ReportKind::DesReport ? 2 : 1); },
                         [] { return 3; }});
    s.catalogue.add(
        ReportKind::ComReport,
        comReportEntry(
            comTexts,
            {QStringLiteral("Hôpital Saint-Éloi"), QStringLiteral("Rue de la Paix 1"), QStringLiteral("+33 1 23"), {}},
            values, sampleTrend(ComReportTrendPixels)));
    // With no-spo2 the 3, the 3600 and the final flag turn into 0, 0 and false; the 2 and the 1
    // stay as they are.
    s.counts = {noSpo2 ? 0 : 3, 2, 1, noSpo2 ? 0 : 3600, !noSpo2};
    s.eventChart = [] { return sampleTrend({345, 257}); };
    s.timeChart = [] { return sampleTrend({345, 257}); };
    s.sleepTrend = [] { return sampleTrend({738, 610}); };

    // Where the keyboard is, for a run driven by keys alone.
    tl::testing::traceFocus(app, std::cerr, "focus: ");
    // The services are declared before the choosers that use them and so outlive them.
    platform::MessageBoxes messages;
    platform::FileDialogs files;
    platform::SystemPrinters printers;
    SystemPrintDialog dialog(nullptr);
    const PreviewWin::Services services{messages, files, printers, dialog};
    if (sleep) {
        TForm_snuPrint w(g, services);
        w.setSources(s);
        // Closing the chooser in the ordinary way gives a dialog result of 0 or 1, and both end
        // the program with exit code 0.
        return w.exec() >= 0 ? 0 : 1;
    }
    TForm_Print w(g, services);
    w.setSources(s);
    return w.exec() >= 0 ? 0 : 1;
}
