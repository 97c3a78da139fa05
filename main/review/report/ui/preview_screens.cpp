// Pictures of the preview window with a two-page report:
// preview_screens <language 1..7> <output file>. Run under Xvfb.
#include "core/settings/globals.h"
#include "review/report/ui/previewwin.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "shippedlan.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <iostream>

using namespace tl;
using namespace tl::report;

// Builds a report by hand, opens the real preview window on it with fake desktop services, and
// lets two timers place a hint and then take the picture before the program ends.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: preview_screens <language 1..7> <output file>\n";
        return 2;
    }
    core::AppGlobals g;
    // The application folder is taken as the parent of the shipped language folder, so the window
    // loads the real texts.
    g.paths = AppPaths::forAppDir(tl::testing::shippedLanDir() + QStringLiteral("/.."));
    g.LanguageIndex = QString::fromLocal8Bit(argv[1]).toInt();
    const QString out = QString::fromLocal8Bit(argv[2]);

    ReportPages pages;
    for (int p = 1; p <= 2; ++p) {
        ReportPage page{QSizeF(210, 297), {}};
        // An item is placed exactly at its own rectangle, in millimetres from the page corner.
        const auto add = [&page](const ReportItem &item) { page.items.append(PlacedItem{item, item.rectMm}); };
        add(ReportItem::label(QRectF(20, 15, 170, 10), QStringLiteral("Oximetry report – Müller-Lüdenscheidt 张伟")));
        add(ReportItem::line(QRectF(20, 27, 170, 0.5)));
        // Rows are 8 mm apart: the last one starts at 32 + 19 * 8 = 184 and ends at 190, well
        // inside the frame, which ends at 287.
        for (int row = 0; row < 20; ++row)
            add(ReportItem::label(QRectF(20, 32 + row * 8, 170, 6),
                                  QStringLiteral("Page %1, row %2: SpO2 95,5 %").arg(p).arg(row + 1)));
        add(ReportItem::frame(QRectF(15, 10, 180, 277)));
        pages.append(page);
    }
    platform::FakeMessages messages;
    platform::FakeFileDialogs files;
    platform::FakePrinters printers;
    SystemPrintDialog dialog(nullptr);
    PreviewWin w(g, pages, PreviewWin::Services{messages, files, printers, dialog});
    w.resize(1024, 635);
    w.show();
    // The window fits its page to the width again 1000 ms after showing, so the hint is placed
    // after that.
    QTimer::singleShot(1500, [&] {
        // The window's title and one hint, so the language shows in the picture.
        auto *save = w.findChild<QToolButton *>(QStringLiteral("ToolButton3"));
        QToolTip::showText(save->mapToGlobal(QPoint(10, 30)),
                           w.windowTitle() + QStringLiteral(" | ") + save->toolTip());
    });
    // A second later the hint has had time to appear. grabWindow(0) takes the whole screen, since
    // the hint is a window of its own.
    QTimer::singleShot(2500, [&] {
        if (!w.screen()->grabWindow(0).save(out))
            std::cerr << "cannot save " << out.toStdString() << "\n";
        app.quit();
    });
    return app.exec();
}
