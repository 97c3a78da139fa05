#include "programwindows.h"

#include "core/database/tdm.h"

namespace tl::app {

ProgramWindows::ProgramWindows(ProgramServices services)
    : m_services(services)
{
}

ProgramWindows::~ProgramWindows()
{
    core::setDM(nullptr);
}

void ProgramWindows::create()
{
    // 1 Form_Main, 2 frmBT_n: built by their own components.
    // 3 DM: opens or creates the database and loads the settings.
    m_dm = std::make_unique<core::TDM>(m_services.globals, m_services.messages, m_services.screen);
    core::setDM(m_dm.get());
    m_databaseReady = m_dm->DataModuleCreate() == core::TDM::Result::Ready;
    // 4.. the other windows, in their order.
}

QWidget *ProgramWindows::mainWindow() const
{
    return nullptr;
}

} // namespace tl::app
