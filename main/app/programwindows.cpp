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
#include "device/download/downloadtexts.h"
#include "device/download/ui/form_download.h"
#include "device/hidsetup/ui/form_hid.h"
#include "device/kv71import/kv71import.h"
#include "device/select/ui/form_select.h"
#include "downloadlink.h"
#include "live/bedassign/ui/form_btinfo.h"
#include "live/btconn/ui/form_btconn.h"
#include "live/patientchoice/ui/form_btpati.h"
#include "live/simple/ui/form_btshow.h"
#include "live/ui/form_realwaven.h"
#include "live/monitor/ui/form_recall.h"
#include "core/database/bedpatients.h"
#include "core/texts/coreloaders.h"
#include "core/texts/monitordialogtexts.h"
#include "live/alertset/ui/form_alertset.h"
#include "live/beds/bedsession.h"
#include "live/records/keptrecord.h"
#include "live/noteprint/ui/form_prtnote.h"
#include "review/report/ui/previewwin.h"
#include <tl/platform/desktopservices.h>

#include <tl/platform/deviceaccess.h>
#include <tl/platform/hidreports.h>
#include <tl/platform/messages.h>
#include <tl/platform/porttester.h>
#include <tl/platform/publishedports.h>
#include <tl/platform/serialports.h>
#include <tl/platform/serialstream.h>
#include <tl/platform/removablevolumes.h>
#include <tl/platform/scheduler.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>

namespace tl::app {
namespace {

// How the live windows choose their port's device and baud while it is closed.
std::function<void(const QString &, qint32)> portSetter(platform::SerialStream &port)
{
    return [&port](const QString &path, qint32 baud) {
        port.setDevicePath(path);
        platform::SerialSettings settings;
        settings.baud = baud;
        port.setSettings(settings);
    };
}

} // namespace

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
    m_alertSet.reset();
    m_prtNote.reset();
    m_recAll.reset();
    m_realWaveN.reset();
    m_livePort.reset();
    m_patient.reset();
    m_hint.reset();
    m_eventset.reset();
    m_link.reset();
    m_download.reset();
    m_kv71.reset();
    m_btShow.reset();
    m_btShowPort.reset();
    m_btShowScheduler.reset();
    m_btPati.reset();
    m_btInfo.reset();
    m_about.reset();
    core::setDM(nullptr);
    m_dm.reset();
    m_btConn.reset();
    m_connPort.reset();
    m_liveTester.reset();
    m_liveCatalogue.reset();
    m_livePublished.reset();
    m_liveSource.reset();
    m_scheduler.reset();
    m_main.reset();
}

