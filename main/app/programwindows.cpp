#include "programwindows.h"

#include "core/database/tdm.h"
#include "core/eventset/ui/form_eventset.h"
#include "core/mainwindow/ui/form_about.h"
#include "core/mainwindow/ui/form_hint.h"
#include "core/mainwindow/ui/form_main.h"
#include "core/register/ui/form_patient.h"
#include "core/settings/language.h"
#include "core/settings/qttranslations.h"
#include "core/sysset/ui/form_sysset.h"
#include "review/ui/form_review.h"

#include <QLabel>

namespace tl::app {

ProgramWindows::ProgramWindows(ProgramServices services)
    : m_services(services)
{
}

ProgramWindows::~ProgramWindows()
{
    // Children of the main window first, while it still exists.
    m_sysset.reset();
    m_review.reset();
    m_patient.reset();
    m_hint.reset();
    m_eventset.reset();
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
    // 3 DM: opens or creates the database and loads the settings.
    m_dm = std::make_unique<core::TDM>(g, m_services.messages, m_services.screen);
    core::setDM(m_dm.get());
    m_databaseReady = m_dm->DataModuleCreate() == core::TDM::Result::Ready;
    // 4 Form_About
    m_about = std::make_unique<core::TForm_About>(g, m_services.volumes, m_main.get());
    // 15 Form_eventset
    m_eventset = std::make_unique<core::TForm_eventset>(g, m_services.messages, m_main.get());
    // 16 Form_hint
    m_hint = std::make_unique<core::TForm_hint>(g, m_main.get());
    // 18 Form_Patient
    m_patient = std::make_unique<core::TForm_Patient>(g, *m_dm, m_services.messages, m_services.fileDialogs,
                                                      m_main.get());
    // 27 Form_Review
    m_review = std::make_unique<review::TForm_Review>(g, *m_dm, m_services.messages, m_main.get());
    // 31 Form_sysset
    m_sysset = std::make_unique<core::TForm_sysset>(g, m_services.messages, m_services.systemLanguage,
                                                    &m_dm->absDB_main, m_main.get());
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
    m_main->setLinks(std::move(links));
}

QWidget *ProgramWindows::mainWindow() const
{
    return m_main.get();
}

} // namespace tl::app
