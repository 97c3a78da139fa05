/*
 * Builds the setup window and connects it with the launcher it owns. A click on the install button
 * goes to the launcher, which answers through the hooks handed over in the constructor: they
 * switch the buttons, show the note and the countdown, put the questions and close the window.
 * Those hooks use widgets made later, in the constructor's body, so none may be called while the
 * launcher is being constructed. A close request goes the other way: the window asks the launcher
 * whether it is busy.
 */
#include "form_main.h"

#include "tl/platform/messages.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tl::setup {

TForm_Main::TForm_Main(platform::IProcesses &processes, platform::IScheduler &scheduler,
                       const platform::ISystemLanguage &language, platform::IMessages &messages,
                       SetupLauncher::OffThreadRunner runOffThread, SetupLauncher::Paths paths, QWidget *parent)
    : QWidget(parent), m_texts(setupTexts(language)),
      m_launcher(
          std::move(paths), processes, scheduler, std::move(runOffThread),
          {[this](bool on) {
               BBtn_install->setEnabled(on);
               BBtn_exit->setEnabled(on);
           },
           [this](bool shown) {
               SBarNote->setVisible(shown);
               lblTime->setVisible(shown);
           },
           [this](const QString &text) { lblTime->setText(text); },
           [this, &messages] { return messages.askYesNo(m_texts.driverQuestion, kDriverCaption); }, [this] { close(); },
           // Shown after the launcher's handler has returned.
           [this, &messages] {
               // A zero timer fires on the next pass of the event loop. With the window as its
               // context it is dropped if the window is destroyed first. messages is held by
               // reference and must outlive the window.
               QTimer::singleShot(0, this,
                                  [this, &messages] { messages.information(m_texts.rulesRefused, kDriverCaption); });
           }})
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(kSetupTitle);
    auto *layout = new QVBoxLayout(this);
    lblTitle = new QLabel(kSetupTitle, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    big.setPixelSize(24);
    big.setBold(true);
    lblTitle->setFont(big);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTime = new QLabel(this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setAlignment(Qt::AlignCenter);
    // Stays hidden until the launcher's note hook shows it together with SBarNote.
    lblTime->hide();
    BBtn_install = new QPushButton(m_texts.install, this);
    BBtn_install->setObjectName(QStringLiteral("BBtn_install"));
    BBtn_exit = new QPushButton(m_texts.exit, this);
    BBtn_exit->setObjectName(QStringLiteral("BBtn_exit"));
    SBarNote0 = new QLabel(m_texts.note, this);
    SBarNote0->setObjectName(QStringLiteral("SBarNote0"));
    SBarNote = new QLabel(m_texts.busy, this);
    SBarNote->setObjectName(QStringLiteral("SBarNote"));
    SBarNote->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BBtn_install);
    buttons->addWidget(BBtn_exit);
    buttons->addStretch();
    layout->addWidget(lblTitle);
    layout->addWidget(lblTime);
    layout->addLayout(buttons);
    layout->addWidget(SBarNote);
    layout->addWidget(SBarNote0);
    resize(460, 240);
    connect(BBtn_install, &QPushButton::clicked, this, [this] { m_launcher.installClicked(); });
    connect(BBtn_exit, &QPushButton::clicked, this, &QWidget::close);
    // With the focus on exit, a stray Space after the start does not begin an installation.
    BBtn_exit->setFocus();
}

void TForm_Main::closeEvent(QCloseEvent *event)
{
    // The device-access step cannot be left half done from here.
    if (m_launcher.busy()) {
        // The disabled buttons do not cover the window frame's own close control, whose request
        // also arrives here.
        event->ignore();
        return;
    }
    m_launcher.closing();
    event->accept();
}

} // namespace tl::setup

#include "moc_form_main.cpp"
