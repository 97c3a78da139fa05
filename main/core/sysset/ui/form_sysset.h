#pragma once

#include "core/sysset/syssettings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace tl::db {
class Database;
}
namespace tl::platform {
class IMessages;
class ISystemLanguage;
} // namespace tl::platform

namespace tl::core {

class ClickLabel;

// A colour list with a swatch per entry; values are the stored colour
// integers (red in the low byte).
class ColorBox;

// Display, report header, chart colours, language and alarm defaults.
// Nothing is written until OK passes its checks.
class TForm_sysset : public QDialog
{
public:
    TForm_sysset(AppGlobals &g, platform::IMessages &messages, const platform::ISystemLanguage &systemLanguage,
                 db::Database *database, QWidget *parent = nullptr);

    // Run after a save reloaded the language: relabels the main window.
    void setOnLanguageReloaded(std::function<void()> f) { m_onLanguageReloaded = std::move(f); }

    void FormShow();
    void Btn_okClick();
    void Btn_defaultClick();
    void selectLanguage(int language); // as a click on a flag

    QTabWidget *PCtrl_sysset = nullptr;
    QComboBox *CB_Date = nullptr;
    QRadioButton *RadioButton_china = nullptr;
    QRadioButton *RadioButton_eng = nullptr;
    QRadioButton *rdo_C = nullptr;
    QRadioButton *rdo_F = nullptr;
    QLineEdit *Edit_hospital = nullptr;
    QLineEdit *Edit_hospaddr = nullptr;
    QLineEdit *Edit_hosptel = nullptr;
    QLineEdit *Edit_hospfax = nullptr;
    ColorBox *colorBox_spo2 = nullptr;
    ColorBox *colorBox_pr = nullptr;
    QSpinBox *SpinEdit_trend = nullptr;
    QSpinBox *SpinEdit_report = nullptr;
    std::array<ClickLabel *, 7> imgLan{};
    std::array<QRadioButton *, 7> rdoLan{};
    QLabel *ImageLan = nullptr;
    QLineEdit *Edit_Spo2Low = nullptr;
    QLineEdit *Edit_PrLow = nullptr;
    QLineEdit *Edit_PrHigh = nullptr;
    QCheckBox *chkSndWarn = nullptr;
    QCheckBox *chkSndPulse = nullptr;
    QPushButton *Btn_ok = nullptr;
    QPushButton *Btn_default = nullptr;
    QPushButton *Btn_cancel = nullptr;

    int chosenLanguage() const { return m_chosenLanguage; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildGeneralPage();
    void buildChartPage();
    void buildLanguagePage();
    void buildAlertPage();
    void setValues(const SyssetValues &v);
    SyssetValues values() const;

    AppGlobals &m_g;
    platform::IMessages &m_messages;
    const platform::ISystemLanguage &m_systemLanguage;
    db::Database *m_database;
    std::function<void()> m_onLanguageReloaded;
    int m_chosenLanguage = 2;
};

} // namespace tl::core