void ProgramWindows::create()
{
    core::AppGlobals &g = m_services.globals;
    // 1 Form_Main
    m_main = std::make_unique<core::TForm_Main>(
        g, core::MainWindowServices{m_services.messages, m_services.peers, m_services.documents, m_services.processes});
    // 2 frmBT_n: the Bluetooth connection window is built when first opened
    // (btConn()); the port list and tester the live windows share are made
    // here.
    m_scheduler = std::make_unique<platform::QtScheduler>();
    m_liveSource = std::make_unique<platform::SystemSerialPortSource>();
    // The system's ports and the ports the suite's own programs publish.
    m_livePublished = std::make_unique<platform::PublishedPortSource>(
        QString(), m_portSourceGiven ? m_portSourceGiven : m_liveSource.get());
    m_liveCatalogue = std::make_unique<platform::SerialPortCatalogue>(g.paths.comPortsFile(), *m_livePublished);
    m_liveTester = std::make_unique<platform::SerialPortTester>();
    // Errors no handler catches reach the user in the loaded language.
    platform::setErrorWording([&g](const std::exception &e) { return core::errorWordsFor(g.texts, e); });
    // 3 DM: opens or creates the database and loads the settings.
    m_dm = std::make_unique<core::TDM>(g, m_services.messages, m_services.screen);
    core::setDM(m_dm.get());
    m_databaseReady = m_dm->DataModuleCreate() == core::TDM::Result::Ready;
    // What a killed or failed earlier run left, before any window reads the
    // data; nothing is touched when the database could only be opened for reading.
    if (m_databaseReady && m_dm->readOnlyCause() == db::DataStore::ReadOnlyCause::None) {
        core::CleanUpLeftovers(*m_dm);
        // Live records a killed run left in their journals, and records
        // kept after a failed store, become stored records now.
        live::LiveTexts liveTexts;
        if (const auto file = core::openLanguageFile(g))
            liveTexts = live::LiveTexts::load(*file);
        const live::RecoveryOutcome recovered =
            live::recoverKeptRecords(m_dm->absDB_main, g.paths.dataDir, liveTexts, true);
        for (const QString &failure : recovered.failures)
            qWarning().noquote() << "kept live record not stored yet:" << failure;
        if (!recovered.stored.isEmpty() || !recovered.setAside.isEmpty())
            m_services.messages.information((recovered.stored + recovered.setAside).join(QLatin1Char('\n')),
                                            g.MainTitle);
    }
    // 4 Form_About, 15 Form_eventset, 27 Form_Review and 31 Form_sysset are
    // built when first opened (about(), eventset(), review(), sysset()):
    // each reads its texts and settings when it is shown, and nothing else
    // refers to it before, so the order of creation shows nowhere.
    // 9 Form_BtInfo: the multi-bed monitor's bed list, built when the monitor
    // first asks for it (bedList()); it reads its beds when shown.
    // 10 Form_BTPati, 11 Form_BTshow and 23 Form_RealWaveN: built when the
    // patient choice of a wireless receive first opens (btPati()); the two
    // displays read their settings and open their ports only when shown.
    // 14 Form_download and 28 Form_Select, with the link between them, are
    // built when the download is first asked for (downloadFlow()).
    kv71::ImportOptions kv71Options;
    kv71Options.appDir = g.paths.appDir;
    kv71Options.dlTxt = g.para.dlTxt;
    m_kv71 = std::make_unique<kv71::Kv71ImportEngine>(m_services.processes, kv71Options, kv71::kv71Texts(g));
    // 16 Form_hint
    m_hint = std::make_unique<core::TForm_hint>(g, m_main.get());
    // 18 Form_Patient: built when first opened or told of its picker hint (patient()).
    // 24 Form_recAll: built when first opened (recAll()).
    // 33 Form_UpdNote, with the update hand-shake it serves.
    // (built when the hand-shake first asks, updNote())
    m_update = std::make_unique<core::UpdateHandshake>(
        g.paths, *m_scheduler, m_services.peers, m_services.processes, core::UpdateHandshake::Texts{},
        core::UpdateHandshake::Hooks{
            [this](bool on) { m_main->mnu_update->setEnabled(on); },
            [this](const QString &text, const QString &caption) { m_services.messages.information(text, caption); },
            [this](const QString &ask, const QString &note, bool noteFound) {
                core::TForm_UpdNote &updNote = this->updNote();
                updNote.prepare(ask, note, noteFound);
                updNote.exec();
                m_update->answered(updNote.UpdatePermit == 1);
            },
            [this] { m_dm->close(); }, [this] { m_main->endWithoutExitQuestion(); }});
    // 35 Form_Hid
    // (built when first opened, hid())
    linkMainWindow();
}

// The download window, its link and the device selection that opens it:
// nothing reaches the three before the user asks for a download, and each
// loads its texts and settings when shown.
select::TForm_Select &ProgramWindows::downloadFlow()
{
    if (m_select)
        return *m_select;
    core::AppGlobals &g = m_services.globals;
    if (!m_removableGiven)
        m_removable = std::make_unique<platform::SystemRemovableVolumes>();
    m_download =
        std::make_unique<downloadui::TForm_download>(g, *m_dm, *m_scheduler, m_services.messages, m_main.get());
    m_link = std::make_unique<DownloadLink>(g, *m_scheduler, *m_download);
    m_download->setLink(&m_link->engine(), &m_link->bridge());
    m_download->setKv71Import(m_kv71.get());
    m_download->showPatientRegister = [this] { patient().exec(); };
    m_select = std::make_unique<select::TForm_Select>(g, m_removableGiven ? *m_removableGiven : *m_removable,
                                                      *m_scheduler, m_services.messages, m_services.processes,
                                                      m_link->search(), m_main.get());
    m_select->setPeers(&m_services.peers);
    m_link->setWirelessReception([this] { return m_select->isVisible() && m_select->chkWireless->isChecked(); });
    // Showing the selection window empties temp/KV-71: an import or pass of
    // the sleep-screener engine lets go of it first.
    // Then the engine takes the texts of the language now loaded (and the
    // text-file setting), as the windows do when they show.
    m_select->stopRespirationPass = [this, &g] {
        m_kv71->stopAndWait();
        m_kv71->setTexts(kv71::kv71Texts(g), g.para.dlTxt);
    };
    m_select->setPortTest(m_link->portTestEnvironment(m_dm->absDB_main, *m_scheduler));
    m_select->startOnKnownPort = [this](int port, qint32 baud) { m_link->engine().startOnKnownPort(port, baud); };
    m_select->showDownload = [this](const select::SelectOutcome &outcome) {
        m_download->prepare(outcome);
        m_download->exec();
    };
    return *m_select;
}

