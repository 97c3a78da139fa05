#include "programwindows.h"

#include "core/routines/errorwords.h"
#include "core/routines/leftovers.h"

#include "core/database/tdm.h"
#include "core/eventset/ui/form_eventset.h"
#include "core/mainwindow/ui/form_about.h"
#include "core/mainwindow/ui/form_hint.h"
#include "core/mainwindow/ui/form_main.h"
#include "core/mainwindow/ui/form_updnote.h"
#include "core/mainwindow/updatehandshake.h"
#include "core/register/ui/form_patient.h"
#include "core/settings/language.h"
#include "core/settings/qttranslations.h"
#include "core/sysset/ui/form_sysset.h"
#include "review/ui/form_review.h"
#include "device/download/downloadengine.h"
#include "device/download/ui/form_download.h"
#include "device/hidsetup/ui/form_hid.h"
#include "device/kv71import/kv71import.h"
#include "device/select/ui/form_select.h"
#include "downloadlink.h"
#include "live/ui/form_realwaven.h"

#include <tl/platform/deviceaccess.h>
#include <tl/platform/hidreports.h>
#include <tl/platform/messages.h>
#include <tl/platform/porttester.h>
#include <tl/platform/publishedports.h>
#include <tl/platform/serialports.h>
#include <tl/platform/serialstream.h>
#include <tl/platform/removablevolumes.h>
#include <tl/platform/scheduler.h>

#include <QFileInfo>
#include <QLabel>

