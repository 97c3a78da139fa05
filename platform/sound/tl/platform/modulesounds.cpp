#include "tl/platform/modulesounds.h"

#include "tl/platform/wavcheck.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>

namespace tl::platform {

namespace {
Q_LOGGING_CATEGORY(lcSound, "tessaloom.sound", QtWarningMsg)
}

ModuleSounds::ModuleSounds(QString modulePath) : m_path(std::move(modulePath)) { }

ModuleSounds::~ModuleSounds()
{
    m_player.reset(); // before the library that holds its code
}

QString ModuleSounds::modulePath(const QString &lanDir)
{
    return QDir(lanDir).filePath(QLatin1String(kSoundModuleFile));
}

bool ModuleSounds::load() const
{
    if (m_tried)
        return m_player != nullptr;
    m_tried = true;
    // Only the file named, never a search along the loader's paths.
    if (!QDir::isAbsolutePath(m_path) || !QFileInfo(m_path).isFile()) {
        m_error = QStringLiteral("not found");
    } else {
        m_library = std::make_unique<QLibrary>(m_path);
        if (!m_library->load()) {
            m_error = m_library->errorString();
        } else if (auto create = reinterpret_cast<SoundModuleFactory *>(m_library->resolve(kSoundModuleFactory))) {
            m_player.reset(create(kSoundModuleAbi));
            if (!m_player)
                m_error = QStringLiteral("the module belongs to another build");
        } else {
            // QLibrary says "Unknown error" here; name what is missing.
            m_error = QStringLiteral("no entry ") + QLatin1String(kSoundModuleFactory);
        }
    }
    if (!m_player)
        qCWarning(lcSound).noquote() << "sound module" << QDir::toNativeSeparators(m_path) << "not loaded:" << m_error
                                     << "- alarms show without sound";
    return m_player != nullptr;
}

void ModuleSounds::playLoop(const QString &path)
{
    if (load())
        m_player->playLoop(path);
}

void ModuleSounds::stopLoop()
{
    if (m_player) // nothing can play before the module is there
        m_player->stopLoop();
}

void ModuleSounds::playTone(const QString &path)
{
    if (load())
        m_player->playTone(path);
}

void ModuleSounds::stopTone()
{
    if (m_player)
        m_player->stopTone();
}

QString ModuleSounds::problem(const QString &path) const
{
    // A bad file needs no sound stack to be found out.
    const QString file = wavProblem(path);
    if (!file.isEmpty())
        return file;
    if (!load())
        return QStringLiteral("no sound module: ") + m_error;
    return m_player->problem(path);
}

void ModuleSounds::beep()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

} // namespace tl::platform
