/*
 * Creates the widget tree of the download window in a single pass and stores the pointers to its
 * parts in the public members of DownloadWindowControls. Those members are null until
 * setupControls has run, so code that connects or fills the controls must come after it. The
 * widgets made here get a Qt parent under the window, which deletes them, so the members are never
 * to be deleted by their holder.
 */
#include "device/download/ui/downloadwindowcontrols.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace tl::downloadui {

namespace {

// Hands back the widget with its own type, so a control can be created, named and assigned to its
// member in one expression.
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Meant to run once on a window without a layout, because Qt does not replace a layout that is
// already set. Creation order counts in the splitter: the first child is the left side.
void DownloadWindowControls::setupControls(QDialog *window, platform::IScheduler &scheduler,
                                           downloadmodes::LinkModeController &link, DownloadListsPanel::Guard guard)
{
    auto *top = new QVBoxLayout(window);
    auto *split = new QSplitter(Qt::Horizontal, window);
    top->addWidget(split, 1);

    // Left: devices, record types and the entry lists.
    listsPanel = new DownloadListsPanel(std::move(guard), split);

    // Right: the patients, the progress and the save button.
    auto *pati = named(new QWidget(split), "Panel_pati");
    auto *right = new QVBoxLayout(pati);
    right->setContentsMargins(0, 0, 0, 0);
    Lab_userlist = named(new QLabel(pati), "Lab_userlist");
    Lab_userlist->setFrameShape(QFrame::Panel);
    Lab_userlist->setAlignment(Qt::AlignCenter);
    right->addWidget(Lab_userlist);
    auto *gridRow = new QHBoxLayout;
    DBGrid_Pati = new DownloadPatientGrid(pati);
    gridRow->addWidget(DBGrid_Pati, 1);
    Btn_Arrow = named(new QPushButton(QStringLiteral("\u25c0"), pati), "Btn_Arrow");
    Btn_Arrow->setMinimumHeight(60);
    Btn_Arrow->setMaximumWidth(48);
    // Position 0 puts the arrow left of the grid, although the grid was added to the row first.
    gridRow->insertWidget(0, Btn_Arrow);
    right->addLayout(gridRow, 1);
    Panel_TS = new ProgressPanel(scheduler, pati);
    // These six members are second pointers to widgets of Panel_TS and are valid only as long as
    // that panel lives.
    lblPanel_ts = Panel_TS->lblPanel_ts;
    PBar_DQ = Panel_TS->PBar_DQ;
    lblState = Panel_TS->lblState;
    lblDuration = Panel_TS->lblDuration;
    SBtn_respStop = Panel_TS->SBtn_respStop;
    SBtn_respStart = Panel_TS->SBtn_respStart;
    right->addWidget(Panel_TS);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    GBox_setTime = new DeviceClockPanel(link, window);
    top->addWidget(GBox_setTime);

    // Bottom: explanation and buttons.
    auto *bottom = named(new QWidget(window), "Panel_Bottom");
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    GBox_explain = named(new QGroupBox(bottom), "GBox_explain");
    auto *explain = new QVBoxLayout(GBox_explain);
    Lab_explain = named(new QLabel(GBox_explain), "Lab_explain");
    Lab_explain->setWordWrap(true);
    Lab_explain->setAlignment(Qt::AlignCenter);
    lblHint = named(new QLabel(GBox_explain), "lblHint");
    lblHint->setWordWrap(true);
    explain->addWidget(Lab_explain);
    explain->addWidget(lblHint);
    bottomRow->addWidget(GBox_explain, 1);
    BitBtn_time = named(new QPushButton(bottom), "BitBtn_time");
    BitBtn_deldev = named(new QPushButton(bottom), "BitBtn_deldev");
    BitBtn_file = named(new QPushButton(bottom), "BitBtn_file");
    BitBtn_quit = named(new QPushButton(bottom), "BitBtn_quit");
    for (QPushButton *b : {BitBtn_time, BitBtn_deldev, BitBtn_file, BitBtn_quit}) {
        // Push buttons in a QDialog are auto-default, so without this Enter could press one of
        // them while the focus is elsewhere.
        b->setAutoDefault(false);
        bottomRow->addWidget(b);
    }
    top->addWidget(bottom);

    // Labels that only carry texts.
    QLabel **carriers[] = {&lblPanel_ts1, &lblPanel_ts2, &lblPanel_ts3, &lblPanel_ts10, &lblDelDev,
                           &lblDelOk,     &lblFailWrite, &lblTimeSet,   &lblDataExist};
    // Paired with carriers by index, for example 4 is lblDelDev in both. A label added to one
    // array needs its name at the same place in the other, as the loop runs to the size of
    // carriers and would read past a shorter name list.
    const char *carrierNames[] = {"lblPanel_ts1", "lblPanel_ts2", "lblPanel_ts3", "lblPanel_ts10", "lblDelDev",
                                  "lblDelOk",     "lblFailWrite", "lblTimeSet",   "lblDataExist"};
    for (size_t i = 0; i < std::size(carriers); ++i) {
        *carriers[i] = named(new QLabel(window), carrierNames[i]);
        (*carriers[i])->hide();
    }
    // Each call places its second widget after its first, so the calls must stay in chain order:
    // list, grid, arrow, file, quit.
    QWidget::setTabOrder(listsPanel->ListView1, DBGrid_Pati);
    QWidget::setTabOrder(DBGrid_Pati, Btn_Arrow);
    QWidget::setTabOrder(Btn_Arrow, BitBtn_file);
    QWidget::setTabOrder(BitBtn_file, BitBtn_quit);
}

} // namespace tl::downloadui