namespace tl::app {

ProgramWindows::ProgramWindows(ProgramServices services) : m_services(services) { }

ProgramWindows::~ProgramWindows()
{
    // Children of the main window first, while it still exists.
    m_hid.reset();
    m_hidReports.reset();
    m_update.reset();
    m_updNote.reset();
    m_sysset.reset();
    m_select.reset();
    m_review.reset();
    m_realWaveN.reset();
    m_liveTester.reset();
    m_livePort.reset();
    m_liveCatalogue.reset();
    m_livePublished.reset();
    m_liveSource.reset();
    m_patient.reset();
    m_hint.reset();
    m_eventset.reset();
    m_link.reset();
    m_download.reset();
    m_kv71.reset();
    m_about.reset();
    core::setDM(nullptr);
    m_dm.reset();
    m_main.reset();
}

void ProgramWindows::create()
{
    core::AppGlobals &g = m_services.globals;
    // 1 Form_Main
    m_main = std::make_unique<core::TForm_Main>(
        g, core::MainWindowServices{m_services.messages, m_services.peers, m_services.documents, m_services.processes});
    // 2 frmBT_n: the Bluetooth connection window comes with live monitoring.
    // Errors no handler catches reach the user in the loaded language.
    platform::setErrorWording([&g](const std::exception &e) { return core::errorWordsFor(g.texts, e); });
    // 3 DM: opens or creates the database and loads the settings.
    m_dm = std::make_unique<core::TDM>(g, m_services.messages, m_services.screen);
    core::setDM(m_dm.get());
    m_databaseReady = m_dm->DataModuleCreate() == core::TDM::Result::Ready;
    // What a killed or failed earlier run left, before any window reads the
    // data; nothing is touched when the database could only be opened for reading.
    if (m_databaseReady && m_dm->readOnlyCause() == db::DataStore::ReadOnlyCause::None)
        core::CleanUpLeftovers(*m_dm);
    // 4 Form_About
    m_about = std::make_unique<core::TForm_About>(g, m_services.volumes, m_main.get());
    // 14 Form_download, with the link it shows.
    m_scheduler = std::make_unique<platform::QtScheduler>();
    if (!m_removableGiven)
        m_removable = std::make_unique<platform::SystemRemovableVolumes>();
    m_download =
        std::make_unique<downloadui::TForm_download>(g, *m_dm, *m_scheduler, m_services.messages, m_main.get());
    m_link = std::make_unique<DownloadLink>(g, *m_scheduler, *m_download);
    m_download->setLink(&m_link->engine(), &m_link->bridge());
    kv71::ImportOptions kv71Options;
    kv71Options.appDir = g.paths.appDir;
    kv71Options.dlTxt = g.para.dlTxt;
    m_kv71 = std::make_unique<kv71::Kv71ImportEngine>(m_services.processes, kv71Options, kv71::kv71Texts(g));
    m_download->setKv71Import(m_kv71.get());
    // 15 Form_eventset
    m_eventset = std::make_unique<core::TForm_eventset>(g, m_services.messages, m_main.get());
    // 16 Form_hint
    m_hint = std::make_unique<core::TForm_hint>(g, m_main.get());
    // 18 Form_Patient
    m_patient =
        std::make_unique<core::TForm_Patient>(g, *m_dm, m_services.messages, m_services.fileDialogs, m_main.get());
    // 23 Form_RealWaveN
    m_liveSource = std::make_unique<platform::SystemSerialPortSource>();
    m_livePublished = std::make_unique<platform::PublishedPortSource>(QString(), m_liveSource.get());
    m_liveCatalogue = std::make_unique<platform::SerialPortCatalogue>(g.paths.comPortsFile(), *m_livePublished);
    m_livePort = std::make_unique<platform::SerialStream>(QString());
    m_liveTester = std::make_unique<platform::SerialPortTester>();
    live::LiveEnvironment liveEnv;
    liveEnv.scheduler = m_scheduler.get();
    liveEnv.port = m_livePort.get();
    liveEnv.configurePort = [this](const QString &path, qint32 baud) {
        m_livePort->setDevicePath(path);
        platform::SerialSettings settings;
        settings.baud = baud;
        m_livePort->setSettings(settings);
    };
    liveEnv.listPorts = [this] { return m_liveCatalogue->presentPorts(); };
    liveEnv.tester = m_liveTester.get();
    liveEnv.appDir = g.paths.appDir;
    m_realWaveN = std::make_unique<live::TForm_RealWaveN>(g, liveEnv, m_main.get(),
                                                          live::LiveViewServices{&m_dm->absDB_main, nullptr});
    // 27 Form_Review
    m_review = std::make_unique<review::TForm_Review>(g, *m_dm, m_services.messages, m_main.get());
    m_review->setDesktop(&m_services.fileDialogs, nullptr); // the system's printers
    // 28 Form_Select
    m_select = std::make_unique<select::TForm_Select>(g, m_removableGiven ? *m_removableGiven : *m_removable,
                                                      *m_scheduler, m_services.messages, m_services.processes,
                                                      m_link->search(), m_main.get());
    m_select->setPeers(&m_services.peers);
    // Showing the selection window empties temp/KV-71: an import or pass of
    // the sleep-screener engine lets go of it first.
    m_select->stopRespirationPass = [this] { m_kv71->stopAndWait(); };
    m_select->setPortTest(m_link->portTestEnvironment(m_dm->absDB_main, *m_scheduler));
    m_select->startOnKnownPort = [this](int port, qint32 baud) { m_link->engine().startOnKnownPort(port, baud); };
    // 31 Form_sysset
    m_sysset = std::make_unique<core::TForm_sysset>(g, m_services.messages, m_services.systemLanguage,
                                                    &m_dm->absDB_main, m_main.get());
    // 33 Form_UpdNote, with the update hand-shake it serves.
    m_updNote = std::make_unique<core::TForm_UpdNote>(g, m_main.get());
    m_update = std::make_unique<core::UpdateHandshake>(
        g.paths, *m_scheduler, m_services.peers, m_services.processes, core::UpdateHandshake::Texts{},
        core::UpdateHandshake::Hooks{
            [this](bool on) { m_main->mnu_update->setEnabled(on); },
            [this](const QString &text, const QString &caption) { m_services.messages.information(text, caption); },
            [this](const QString &ask, const QString &note, bool noteFound) {
                m_updNote->prepare(ask, note, noteFound);
                m_updNote->exec();
                m_update->answered(m_updNote->UpdatePermit == 1);
            },
            [this] { m_dm->close(); }, [this] { m_main->endWithoutExitQuestion(); }});
    // 35 Form_Hid
    m_hidReports = std::make_unique<platform::HidapiReports>();
    m_hid = std::make_unique<hidsetup::TForm_Hid>(g, *m_hidReports, *m_scheduler, m_services.messages, m_main.get());
    linkMainWindow();
}

void ProgramWindows::linkMainWindow()
{
    core::AppGlobals &g = m_services.globals;
    m_sysset->setOnLanguageReloaded([this, &g] {
        core::installQtTranslations(g.LanguageIndex);
        m_main->applyMainFormTexts(core::LoadMainFormTexts(g, m_main->lblVersion->text()));
    });
    core::MainWindowLinks links;
    links.showPatient = [this] { m_patient->exec(); };
    links.showDownload = [this] {
        download::PortSearchState &search = m_link->engine().search();
        search.DeleteAllRequested = false;
        search.DeviceAnswered = false;
        search.SearchBaudStep = 1;
        search.SearchPortIndex = 0;
        search.downFileMode = false;
        m_select->exec();
    };
    // Disk mode of the sleep screener: its volume appears and the
    // selection window takes over, as after the Download button.
    m_hid->showSelect = links.showDownload;
    links.showHidSetup = [this] { m_hid->exec(); };
    m_select->showDownload = [this](const select::SelectOutcome &outcome) {
        m_download->prepare(outcome);
        m_download->exec();
    };
    m_download->showPatientRegister = [this] { m_patient->exec(); };
    // The patient the register closes on goes back to the window that
    // opened it as a picker; opened from the main window it changes nothing.
    m_patient->setOnClosed([this, &g](int indexNo) {
        if (m_download->isVisible()) {
            g.SelPatientIndexNo = indexNo;
        } else if (m_review->isVisible()) {
            g.SelPatientIndexNo = indexNo;
            m_review->patientRegisterClosed(indexNo, m_patient->PatientRegisterChanged);
        }
    });
    // The register leaves the working tables alone while the download
    // window uses them.
    m_patient->setWorkingTablesInUse([this] { return m_download->isVisible(); });
    links.showEventSet = [this] { m_eventset->exec(); };
    links.showReview = [this] { m_review->exec(); };
    m_review->openPatient = [this, &g](int indexNo) {
        g.SelPatientIndexNo = indexNo;
        m_patient->exec();
    };
    links.showSysSet = [this] { m_sysset->exec(); };
    links.showAbout = [this] { m_about->exec(); };
    links.setPatientPickerHint = [this](bool on) { m_patient->setPickerHint(on); };
    links.closeDatabase = [this] { m_dm->close(); };
    links.usbDriverInstalled = [] { return QFileInfo::exists(platform::kDeviceAccessRulesFile); };
    links.checkUpdate = [this, &g] {
        m_update->setTexts({g.texts.verNewest, g.texts.verUpdate, g.MainTitle});
        m_update->checkForUpdate();
    };
    m_main->setLinks(std::move(links));
}

QWidget *ProgramWindows::mainWindow() const { return m_main.get(); }

} // namespace tl::app
