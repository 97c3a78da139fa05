/*
 * Computes where the main window's buttons and labels go from sizes alone, without touching a
 * widget.
 */
#include "core/mainwindow/mainlayout.h"

namespace tl::core {

namespace {
// Integer division truncating towards zero, as the layout arithmetic asks.
int divTrunc(int a, int b) { return a / b; }
} // namespace

MainButtonLayout layoutMainButtons(QSize panel, QSize button, int labelHeight)
{
    MainButtonLayout out;
    const int w = button.width();
    const int h = button.height();
    // Two rows leave three gaps: (606 - 2 * 160) / 3 = 95 at the design size.
    out.gapY = divTrunc(panel.height() - 2 * h, 3);
    if (out.gapY < 0)
        out.gapY = 0;
    // Five columns leave six gaps: (1045 - 5 * 200) / 6 = 7.
    out.gapX = divTrunc(panel.width() - 5 * w, 6);
    const int rowTop[2] = {out.gapY, out.gapY + h + out.gapY};
    for (int row = 0; row < 2; ++row) {
        int left = out.gapX;
        for (int col = 0; col < 5; ++col) {
            const int i = row * 5 + col;
            out.buttons[size_t(i)] = QRect(left, rowTop[row], w, h);
            out.labels[size_t(i)] = QRect(left, rowTop[row] + h - labelHeight, w, labelHeight);
            left += w + out.gapX;
        }
    }
    return out;
}

} // namespace tl::core
