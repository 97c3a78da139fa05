#pragma once

#include "review/ui/form_batall.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace tl::core {
struct AppGlobals;
class TDM;
} // namespace tl::core
namespace tl::platform {
class IFileDialogs;
class IMessages;
class IPrinters;
} // namespace tl::platform
namespace tl::snuevent {
class TForm_snuEvent;
}
namespace tl::report {
struct PatientHeaderRow;
}

namespace tl::review {

class SleepPage;
class SleepReportChooser;

// The sleep page's links to the windows beside it: the CSV export of the
// loaded night, the sleep event list (Form_snuEvent, not modal), the batch
// window over the sleep file list, the report chooser and the printers of
// the report button. The
// review window creates it once and hands it its dialogs and printers.
class SleepPageLinks : public QObject
{
    Q_OBJECT
public:
    SleepPageLinks(core::AppGlobals &g, core::TDM &dm, platform::IMessages &messages, SleepPage &page, QWidget *review);
    ~SleepPageLinks() override;

    // What the review window supplies.
    std::function<QString()> pageCaption;                    // the sleep tab's caption
    std::function<void(BatchPage)> openBatAll;               // the review's batch window
    std::function<int()> mainWindowHeight;                   // places the event list
    std::function<report::PatientHeaderRow()> patientHeader; // the report forms' header
    void setDesktop(platform::IFileDialogs &files, platform::IPrinters &printers);

    // Another patient: the event list of the last one is closed and emptied.
    void patientChanged();

    // The handlers behind the page's hooks.
    void exportNight();
    void toggleEventList();
    void closeEventList();
    // What SBtn_SnoreDM hands the batch window: the file grid's visible
    // columns, its rows read again, the count and the page's follow-ups.
    BatchPage batchPage();

    snuevent::TForm_snuEvent &eventWindow();
    bool hasEventWindow() const { return bool(m_events); }
    SleepReportChooser &reportChooser() { return *m_chooser; }

protected:
    // The event list closes with the review window.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    core::AppGlobals &m_g;
    core::TDM &m_dm;
    platform::IMessages &m_messages;
    SleepPage &m_page;
    QWidget *m_review;
    platform::IFileDialogs *m_files = nullptr;
    std::unique_ptr<snuevent::TForm_snuEvent> m_events;
    std::unique_ptr<SleepReportChooser> m_chooser;
};

} // namespace tl::review
