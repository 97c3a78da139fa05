#pragma once

#include "serialtool.h"

#include <QComboBox>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tl::platform {
class IMessages;
}

namespace tl::serialtool {

// A port list that is filled anew each time it drops down.
class PortComboBox final : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> onDropDown;
    void showPopup() override
    {
        if (onDropDown)
            onDropDown();
        QComboBox::showPopup();
    }
};

// The tool's window: port and baud, the open button and its lamp, the
// command entry, the sent and received logs.
class TForm1 final : public QWidget
{
    Q_OBJECT
public:
    TForm1(platform::SerialPortCatalogue &catalogue, SerialTool::StreamFactory streams, platform::IMessages &messages,
           QWidget *parent = nullptr);

    void FormShow();
    void cbb_PortDropDown();
    SerialTool &tool() { return m_tool; }

    PortComboBox *cbb_Port = nullptr;
    QComboBox *cbb_Baud = nullptr;
    QPushButton *btn_Connect = nullptr;
    QLabel *img_Status = nullptr;
    QLineEdit *edt_input = nullptr;
    QPushButton *btn_Send = nullptr;
    QPlainTextEdit *mmo_Send = nullptr;
    QPlainTextEdit *mmo_Recv = nullptr;

private:
    void showState();

    platform::IMessages &m_messages;
    SerialTool m_tool;
};

} // namespace tl::serialtool
