#include "core/database/tdm.h"

#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <cstdio>
#include <stdexcept>

namespace tl::core {

namespace {

TDM *g_dm = nullptr;

} // namespace

TDM::TDM(AppGlobals &g, platform::IMessages &messages, const platform::IScreen &screen)
    : m_g(g), m_messages(messages), m_screen(screen)
{ }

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
        // touched), so the program does not vanish without a word. The
        // cause goes to standard error and into the box's details, so
        // support can tell a damaged file from a lock or a permission.
        const QString cause = fileName() + QStringLiteral(": ") + lastError();
        std::fprintf(stderr, "Tessaloom: the database cannot be used: %s\n", qPrintable(cause));
        m_messages.showWithDetails(m_g.texts.creDatabase, m_g.MainTitle, platform::IMessages::Icon::Information, cause);
        if (result == Result::CannotOpen)
            return result;
    }
    if (result == Result::Ready && readOnlyCause() != ReadOnlyCause::None) {
        // Opened for reading only: the user can look at the records and
        // close the program; the box says why in the user's language.
        const QString why = readOnlyCause() == ReadOnlyCause::DiskFull         ? m_g.texts.diskFull
                            : readOnlyCause() == ReadOnlyCause::WriteProtected ? m_g.texts.dbWriteProtected
                                                                               : m_g.texts.writeFail;
        const QString cause = fileName() + QStringLiteral(": ") + lastError();
        std::fprintf(stderr, "Tessaloom: the database is open for reading only: %s\n", qPrintable(cause));
        m_messages.showWithDetails(QString(m_g.texts.dbReadOnly).replace(QLatin1String("%1"), why), m_g.MainTitle,
                                   platform::IMessages::Icon::Warning, cause);
    }
    if (!screenLargeEnough(m_screen.size()))
        m_messages.information(m_g.texts.displayRes, m_g.MainTitle);
    return result;
}

TDM::Result TDM::openDatabase() { return openIn(m_g.paths.dataDir); }

QString TDM::fileName() const { return fileNameIn(m_g.paths.dataDir); }

TDM &DM()
{
    if (!g_dm)
        throw std::logic_error("the data module does not exist yet");
    return *g_dm;
}

void setDM(TDM *dm) { g_dm = dm; }

} // namespace tl::core
