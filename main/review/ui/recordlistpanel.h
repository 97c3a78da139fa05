#pragma once

#include "review/reviewwindow/gridmodels.h"
#include "tl/datetime.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTableView;

namespace tl::core {
struct AppGlobals;
}
namespace tl::platform {
class IMessages;
}
namespace tl::recordio {
struct CsvHeader;
}

namespace tl::review {

class ReviewRepository;

// The left side of the records page: the count and grid of the patient's
// SpO2 records (`DBGrid2`, sorted by a click on a column title, moved a row
// a wheel notch) and the buttons under it that delete, export or import a
// record or open the backup and restore windows. The grid follows the
// trend's cursor while it is not in use itself.
class RecordListPanel : public QWidget
{
    Q_OBJECT
public:
    RecordListPanel(core::AppGlobals &g, platform::IMessages &messages, ReviewRepository &repo,
                    QWidget *parent = nullptr);

    // Set by the page.
    std::function<bool()> patientListEmpty;
    std::function<void()> rowClicked;  // a click on a row
    std::function<void(int)> rowMoved; // the current row changed while the grid has the focus
    std::function<void()> deleteClicked, exportClicked, importClicked, backupClicked, restoreClicked;

    void setTexts(const QStringList &titles);
    // The count shown and the delete button enabled with records; none: empty.
    void showCount(int count);
    void clearCount();
    void setDeleteEnabled(bool enabled);
    // The rows again from the copied list, in the grid's order.
    void reloadRows();
    QList<RecordRow> storedRows();

    const QList<RecordRow> &rows() const { return m_records->rows(); }
    int currentRow() const;
    void selectRow(int row);
    // Selects the record the trend's cursor stands in, unless the grid has
    // the focus or is sorted by another column than the start.
    void follow(MsTime t);
    bool gridHasFocus() const;
    void focusGrid();
    // The record's number, times and the titles of those columns.
    void fillExportHeader(int row, recordio::CsvHeader &header) const;

private:
    core::AppGlobals &m_g;
    ReviewRepository &m_repo;
    RecordListModel *m_records = nullptr;
    QTableView *DBGrid2 = nullptr;
    QLabel *lblSpo2Cnt = nullptr;
    QPushButton *SBtn_delSpo2 = nullptr;
};

} // namespace tl::review
