#pragma once

#include "review/ui/recordlistview.h"
#include "tl/platform/handlerguard.h"

#include <QDialog>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QStatusBar;

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core
namespace tl::platform {
class IMessages;
class IFileDialogs;
} // namespace tl::platform

namespace tl::review {

// What the three record-maintenance windows share: the record list with its
// check boxes, "select all", the pop-up menu with N_Select and N_Unselect,
// the two-panel status bar and a row of buttons. Every handler runs in the
// handler guard.
class MaintenanceDialog : public QDialog
{
    Q_OBJECT
public:
    MaintenanceDialog(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages,
                      platform::IFileDialogs &dialogs, const char *objectName, const char *statusName, QWidget *parent);
    ~MaintenanceDialog() override;

    RecordListView *list() const { return ListV_Rec; }
    const TwoPanelStatus &status() const { return *m_status; }

    void chkSelectAllClick();
    void N_SelectClick();
    void N_UnselectClick();

protected:
    template <typename F> void on(F &&f) { platform::runGuarded(m_messages, guardCaption(), std::forward<F>(f)); }
    const QString &guardCaption() const;
    QPushButton *addButton(const char *name);
    // The list text " " + lblTotal + " " + count for panel 1.
    void showEvent(QShowEvent *event) override;
    // Closing by any way (Quit, Esc, the title bar) empties the list.
    void done(int result) override;
    virtual void FormShow() { }
    virtual void FormClose();
    void setCommonTexts(const QString &caption, const QString &chkSelectAll, const QString &nSelect,
                        const QString &nUnselect, const QString &listvHint);
    // Each button's text, also as its hint; a button grows so a long word
    // stays whole.
    void setButtonTexts(std::initializer_list<std::pair<QPushButton *, QString>> buttons);
    // The CureNo (first column) of each of the rows.
    QList<int> cureNos(const std::vector<int> &rows) const;
    // Whether there is something to act on; if not, says so under `caption`:
    // noData for an empty list, `noneChosen` when no row is chosen.
    bool haveRows(const std::vector<int> &rows, const QString &noneChosen, const QString &caption);
    // Takes the rows of the deleted records off the list and shows the
    // patient's remaining count.
    void removeDeletedRows(const QList<int> &cureNos, int remaining);

    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    platform::IFileDialogs &m_dialogs;
    RecordListView *ListV_Rec = nullptr;
    QCheckBox *chkSelectAll = nullptr;
    QMenu *m_menu = nullptr;
    QAction *N_Select = nullptr, *N_Unselect = nullptr;
    QStatusBar *m_statusBar = nullptr;
    std::unique_ptr<TwoPanelStatus> m_status;
    QHBoxLayout *m_buttons = nullptr;
};

} // namespace tl::review
