#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tl::core {

struct AppGlobals;

// The update question: the release note above, the question and the two
// buttons below. UpdatePermit is -1 while it is open and 1 once the user
// agreed; closing it any other way leaves -1.
class TForm_UpdNote final : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_UpdNote(AppGlobals &g, QWidget *parent = nullptr);

    // The question's label and note; without a note file the memo keeps
    // what it held.
    void prepare(const QString &ask, const QString &note, bool noteFound);

    void FormShow();
    void btnOkClick();

    int UpdatePermit = 0;
    QPlainTextEdit *Memo_Note = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *lblAsk = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppGlobals &m_g;
};

} // namespace tl::core
