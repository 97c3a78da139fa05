#pragma once

#include "review/snuevent/snueventlist.h"
#include "review/snuevent/snueventtexts.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;

namespace tl::core {
struct AppGlobals;
}
namespace tl::db {
class Database;
}
namespace tl::platform {
class IMessages;
class IFileDialogs;
} // namespace tl::platform

namespace tl::snuevent {

// `Form_snuEvent`: the apnea and hypopnea events of the last sleep analysis
// beside the review window's sleep page, with the analysis's summary in five
// label groups. Selecting an event (click, arrow keys, wheel) moves the sleep
// view there. Not modal; the sleep page shows and closes it.
class TForm_snuEvent : public QWidget
{
    Q_OBJECT
public:
    struct Services {
        platform::IMessages &messages;
        platform::IFileDialogs &files;
    };

    TForm_snuEvent(const core::AppGlobals &g, db::Database &db, Services services, QWidget *parent = nullptr);
    ~TForm_snuEvent() override;

    // The sleep page's hooks. ShowSleepAt moves the sleep view to a time;
    // isViewBusy is true while the view loads or redraws; hasPatient is true
    // while the review has a patient row; mainWindowHeight places the window.
    std::function<void(TDateTime)> ShowSleepAt;
    std::function<bool()> isViewBusy;
    std::function<bool()> hasPatient;
    std::function<int()> mainWindowHeight;

    // The value labels after an analysis run, and their reset.
    void setResults(const LabelTexts &labels);
    void clearResults();
    QString labelText(const QString &name) const;

    SnuEventListModel &model() { return m_model; }
    QTableView *grid() const { return m_grid; }

    // The handlers, callable from tests as the controls call them.
    void DBGrid_snuEventCellClick();
    void DBGrid_snuEventTitleClick(int column);
    void SBtn_BackupClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void loadTexts();
    void selectRow(int row);

    const core::AppGlobals &m_g;
    Services m_services;
    SnuEventListModel m_model;
    QTableView *m_grid = nullptr;
    QPushButton *m_backup = nullptr;
    QPushButton *m_quit = nullptr;
    QString m_lastExportName;
    bool m_mouseDown = false;
};

} // namespace tl::snuevent
