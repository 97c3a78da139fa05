/*
 * Builds a modal dialog around a checkable record list and runs its cycle: showing calls FormShow,
 * where a derived window can fill the list, and closing calls FormClose, which empties it. Derived
 * windows add their buttons and texts, test a choice with haveRows, turn rows into record numbers
 * with cureNos and drop deleted ones with removeDeletedRows. For this to work, the first column
 * must hold the record number.
 */
#include "review/ui/maintenancedialog.h"

#include "core/settings/globals.h"
#include "review/backup/recordlists.h"
#include "tl/platform/handlerguard.h"
#include "tl/platform/messages.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tl::review {

const QString &MaintenanceDialog::guardCaption() const { return m_g.MainTitle; }

MaintenanceDialog::MaintenanceDialog(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages,
                                     platform::IFileDialogs &dialogs, const char *objectName, const char *statusName,
                                     QWidget *parent)
    : QDialog(parent), m_g(g), m_dm(dm), m_messages(messages), m_dialogs(dialogs)
{
    setObjectName(QLatin1String(objectName));
    setModal(true);
    resize(760, 480);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 0);
    ListV_Rec = new RecordListView(this);
    v->addWidget(ListV_Rec, 1);
    m_buttons = new QHBoxLayout;
    chkSelectAll = new QCheckBox(this);
    chkSelectAll->setObjectName(QStringLiteral("chkSelectAll"));
    m_buttons->addWidget(chkSelectAll);
    // The stretch follows the check box, so buttons added later line up at the right in the order
    // of the addButton calls.
    m_buttons->addStretch(1);
    v->addLayout(m_buttons);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QLatin1String(statusName));
    m_status = std::make_unique<TwoPanelStatus>(m_statusBar);
    v->addWidget(m_statusBar);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    N_Select = m_menu->addAction(QString());
    N_Select->setObjectName(QStringLiteral("N_Select"));
    N_Unselect = m_menu->addAction(QString());
    N_Unselect->setObjectName(QStringLiteral("N_Unselect"));

    auto &m = m_messages;
    const QString &c = m_g.MainTitle;
    // clicked fires only for the user, so the reset of the box in showEvent does not touch the
    // rows' check marks.
    connect(chkSelectAll, &QCheckBox::clicked, this, platform::guarded(m, c, [this] { chkSelectAllClick(); }));
    connect(N_Select, &QAction::triggered, this, platform::guarded(m, c, [this] { N_SelectClick(); }));
    connect(N_Unselect, &QAction::triggered, this, platform::guarded(m, c, [this] { N_UnselectClick(); }));
    // The position arrives in viewport coordinates, so it is mapped from the viewport and not from
    // the list widget itself.
    connect(ListV_Rec, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_menu->popup(ListV_Rec->viewport()->mapToGlobal(pos)); });
}

MaintenanceDialog::~MaintenanceDialog() = default;

QPushButton *MaintenanceDialog::addButton(const char *name)
{
    auto *b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default otherwise, and Enter in the list could then press
    // one.
    b->setAutoDefault(false);
    b->setMinimumWidth(96);
    m_buttons->addWidget(b);
    return b;
}

void MaintenanceDialog::setCommonTexts(const QString &caption, const QString &chk, const QString &nSelect,
                                       const QString &nUnselect, const QString &listvHint)
{
    setWindowTitle(caption);
    chkSelectAll->setText(chk);
    N_Select->setText(nSelect);
    N_Unselect->setText(nUnselect);
    ListV_Rec->setToolTip(listvHint);
    m_status->setPanel(0, QStringLiteral("  ") + listvHint);
}

void MaintenanceDialog::setButtonTexts(std::initializer_list<std::pair<QPushButton *, QString>> buttons)
{
    for (const auto &[b, text] : buttons) {
        b->setText(text);
        b->setToolTip(text);
        // Measured after the text is set: a hint of 130 gives 130, a hint of 70 stays at 96.
        b->setMinimumWidth(std::max(96, b->sizeHint().width()));
    }
}

// Keeps the order of the rows and any duplicate numbers; text that is not a number becomes 0.
QList<int> MaintenanceDialog::cureNos(const std::vector<int> &rows) const
{
    QList<int> out;
    for (int r : rows)
        out << ListV_Rec->subItem(r, 0).toInt();
    return out;
}

// The empty list is tested first, since it has no chosen rows either and would otherwise be
// reported as a missing choice.
bool MaintenanceDialog::haveRows(const std::vector<int> &rows, const QString &noneChosen, const QString &caption)
{
    if (ListV_Rec->rowCount() == 0) {
        m_messages.information(m_g.texts.noData, caption);
        return false;
    }
    if (rows.empty()) {
        m_messages.information(noneChosen, caption);
        return false;
    }
    return true;
}

// Rows are matched by number, so several rows with the same number go together. The caller
// supplies the remaining count, which is not derived from the list.
void MaintenanceDialog::removeDeletedRows(const QList<int> &cureNos, int remaining)
{
    QStringList keys;
    for (int c : cureNos)
        keys << QString::number(c);
    ListV_Rec->removeRowsWithKeys(keys);
    m_status->setPanel(1, backup::totalText(m_g.texts.lblTotal, remaining));
}

void MaintenanceDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The steps share one guard, so an exception in FormShow skips the reset and the focus change.
    on([this] {
        FormShow();
        chkSelectAll->setChecked(false);
        ListV_Rec->setFocus();
    });
}

void MaintenanceDialog::done(int result)
{
    // Runs before the base class hides the dialog and emits finished, so a choice must be read
    // from the list before closing.
    on([this] { FormClose(); });
    QDialog::done(result);
}

void MaintenanceDialog::FormClose() { ListV_Rec->clear(); }

void MaintenanceDialog::chkSelectAllClick() { ListV_Rec->setAllChecked(chkSelectAll->isChecked()); }

// Checks the highlighted rows and leaves the marks of the others alone.
void MaintenanceDialog::N_SelectClick() { ListV_Rec->setRowsChecked(ListV_Rec->selectedRows(), true); }

void MaintenanceDialog::N_UnselectClick() { ListV_Rec->setRowsChecked(ListV_Rec->selectedRows(), false); }

} // namespace tl::review

#include "moc_maintenancedialog.cpp"
