#pragma once

#include "review/report/choosers/chooserrules.h"
#include "review/report/ui/chooserpreview.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace tl::report {

// Form_snuPrint: the report chooser of sleep-screener recordings. The sleep
// reports in GBox_Snu, the SpO2 reports in GBox_Spo2, one radio button
// checked across both; a check box beside each report marks it for the
// composite document.
class TForm_snuPrint : public QDialog
{
    Q_OBJECT
public:
    TForm_snuPrint(const core::AppGlobals &g, PreviewWin::Services services, QWidget *parent = nullptr);
    ~TForm_snuPrint() override;

    // The reports and pictures of the recording to report; set before showing.
    void setSources(ChooserSources sources);
    // The name the preview's save dialogs propose.
    void setFileName(const QString &baseName) { m_preview.setFileName(baseName); }

    void Button1Click();
    void btnPrtAllClick();
    void Button2Click() { close(); }
    void chkSelectAllClick();

    const SnuPrintChooserRules &rules() const { return m_rules; }
    PreviewWin *previewWindow() const { return m_preview.window(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void radioClicked(ReportKind kind);
    void boxClicked(ReportKind kind, bool on);
    void syncControls();
    void switchReport(ReportKind kind);
    ReportInputs inputsFor(ReportKind kind) const;

    const core::AppGlobals &m_g;
    PreviewWin::Services m_services;
    ChooserSources m_sources;
    SnuPrintChooserRules m_rules;
    ReportInputs m_pictures;
    ChooserPreview m_preview;
    // By ReportKind.
    std::array<QRadioButton *, 6> m_radios{};
    std::array<QCheckBox *, 6> m_boxes{};
    QGroupBox *GBox_Spo2 = nullptr;
    QCheckBox *chkSelectAll = nullptr;
    QPushButton *Button1 = nullptr;
};

} // namespace tl::report
