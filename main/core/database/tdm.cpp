#include "core/database/tdm.h"

#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <stdexcept>

namespace tl::core {

namespace {

TDM *g_dm = nullptr;

} // namespace

TDM::TDM(AppGlobals &g, platform::IMessages &messages, const platform::IScreen &screen)
    : m_g(g),
      m_messages(messages),
      m_screen(screen)
{
}

TDM::~TDM()
{
    if (g_dm == this)
        g_dm = nullptr;
    close();
}

TDM::Result TDM::DataModuleCreate()
{
    const Result result = OpenOrCreateDatabase();
    ReadParaSettings(m_g);
    return result;
}

TDM::Result TDM::OpenOrCreateDatabase()
{
    const Result result = openDatabase();
    if (result != Result::Ready) {
        // An existing file that cannot be opened is reported too (and never
        // touched), so the program does not vanish without a word.
        m_messages.information(m_g.texts.creDatabase, m_g.MainTitle);
        if (result == Result::CannotOpen)
            return result;
    }
    if (!screenLargeEnough(m_screen.size()))
        m_messages.information(m_g.texts.displayRes, m_g.MainTitle);
    return result;
}

TDM::Result TDM::openDatabase()
{
    return openIn(m_g.paths.dataDir);
}

QString TDM::fileName() const
{
    return fileNameIn(m_g.paths.dataDir);
}

TDM &DM()
{
    if (!g_dm)
        throw std::logic_error("the data module does not exist yet");
    return *g_dm;
}

void setDM(TDM *dm)
{
    g_dm = dm;
}

} // namespace tl::core
