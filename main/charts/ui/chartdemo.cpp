// A generated night on eight stacked charts with a shared cursor, for looking
// at the chart widget by hand: drag the cursor with the left button, choose
// the window length, scroll with the bar. Writes a screenshot of the window
// when given a file name as its argument (then the window item and the
// scroll position may follow), or in the current folder on F12.
#include "charts/model/sampleseries.h"
#include "charts/ui/chartview.h"
#include "tl/dateformat.h"
#include "tl/datetime.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

using namespace tl;
using namespace tl::charts;

namespace {

struct Night {
    SampleSeries spo2, pr, se, pe, resp, snore, rr, body;
};

// Walks the night second by second. The slow channels get one point a second, resp and snore get
// 25, and se and pe only get a point at isolated moments.
void generate(Night &n, TDateTime start, int seconds)
{
    std::mt19937 rng(42);
    const MsTime t0 = toMs(start);
    for (int s = 0; s < seconds; ++s) {
        const MsTime t = t0 + MsTime(s) * 1000;
        // A 20-minute gap between two files after 3 hours.
        if (s >= 3 * 3600 && s < 3 * 3600 + 1200) {
            // One null stands for the whole gap and the other seconds add nothing. The event
            // series get no null, and events due inside the gap, such as the one at second 11970,
            // are left out.
            if (s == 3 * 3600)
                for (SampleSeries *x : {&n.spo2, &n.pr, &n.rr, &n.body, &n.resp, &n.snore})
                    x->addNull(t);
            continue;
        }
        // True for the last 39 seconds of every 25 minutes, 1461 to 1499 in the first round.
        const bool dip = s % 1500 > 1460;
        n.spo2.addPoint(t, dip ? 86.0 + (s % 7) : 95.0 + (rng() % 4));
        n.pr.addPoint(t, 62.0 + 8 * std::sin(s / 600.0) + (rng() % 3));
        n.rr.addPoint(t, 14.0 + (rng() % 4));
        // Steps through 1, 2 and 3, half an hour each, and returns to 1 at second 5400.
        n.body.addPoint(t, double(1 + (s / 1800) % 3));
        // Lands ten seconds into the dip. The value 2.5 is the middle of the 0 to 5 axis these
        // marks are drawn on.
        if (s % 1500 == 1470)
            n.se.addPoint(t, 2.5);
        if (s % 2300 == 100)
            n.pe.addPoint(t, 2.5);
        for (int k = 0; k < 25; ++k) {
            // 25 steps of 40 ms fill the second exactly: the last sample is at 960 ms, so times
            // keep rising into the next second.
            const MsTime tk = t + k * 40;
            // Counting samples across seconds keeps the wave unbroken. One period is 100 samples,
            // or 4 seconds.
            n.resp.addPoint(tk, 2000 + 900 * std::sin((s * 25 + k) * 2 * M_PI / 100.0) + (rng() % 100));
            n.snore.addPoint(tk, (s % 90 < 10) ? 300 + (rng() % 700) : (rng() % 40));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const TDateTime start = encodeDateTime(2026, 3, 28, 22, 0, 0);
    const int seconds = 8 * 3600;
    // The charts read the series through pointers, so this must outlive the views. Declared before
    // the window, it is destroyed after it.
    Night night;
    generate(night, start, seconds);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Charts"));
    auto *layout = new QVBoxLayout(&window);
    layout->setSpacing(0);
    ChartGroup group;
    struct Row {
        SampleSeries *data;
        SeriesKind kind;
        int32_t colour;
        double lo, hi;
        int height;
        const char *title;
    };
    const Row rows[] = {
        {&night.body, SeriesKind::ColouredBars, 0, 0, 4, 60, "Body"},
        {&night.spo2, SeriesKind::Line, 255, 80, 100, 110, "SpO2"},
        {&night.se, SeriesKind::EventMarks, 0xFF0000, 0, 5, 32, ""},
        {&night.pe, SeriesKind::EventMarks, 0xFF0000, 0, 5, 32, ""},
        {&night.pr, SeriesKind::Line, 32768, 40, 100, 110, "PR"},
        {&night.resp, SeriesKind::FastLine, 0x800000, 0, 4000, 110, "Flow"},
        {&night.snore, SeriesKind::FastLine, 0x808000, 0, 1200, 90, "Snore"},
        {&night.rr, SeriesKind::Line, 0x800080, 0, 30, 90, "RR"},
    };
    for (const Row &r : rows) {
        // The window owns the view as its parent, while the group only keeps a pointer.
        auto *view = new ChartView(&window);
        SeriesStyle style{r.kind, r.colour};
        style.valueColours = {0, 0x008000, 0x00FFFF, 0x0000FF};
        view->chart().addSeries(r.data, style);
        view->chart().leftAxis().setRange(r.lo, r.hi);
        view->chart().leftAxis().setTitle(QString::fromLatin1(r.title));
        view->chart().leftAxis().setLabelsVisible(r.kind != SeriesKind::EventMarks);
        view->chart().bottomAxis().setLabelPattern(QStringLiteral("hh:nn:ss"));
        view->chart().bottomAxis().setLabelsVisible(r.data == &night.rr);
        // Left and right margins are the same in every chart, so one pixel column means the same
        // time in all of them, as the shared cursor needs. Only the last chart has room below for
        // time labels.
        view->chart().setMargins(QMargins(44, 2, 10, r.data == &night.rr ? 18 : 2));
        view->setMinimumHeight(r.height);
        layout->addWidget(view, r.height);
        group.addChart(view);
    }

    auto *bar = new QHBoxLayout;
    auto *windowBox = new QComboBox(&window);
    // The minutes are stored as item data, which applyWindow reads back. A change in the number of
    // entries also affects the limit 4 used when the argument is clamped.
    const int minutes[] = {5, 30, 60, 120, 480};
    for (int m : minutes)
        windowBox->addItem(m < 60 ? QStringLiteral("%1 min").arg(m) : QStringLiteral("%1 h").arg(m / 60), m);
    auto *scroll = new QScrollBar(Qt::Horizontal, &window);
    auto *readout = new QLabel(&window);
    bar->addWidget(windowBox);
    bar->addWidget(scroll, 1);
    bar->addWidget(readout);
    layout->addLayout(bar);

    // One scroll step is a sixth of the window. For 60 minutes of the 8 hours that is 10 minutes,
    // and (480 - 60) / 10 gives a maximum of 42, which puts the last window at the end of the
    // night. The 1e-9 stops a rounding error from lifting 42 to 43.
    auto applyWindow = [&] {
        const TDateTime w = windowBox->currentData().toInt() / 1440.0;
        const TDateTime step = w / 6;
        const TDateTime span = double(seconds) / 86400.0;
        scroll->setMaximum(span > w ? int(std::ceil((span - w) / step - 1e-9)) : 0);
        // Read after the maximum is set, since lowering the maximum can pull the value down with
        // it.
        const TDateTime from = start + scroll->value() * step;
        group.setBottomRange(from, from + w);
    };
    auto readAt = [&](int x) {
        group.setCursorX(x);
        readout->setText(formatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), group.charts().front()->valueAt(x)));
    };
    QObject::connect(windowBox, &QComboBox::currentIndexChanged, &window, [&] { applyWindow(); });
    QObject::connect(scroll, &QScrollBar::valueChanged, &window, [&] { applyWindow(); });
    for (ChartView *v : group.charts()) {
        // A press carries the one button that caused it, so it is compared whole. A move carries
        // the set of held buttons, so the left one is tested as a bit.
        QObject::connect(v, &ChartView::chartMousePressed, &window, [&](Qt::MouseButton b, int x) {
            if (b == Qt::LeftButton)
                readAt(x);
        });
        QObject::connect(v, &ChartView::chartMouseMoved, &window, [&](Qt::MouseButtons b, int x) {
            if (b & Qt::LeftButton)
                readAt(x);
        });
    }
    // Text that is no number reads as 0, the 5-minute item, and 9 becomes 4. Item 0 is already
    // current after filling the box, so choosing it emits no signal and applyWindow must be called
    // directly.
    windowBox->setCurrentIndex(argc > 2 ? std::clamp(atoi(argv[2]), 0, 4) : 4);
    applyWindow();
    window.resize(1100, 800);
    window.show();
    // Waits until the window is laid out, because columnOf depends on the chart's real width. The
    // cursor goes to 3.02 hours, 72 seconds into the gap.
    QTimer::singleShot(100, &window, [&] {
        if (argc > 3)
            scroll->setValue(atoi(argv[3]));
        readAt(group.charts().front()->columnOf(start + 3.02 / 24));
    });

    // F12 saves a picture of the window in the current folder.
    int shots = 0;
    auto *shot = new QShortcut(QKeySequence(Qt::Key_F12), &window);
    QObject::connect(shot, &QShortcut::activated, &window,
                     [&] { window.grab().save(QStringLiteral("chartdemo-%1.png").arg(++shots)); });

    if (argc > 1) {
        const QString file = QString::fromLocal8Bit(argv[1]);
        // Fires after the 100 ms timer, so the picture shows the scroll position and cursor set
        // there. The file name is captured by copy because it is gone when this block ends.
        QTimer::singleShot(300, &window, [&window, &app, file] {
            window.grab().save(file);
            app.quit();
        });
    }
    return app.exec();
}
