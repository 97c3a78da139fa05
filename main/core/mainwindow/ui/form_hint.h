#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace tl::core {

struct AppGlobals;

// The waiting notice of the download window: a fixed-size box without
// title-bar buttons whose progress the download window's timers move.
class TForm_hint : public QDialog
{
public:
    explicit TForm_hint(AppGlobals &g, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override { } // Escape does not close it; the work does

private:
    AppGlobals &m_g;
};

} // namespace tl::core
