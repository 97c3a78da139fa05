#pragma once

#include "review/report/choosers/chooserrules.h"
#include "review/report/ui/chooserpreview.h"

#include <QDialog>

#include <array>
#include <memory>

class QPushButton;
class QRadioButton;

namespace tl::report {

// Form_Print: the report chooser of continuous SpO2 records. One radio button
// per report; Button1 previews the checked one, btnPrtAll all of them as one
// document.
class TForm_Print : public QDialog
{
    Q_OBJECT
public:
    TForm_Print(const core::AppGlobals &g, PreviewWin::Services services, QWidget *parent = nullptr);
    ~TForm_Print() override;

    // The reports and pictures of the range to report; set before showing.
    void setSources(ChooserSources sources);
    // The name the preview's save dialogs propose.
    void setFileName(const QString &baseName) { m_preview.setFileName(baseName); }

    void Button1Click();
    void btnPrtAllClick();
    void Button2Click() { close(); }

    const PrintChooserRules &rules() const { return m_rules; }
    // The open preview window, if any.
    PreviewWin *previewWindow() const { return m_preview.window(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void radioClicked(ReportKind kind);
    void syncRadios();
    // A report button of the preview: check its radio button and preview it.
    void switchReport(ReportKind kind);
    ReportInputs inputsFor(ReportKind kind) const;

    const core::AppGlobals &m_g;
    PreviewWin::Services m_services;
    ChooserSources m_sources;
    PrintChooserRules m_rules;
    ReportInputs m_pictures;
    ChooserPreview m_preview;
    // By ReportKind; the sleep forms have none here.
    std::array<QRadioButton *, 6> m_radios{};
    QPushButton *Button1 = nullptr;
};

} // namespace tl::report
