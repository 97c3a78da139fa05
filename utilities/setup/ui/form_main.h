/*
 * Declares the setup window, which owns the launcher and the texts in the user's language. The
 * widgets are public members, and the window's test drives and reads them directly.
 */
#pragma once

#include "setuplauncher.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tl::platform {
class IMessages;
class ISystemLanguage;
} // namespace tl::platform

namespace tl::setup {

// The launcher's window: title, countdown, the two buttons and the notes.
class TForm_Main final : public QWidget
{
    Q_OBJECT
public:
    TForm_Main(platform::IProcesses &processes, platform::IScheduler &scheduler,
               const platform::ISystemLanguage &language, platform::IMessages &messages,
               SetupLauncher::OffThreadRunner runOffThread, SetupLauncher::Paths paths, QWidget *parent = nullptr);

    SetupLauncher &launcher() { return m_launcher; }

    QLabel *lblTitle = nullptr;
    QLabel *lblTime = nullptr;
    QPushButton *BBtn_install = nullptr;
    QPushButton *BBtn_exit = nullptr;
    QLabel *SBarNote0 = nullptr;
    QLabel *SBarNote = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    SetupTexts m_texts;
    // Its hooks capture the window and read m_texts, so it is declared after the texts and
    // destroyed before them.
    SetupLauncher m_launcher;
};

} // namespace tl::setup
