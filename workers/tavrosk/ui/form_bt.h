#pragma once

#include <QMainWindow>

class QLabel;
class QSortFilterProxyModel;
class QSystemTrayIcon;
class QTableView;

namespace tl::workers {

class TavroskServer;
struct TavroskTexts;

// The server's window: the device list, the status line, the buttons for
// repeating the steps by hand and, when the desktop offers one, a tray icon
// with "Quit". Closing it in any way runs the server's exit steps.
class TForm_BT final : public QMainWindow
{
    Q_OBJECT
public:
    TForm_BT(TavroskServer &server, const TavroskTexts &texts, const QString &title, QWidget *parent = nullptr);
    ~TForm_BT() override;

    QString statusText() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int currentRow() const;
    void setTray(int image);

    TavroskServer &m_server;
    QTableView *m_grid;
    QSortFilterProxyModel *m_sorted;
    QLabel *m_status;
    QSystemTrayIcon *m_tray = nullptr;
};

} // namespace tl::workers