// The connection window, with its own port for the hunt. Its Receive opens
// the patient choice; its Upload opens the device selection with its
// wireless box ticked.
live::TfrmBT_n &ProgramWindows::btConn()
{
    if (m_btConn)
        return *m_btConn;
    m_connPort = std::make_unique<platform::SerialStream>(QString());
    live::ConnHuntEnv connEnv;
    connEnv.scheduler = m_scheduler.get();
    connEnv.port = m_connPort.get();
    connEnv.configurePort = portSetter(*m_connPort);
    connEnv.listPorts = [this] { return m_liveCatalogue->presentPorts(); };
    connEnv.tester = m_liveTester.get();
    m_btConn = std::make_unique<live::TfrmBT_n>(
        m_services.globals,
        live::TfrmBT_n::Services{m_services.messages, m_services.peers, m_services.processes, connEnv}, m_main.get());
    m_btConn->setDatabase(m_dm->absDB_main);
    m_btConn->showDownloadSelect = [this] {
        downloadFlow().chkWireless->setChecked(true);
        m_showDownload();
    };
    m_btConn->showPatientChoice = [this] { btPati().exec(); };
    return *m_btConn;
}

// The multi-bed monitor: the seven beds share the live windows' scheduler,
// port list and tester; each bed has its own port.
live::TForm_recAll &ProgramWindows::recAll()
{
    if (m_recAll)
        return *m_recAll;
    core::AppGlobals &g = m_services.globals;
    m_recAll = std::make_unique<live::TForm_recAll>(
        g,
        live::MonitorWindowServices{m_services.messages, m_services.peers, m_services.processes, *m_scheduler,
                                    m_liveTester.get(), &m_dm->absDB_main,
                                    [this] { return m_liveCatalogue->presentPorts(); }},
        m_main.get());
    live::TForm_recAll *monitor = m_recAll.get();
    // A bed's list of patients: the bed list stands on the bed; its display
    // box lays the monitor out, and each refresh shows the beds' patients.
    monitor->bedListAsked = [this, monitor](int bed) {
        live::TForm_BtInfo &list = *bedList();
        list.displayCountChanged = [monitor](int shown) { monitor->setBedsShown(shown); };
        list.showBedPatients = [this, monitor] {
            QList<live::BedPatient> patients;
            for (const db::BedListRow &row :
                 db::BedPatientRepository(m_dm->absDB_main).list(db::BedPatientRepository::listStatement()))
                patients.append({row.bedN, row.caseId, row.name});
            monitor->ShowBedPatients(patients);
        };
        list.showForBed(bed, monitor->bedsShown());
    };
    // A bed's alarm limits, in the ranges of that bed's own model.
    monitor->alarmSettingsAsked = [this, monitor](int bed) {
        if (!m_alertSet) {
            m_alertSet = std::make_unique<live::TForm_AlertSet>(
                m_services.globals,
                live::TForm_AlertSet::Services{m_services.messages, [monitor] { return monitor->isVisible(); },
                                               [] { QApplication::beep(); }},
                monitor);
        }
        live::BedSession &session = monitor->beds().session(bed);
        m_alertSet->openForBed(monitor->beds().link(bed), session.alarmSettings());
    };
    // The note, printed or saved as PDF from the shared preview.
    monitor->printNote = [this, monitor](const QString &note) {
        if (!m_printers)
            m_printers = std::make_unique<platform::SystemPrinters>();
        if (!m_printDialog)
            m_printDialog = std::make_unique<report::SystemPrintDialog>(monitor);
        if (!m_prtNote) {
            m_prtNote = std::make_unique<live::TForm_prtNote>(
                m_services.globals,
                report::PreviewWin::Services{m_services.messages, m_services.fileDialogs, *m_printers, *m_printDialog});
        }
        live::NoteContent content;
        if (const auto file = core::openLanguageFile(m_services.globals)) {
            const core::NotePrintTexts texts = core::notePrintTexts(*file);
            content.title = texts.title;
            content.doctor = texts.doctor;
        }
        content.text = live::trimNote(note);
        m_prtNote->preview(content, monitor);
    };
    return *m_recAll;
}

