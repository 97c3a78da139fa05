#pragma once

#include <QMainWindow>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTableView;

namespace tl::workers {

class MultiWorkerCore;
struct SivrelleTexts;

// The multi-device worker's window: the device list, "All Device", the PIN
// and port fields, the log memo, the buttons for each step by hand, the
// status bar and, when the desktop offers one, a tray icon. Closing it in
// any way runs the worker's exit steps.
class TfrmBT_n final : public QMainWindow
{
    Q_OBJECT
public:
    TfrmBT_n(MultiWorkerCore &core, const SivrelleTexts &texts, const QString &title, QWidget *parent = nullptr);
    ~TfrmBT_n() override;

    QString statusText() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showFields();
    void showControls();
    void showMemo();
    void setTray(int image);
    QPushButton *button(const QString &name) const;

    MultiWorkerCore &m_core;
    QTableView *m_list;
    QCheckBox *m_allDevice;
    QLineEdit *m_pin;
    QLineEdit *m_port;
    QLineEdit *m_addr;
    QLineEdit *m_name;
    QPlainTextEdit *m_memo;
    QLabel *m_searchCnt;
    QLabel *m_status;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_syncing = false;
};

} // namespace tl::workers
