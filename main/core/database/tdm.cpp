#include "core/database/tdm.h"

#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QDir>
#include <QStorageInfo>

#include <cstdio>
#include <stdexcept>

namespace tl::core {

namespace {

TDM *g_dm = nullptr;

} // namespace

TDM::TDM(AppGlobals &g, platform::IMessages &messages, const platform::IScreen &screen)
    : m_g(g), m_messages(messages), m_screen(screen)
{
    freeBytes = [](const QString &folder) {
        const QStorageInfo volume(folder);
        return volume.isValid() ? volume.bytesAvailable() : qint64(-1);
    };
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
    m_g.readOnlyStartSaid = false;
    const Result result = openDatabase();
    const QString file = QDir::toNativeSeparators(fileName());
    if (result != Result::Ready) {
        // An existing file that cannot be opened is reported too (and never
        // touched), so the program does not vanish without a word. The
        // cause goes to standard error and into the box's details only, so
        // support can tell a damaged file from a lock or a permission while
        // the box itself stays in the user's language.
        const QString cause = fileName() + QStringLiteral(": ") + lastError();
        std::fprintf(stderr, "Tessaloom: the database cannot be used: %s\n", qPrintable(cause));
        const QString text =
            damaged() ? QString(m_g.texts.dbDamagedRefused).replace(QLatin1String("%1"), file) : m_g.texts.creDatabase;
        // A file refused at start ends the program: the box says so as an error.
        const auto icon =
            result == Result::CannotOpen ? platform::IMessages::Icon::Error : platform::IMessages::Icon::Information;
        m_messages.showWithDetails(text, m_g.MainTitle, icon, cause);
        if (result == Result::CannotOpen)
            return result;
    }
    if (result == Result::Ready && readOnlyCause() == ReadOnlyCause::Damaged) {
        const QString cause = fileName() + QStringLiteral(": ") + lastError();
        std::fprintf(stderr, "Tessaloom: the database is damaged, open for reading only: %s\n", qPrintable(cause));
        m_messages.showWithDetails(QString(m_g.texts.dbDamaged).replace(QLatin1String("%1"), file), m_g.MainTitle,
                                   platform::IMessages::Icon::Warning, cause);
    } else if (result == Result::Ready && readOnlyCause() != ReadOnlyCause::None) {
        // Opened for reading only: the user can look at the records and
        // close the program; the box says why in the user's language.
        const QString why = readOnlyCause() == ReadOnlyCause::DiskFull         ? m_g.texts.diskFull
                            : readOnlyCause() == ReadOnlyCause::WriteProtected ? m_g.texts.dbWriteProtected
                                                                               : m_g.texts.writeFail;
        const QString cause = fileName() + QStringLiteral(": ") + lastError();
        std::fprintf(stderr, "Tessaloom: the database is open for reading only: %s\n", qPrintable(cause));
        m_messages.showWithDetails(QString(m_g.texts.dbReadOnly).replace(QLatin1String("%1"), why), m_g.MainTitle,
                                   platform::IMessages::Icon::Warning, cause);
        m_g.readOnlyStartSaid = true;
    } else if (result == Result::Ready) {
        warnAtStart();
    }
    if (!screenLargeEnough(m_screen.size()))
        m_messages.information(m_g.texts.displayRes, m_g.MainTitle);
    return result;
}

void TDM::warnAtStart()
{
    const QString dataDir = QDir::toNativeSeparators(m_g.paths.dataDir);
    if (!foldersWithoutDatabase().isEmpty()) {
        // One folder is said in the singular in every language.
        const qsizetype folders = foldersWithoutDatabase().size();
        const QString text = QString(folders == 1 ? m_g.texts.dbLostOneFolder : m_g.texts.dbLostFolders)
                                 .replace(QLatin1String("%1"), dataDir)
                                 .replace(QLatin1String("%2"), QString::number(folders));
        std::fprintf(stderr, "Tessaloom: a new database beside the patient folders %s\n",
                     qPrintable(foldersWithoutDatabase().join(QLatin1Char(' '))));
        m_messages.showWithDetails(text, m_g.MainTitle, platform::IMessages::Icon::Warning,
                                   dataDir + QStringLiteral(": ")
                                       + foldersWithoutDatabase().join(QStringLiteral(", ")));
    }
    // Said now rather than at the first save that fails.
    const qint64 free = freeBytes ? freeBytes(m_g.paths.dataDir) : -1;
    if (free >= 0 && free < kLowDiskBytes) {
        const QString text =
            QString(m_g.texts.diskLowStart).replace(QLatin1String("%1"), QString::number(free / (1024 * 1024)));
        m_messages.showWithDetails(text, m_g.MainTitle, platform::IMessages::Icon::Warning,
                                   dataDir + QStringLiteral(": %1 bytes free").arg(free));
    }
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