core::TForm_UpdNote &ProgramWindows::updNote()
{
    if (!m_updNote)
        m_updNote = std::make_unique<core::TForm_UpdNote>(m_services.globals, m_main.get());
    return *m_updNote;
}

hidsetup::TForm_Hid &ProgramWindows::hid()
{
    if (m_hid)
        return *m_hid;
    m_hidReports = std::make_unique<platform::HidapiReports>();
    m_hid = std::make_unique<hidsetup::TForm_Hid>(m_services.globals, *m_hidReports, *m_scheduler, m_services.messages,
                                                  m_main.get());
    // Disk mode of the sleep screener: its volume appears and the
    // selection window takes over, as after the Download button.
    m_hid->showSelect = m_showDownload;
    return *m_hid;
}

core::TForm_About &ProgramWindows::about()
{
    if (!m_about)
        m_about = std::make_unique<core::TForm_About>(m_services.globals, m_services.volumes, m_main.get());
    return *m_about;
}

core::TForm_eventset &ProgramWindows::eventset()
{
    if (!m_eventset)
        m_eventset = std::make_unique<core::TForm_eventset>(m_services.globals, m_services.messages, m_main.get());
    return *m_eventset;
}

review::TForm_Review &ProgramWindows::review()
{
    if (m_review)
        return *m_review;
    core::AppGlobals &g = m_services.globals;
    m_review = std::make_unique<review::TForm_Review>(g, *m_dm, m_services.messages, m_main.get());
    m_review->setDesktop(&m_services.fileDialogs, nullptr); // the system's printers
    m_review->openPatient = [this, &g](int indexNo) {
        g.SelPatientIndexNo = indexNo;
        patient().exec();
    };
    return *m_review;
}

core::TForm_Patient &ProgramWindows::patient()
{
    if (m_patient)
        return *m_patient;
    core::AppGlobals &g = m_services.globals;
    m_patient =
        std::make_unique<core::TForm_Patient>(g, *m_dm, m_services.messages, m_services.fileDialogs, m_main.get());
    // The patient the register closes on goes back to the window that
    // opened it as a picker; opened from the main window it changes nothing.
    m_patient->setOnClosed([this, &g](int indexNo) {
        if (m_download && m_download->isVisible()) {
            g.SelPatientIndexNo = indexNo;
        } else if (m_review && m_review->isVisible()) {
            g.SelPatientIndexNo = indexNo;
            m_review->patientRegisterClosed(indexNo, m_patient->PatientRegisterChanged);
        } else if (m_btPati && m_btPati->isVisible()) {
            g.SelPatientIndexNo = indexNo;
            m_btPati->RefreshPatientGrid();
            m_btPati->locate(indexNo);
        } else if (m_btInfo && m_btInfo->isVisible()) {
            g.SelPatientIndexNo = indexNo;
            m_btInfo->patientRegisterClosed(indexNo);
        }
    });
    // The register leaves the working tables alone while the download
    // window uses them.
    m_patient->setWorkingTablesInUse(
        [this] { return (m_download && m_download->isVisible()) || (m_recAll && m_recAll->isVisible()); });
    // A deleted patient's beds stop recording and its waiting live records go with it.
    m_patient->setLiveHooks({[this](int indexNo, const QString &name, const QString &caseId) {
                                 return live::keptFilesOfPatient(m_services.globals.paths.dataDir, indexNo, name,
                                                                 caseId);
                             },
                             [this](int indexNo) {
                                 if (m_recAll)
                                     m_recAll->beds().patientDeleted(indexNo);
                             }});
    return *m_patient;
}

live::TForm_BtInfo *ProgramWindows::bedList()
{
    if (!m_btInfo) {
        m_btInfo = std::make_unique<live::TForm_BtInfo>(m_services.globals, m_dm->absDB_main, m_services.messages,
                                                        m_main.get());
        m_btInfo->showPatientRegister = [this] { patient().exec(); };
        m_btInfo->setScreen(&m_services.screen);
    }
    return m_btInfo.get();
}

