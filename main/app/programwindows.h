#pragma once

#include "core/settings/globals.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tl::platform {
class IDocumentOpener;
class IFileDialogs;
class IMessages;
class IPeers;
class IProcesses;
class IScreen;
class ISystemLanguage;
class IVolumes;
} // namespace tl::platform

namespace tl::core {
class TDM;
class TForm_About;
class TForm_eventset;
class TForm_hint;
class TForm_Main;
class TForm_Patient;
class TForm_sysset;
class TForm_UpdNote;
class UpdateHandshake;
} // namespace tl::core

namespace tl::review {
class TForm_Review;
}

namespace tl::platform {
class IHidReports;
class IRemovableVolumes;
class IScheduler;
} // namespace tl::platform

namespace tl::hidsetup {
class TForm_Hid;
}

namespace tl::downloadui {
class TForm_download;
}

namespace tl::select {
class TForm_Select;
}

namespace tl::kv71 {
class Kv71ImportEngine;
}

namespace tl::live {
class TfrmBT_n;
class TForm_BTPati;
class TForm_RealWaveN;
class TForm_BTshow;
class TForm_BtInfo;
class TForm_recAll;
class TForm_AlertSet;
class TForm_prtNote;
} // namespace tl::live

namespace tl::platform {
class IPortTester;
class ISerialPortSource;
class SerialPortCatalogue;
class PublishedPortSource;
class SerialStream;
class SystemSerialPortSource;
class IPrinters;
} // namespace tl::platform

namespace tl::report {
class IPrintDialog;
}

namespace tl::app {

class DownloadLink;

// What the program's windows are created with.
struct ProgramServices {
    core::AppGlobals &globals;
    platform::IPeers &peers;
    platform::IMessages &messages;
    const platform::IScreen &screen;
    const platform::ISystemLanguage &systemLanguage;
    platform::IDocumentOpener &documents;
    platform::IProcesses &processes;
    platform::IVolumes &volumes;
    platform::IFileDialogs &fileDialogs;
};

// Every window of the main program, created once in the fixed order (main
// window first, then the Bluetooth connection window, then the data module,
// then the others in their order) and alive until the program ends. The
// about, event-setting, patient register, review, system-setting, update
// note and device set-up windows, the device selection with the download
// window, the bed list, and the wireless patient choice with the two
// displays it opens, which nothing refers to before they open, are created
// when first needed.
class ProgramWindows
{
public:
    explicit ProgramWindows(ProgramServices services);
    ~ProgramWindows();

    // Creates the windows in their order. An error escapes to the caller,
    // which ends the program.
    void create();

    // The volumes the device selection looks for a device volume on, in
    // place of the system's mount table (called before create()).
    void useRemovableVolumes(platform::IRemovableVolumes &volumes) { m_removableGiven = &volumes; }
    // The serial ports listed beside the published ones, in place of the
    // system's (called before create()).
    void useSerialPortSource(const platform::ISerialPortSource &source) { m_portSourceGiven = &source; }

    // The application's main window: closing it ends the program.
    QWidget *mainWindow() const;

    // False when the data module could not open or create the database: the
    // program ends once the message loop runs (its boxes have been shown).
    bool databaseReady() const { return m_databaseReady; }
    core::TDM *dataModule() const { return m_dm.get(); }
    // The multi-bed monitor's bed list, for the monitor to open and tell
    // (built on the first call).
    live::TForm_BtInfo *bedList();

private:
    void linkMainWindow();
    live::TfrmBT_n &btConn();
    live::TForm_recAll &recAll();
    select::TForm_Select &downloadFlow();
    core::TForm_UpdNote &updNote();
    hidsetup::TForm_Hid &hid();
    core::TForm_About &about();
    core::TForm_eventset &eventset();
    core::TForm_Patient &patient();
    live::TForm_BTPati &btPati();
    review::TForm_Review &review();
    core::TForm_sysset &sysset();

    ProgramServices m_services;
    // Declared in creation order; destroyed in reverse, the main window last.
    std::unique_ptr<core::TForm_Main> m_main;
    std::unique_ptr<platform::IScheduler> m_scheduler;
    // The serial port list and port tester the live windows share.
    std::unique_ptr<platform::SystemSerialPortSource> m_liveSource;
    std::unique_ptr<platform::PublishedPortSource> m_livePublished;
    const platform::ISerialPortSource *m_portSourceGiven = nullptr;
    std::unique_ptr<platform::SerialPortCatalogue> m_liveCatalogue;
    std::unique_ptr<platform::IPortTester> m_liveTester;
    std::unique_ptr<platform::SerialStream> m_connPort;
    std::unique_ptr<live::TfrmBT_n> m_btConn;
    std::unique_ptr<core::TDM> m_dm;
    std::unique_ptr<core::TForm_About> m_about;
    std::unique_ptr<live::TForm_BtInfo> m_btInfo;
    std::unique_ptr<live::TForm_BTPati> m_btPati;
    // The simple wireless display with its own port and timers.
    std::unique_ptr<platform::IScheduler> m_btShowScheduler;
    std::unique_ptr<platform::SerialStream> m_btShowPort;
    std::unique_ptr<live::TForm_BTshow> m_btShow;
    std::unique_ptr<core::TForm_eventset> m_eventset;
    std::unique_ptr<platform::IRemovableVolumes> m_removable;
    platform::IRemovableVolumes *m_removableGiven = nullptr;
    std::unique_ptr<kv71::Kv71ImportEngine> m_kv71;
    std::unique_ptr<downloadui::TForm_download> m_download;
    std::unique_ptr<DownloadLink> m_link;
    std::unique_ptr<core::TForm_hint> m_hint;
    std::unique_ptr<core::TForm_Patient> m_patient;
    // The live window's serial port.
    std::unique_ptr<platform::SerialStream> m_livePort;
    std::unique_ptr<live::TForm_RealWaveN> m_realWaveN;
    std::unique_ptr<live::TForm_recAll> m_recAll;
    // 5 Form_AlertSet and 21 Form_prtNote, with the printers the note's
    // preview uses: made when the monitor first asks for them.
    std::unique_ptr<live::TForm_AlertSet> m_alertSet;
    std::unique_ptr<live::TForm_prtNote> m_prtNote;
    std::unique_ptr<platform::IPrinters> m_printers;
    std::unique_ptr<report::IPrintDialog> m_printDialog;
    std::unique_ptr<review::TForm_Review> m_review;
    std::unique_ptr<select::TForm_Select> m_select;
    std::unique_ptr<core::TForm_sysset> m_sysset;
    std::unique_ptr<core::TForm_UpdNote> m_updNote;
    std::unique_ptr<core::UpdateHandshake> m_update;
    std::unique_ptr<platform::IHidReports> m_hidReports;
    std::unique_ptr<hidsetup::TForm_Hid> m_hid;
    std::function<void()> m_showDownload; // the Download button's flow
    bool m_databaseReady = false;
};

} // namespace tl::app
