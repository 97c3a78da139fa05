#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tl::platform {
class IVolumes;
}

namespace tl::core {

struct AppGlobals;

// A pie that shows a share in per cent.
class PieGauge : public QWidget
{
public:
    using QWidget::QWidget;
    void setProgress(int percent);
    int progress() const { return m_percent; }
    QSize sizeHint() const override { return {110, 110}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_percent = 0;
};

// The about box: logo, title, versions and the free space of the program's
// disk, with a warning when 100 MB or less are left.
class TForm_About : public QDialog
{
public:
    TForm_About(AppGlobals &g, platform::IVolumes &volumes, QWidget *parent = nullptr);

    void FormShow();

    QLabel *Image1 = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVerH1 = nullptr;
    QLabel *lblVerH2 = nullptr;
    QLabel *lblVersion1 = nullptr;
    QLabel *lblVersion2 = nullptr;
    QLabel *Lbl_void = nullptr;
    PieGauge *Gg_void = nullptr;
    QLabel *Lbl_Num = nullptr;
    QLabel *Lab_Warning = nullptr;
    QPushButton *Button1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppGlobals &m_g;
    platform::IVolumes &m_volumes;
};

} // namespace tl::core