// The patient choice of a wireless receive: the register, then the display
// that suits the device the connection window chose, each with its port.
live::TForm_BTPati &ProgramWindows::btPati()
{
    if (m_btPati)
        return *m_btPati;
    core::AppGlobals &g = m_services.globals;
    auto btPati = std::make_unique<live::TForm_BTPati>(g, m_dm->absDB_main, m_main.get());
    // 11 Form_BTshow: the port number from dev.ini goes through the live
    // windows' port list (used only once shown).
    m_btShowScheduler = std::make_unique<platform::QtScheduler>();
    m_btShowPort = std::make_unique<platform::SerialStream>(QString());
    live::simple::SimpleDisplayEnv btShowEnv;
    btShowEnv.scheduler = m_btShowScheduler.get();
    btShowEnv.port = m_btShowPort.get();
    btShowEnv.configurePort = portSetter(*m_btShowPort);
    btShowEnv.devicePath = [this](int number) {
        return m_liveCatalogue ? m_liveCatalogue->devicePath(number) : QString();
    };
    btShowEnv.appDir = g.paths.appDir;
    m_btShow = std::make_unique<live::TForm_BTshow>(g, btShowEnv, m_dm->absDB_main, m_main.get(), &m_services.messages);
    // The live window.
    m_livePort = std::make_unique<platform::SerialStream>(QString());
    live::LiveEnvironment liveEnv;
    liveEnv.scheduler = m_scheduler.get();
    liveEnv.port = m_livePort.get();
    liveEnv.configurePort = portSetter(*m_livePort);
    liveEnv.listPorts = [this] { return m_liveCatalogue->presentPorts(); };
    // While the connection window is open under it, the live window keeps
    // its list in step with the worker's reports.
    liveEnv.beforeHuntStep = [this] {
        if (m_btConn && m_btConn->isVisible() && m_btConn->deviceList())
            m_btConn->deviceList()->syncBtDeviceTable();
    };
    liveEnv.tester = m_liveTester.get();
    liveEnv.appDir = g.paths.appDir;
    m_realWaveN = std::make_unique<live::TForm_RealWaveN>(
        g, liveEnv, m_main.get(), live::LiveViewServices{&m_dm->absDB_main, nullptr, &m_services.messages});
    btPati->showPatientRegister = [this] { patient().exec(); };
    btPati->showLiveWindow = [this] { m_realWaveN->exec(); };
    m_realWaveN->closedWhileStreaming = [this](const QString &name, const QString &address, int port) {
        if (m_btConn && m_btConn->isVisible() && m_btConn->deviceList()) {
            m_btConn->deviceList()->syncBtDeviceTable();
            m_btConn->deviceList()->updateBtDeviceRow(name, address, port);
        }
    };
    btPati->showSimpleDisplay = [this] { m_btShow->exec(); };
    m_btPati = std::move(btPati);
    return *m_btPati;
}

core::TForm_sysset &ProgramWindows::sysset()
{
    if (m_sysset)
        return *m_sysset;
    core::AppGlobals &g = m_services.globals;
    m_sysset = std::make_unique<core::TForm_sysset>(g, m_services.messages, m_services.systemLanguage,
                                                    &m_dm->absDB_main, m_main.get());
    m_sysset->setOnLanguageReloaded([this, &g] {
        core::installQtTranslations(g.LanguageIndex);
        m_main->applyMainFormTexts(core::LoadMainFormTexts(g, m_main->lblVersion->text()));
    });
    return *m_sysset;
}

void ProgramWindows::linkMainWindow()
{
    core::AppGlobals &g = m_services.globals;
    core::MainWindowLinks links;
    links.showPatient = [this] { patient().exec(); };
    links.showDownload = [this, &g] {
        downloadFlow();
        m_link->engine().setTexts(download::downloadTexts(g));
        download::PortSearchState &search = m_link->engine().search();
        search.DeleteAllRequested = false;
        search.DeviceAnswered = false;
        search.SearchBaudStep = 1;
        search.SearchPortIndex = 0;
        search.downFileMode = false;
        m_select->exec();
    };
    m_showDownload = links.showDownload; // for the set-up window's disk mode
    links.showHidSetup = [this] { hid().exec(); };
    // The Wireless button: the connection window.
    links.showWireless = [this] { btConn().exec(); };
    // The multi-bed button.
    links.showMultiBed = [this] { recAll().exec(); };
    links.showEventSet = [this] { eventset().exec(); };
    links.showReview = [this] { review().exec(); };
    links.showSysSet = [this] { sysset().exec(); };
    links.showAbout = [this] { about().exec(); };
    links.setPatientPickerHint = [this](bool on) { patient().setPickerHint(on); };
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
