/*
 * Shows a small waiting box with a text and a progress bar; it sets up the widgets but leaves
 * moving the bar to others through the public pointer.
 */
#include "core/mainwindow/ui/form_hint.h"

#include "core/settings/globals.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tl::core {

// CustomizeWindowHint drops the default title-bar buttons; only the title is asked back.
TForm_hint::TForm_hint(AppGlobals &g, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_g(g)
{
    setObjectName(QStringLiteral("Form_hint"));
    setFixedSize(305, 90);
    setCursor(Qt::WaitCursor);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->addWidget(Label1, 1);
    layout->addWidget(ProgressBar1);
}

// Reads the texts at each showing, so texts loaded after construction appear too.
void TForm_hint::showEvent(QShowEvent *event)
{
    Label1->setText(m_g.texts.loadHint);
    setWindowTitle(m_g.texts.sysInfo);
    QDialog::showEvent(event);
}

} // namespace tl::core
