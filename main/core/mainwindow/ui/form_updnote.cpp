/*
 * Asks the user whether to install an update and keeps the answer in UpdatePermit. The caller
 * fills in the texts with prepare(), shows the dialog and reads UpdatePermit once it has closed.
 * Every showing passes through FormShow, which sets the answer back to declined, so one form can
 * be used repeatedly and only btnOkClick turns it into a yes.
 */
#include "core/mainwindow/ui/form_updnote.h"

#include "core/settings/globals.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::core {

namespace {
QFont pixelFont(int pixels)
{
    QFont f;
    f.setPixelSize(pixels);
    return f;
}
} // namespace

TForm_UpdNote::TForm_UpdNote(AppGlobals &g, QWidget *parent) : QDialog(parent), m_g(g)
{
    setObjectName(QStringLiteral("Form_UpdNote"));
    resize(885, 466);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Memo_Note = new QPlainTextEdit(this);
    Memo_Note->setObjectName(QStringLiteral("Memo_Note"));
    Memo_Note->setReadOnly(true);
    Memo_Note->setFont(pixelFont(16));
    Memo_Note->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo_Note, 1);

    auto *panel = new QWidget(this);
    panel->setFixedHeight(130);
    auto *row = new QHBoxLayout(panel);
    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(96, 96);
    lblAsk = new QLabel(panel);
    lblAsk->setObjectName(QStringLiteral("lblAsk"));
    lblAsk->setTextFormat(Qt::PlainText);
    lblAsk->setWordWrap(true);
    lblAsk->setAlignment(Qt::AlignCenter);
    lblAsk->setFont(pixelFont(19));
    btnOk = new QPushButton(panel);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(120, 30);
    // Dialog buttons are auto-default otherwise, and Enter could then press one that the user had
    // not chosen.
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(panel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setFixedSize(120, 30);
    btnCancel->setAutoDefault(false);
    row->addWidget(Image1);
    row->addWidget(lblAsk, 1);
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    layout->addWidget(panel);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_UpdNote::prepare(const QString &ask, const QString &note, bool noteFound)
{
    UpdatePermit = 0;
    lblAsk->setText(ask);
    if (noteFound)
        Memo_Note->setPlainText(note);
}

void TForm_UpdNote::FormShow()
{
    // Declined from the start, so Cancel, Esc and the title-bar close need no code of their own.
    UpdatePermit = -1;
    setWindowTitle(m_g.texts.updNoteTitle);
    btnOk->setText(m_g.texts.stOk);
    btnCancel->setText(m_g.texts.stCancel);
    // With the focus on Cancel, a stray Space declines instead of starting the update.
    btnCancel->setFocus();
}

void TForm_UpdNote::btnOkClick()
{
    // Set before accept(), which emits its signals at once; a slot reading the answer there would
    // otherwise still see -1.
    UpdatePermit = 1;
    accept();
}

void TForm_UpdNote::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

} // namespace tl::core

#include "moc_form_updnote.cpp"
