#include "programwindows.h"

namespace tl::app {

ProgramWindows::ProgramWindows(ProgramServices services)
    : m_services(services)
{
}

ProgramWindows::~ProgramWindows() = default;

void ProgramWindows::create()
{
}

QWidget *ProgramWindows::mainWindow() const
{
    return nullptr;
}

} // namespace tl::app
