#pragma once

#include "core/eventset/eventsettings.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tl::platform {
class IMessages;
}

namespace tl::core {

// The event thresholds, each rule also shown as a sentence that follows the
// numbers. OK writes para.ini; Cancel writes nothing.
class TForm_eventset : public QDialog
{
public:
    TForm_eventset(AppGlobals &g, platform::IMessages &messages, QWidget *parent = nullptr);

    void FormShow();
    void Btn_okClick();
    void Btn_defaultClick();

    QTabWidget *PageControl1 = nullptr;
    std::array<QLineEdit *, kEventFieldCount> edits{};
    QLabel *Label7 = nullptr; // SpO2 event sentence
    QLabel *Label1 = nullptr; // pulse-rate event sentence
    QLabel *Label6 = nullptr; // suspected-apnoea sentence
    QPushButton *Btn_ok = nullptr;
    QPushButton *Btn_default = nullptr;
    QPushButton *Btn_cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    EventTexts texts() const;
    void setTexts(const EventTexts &values);
    void buildSentences();

    AppGlobals &m_g;
    platform::IMessages &m_messages;
};

} // namespace tl::core
