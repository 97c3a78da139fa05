/*
 * Picks a worker's language file and publishes serial links as numbered ports. publishPort creates
 * the port, has the catalogue go over the present ports, then asks it for the number of the new
 * device path. The publisher stays owned under its address until withdrawPort or a new publishPort
 * for that address drops it.
 */
#include "tl/workers/workerlinks.h"

#include "tl/platform/systemlanguage.h"

namespace tl::workers {

QString workerLanguageFile(const QString &appDir)
{
    const QString abbreviation = platform::SystemLanguage().abbreviation();
    const std::pair<const char *, const char *> files[] = {
        {"CHS", "Chinese.ini"}, {"CHT", "Tw.ini"},       {"DEU", "German.ini"},
        {"FRA", "French.ini"},  {"ITA", "Italiano.ini"}, {"PTG", "Portuguese.ini"},
    };
    // With "DEU" this gives <appDir>/lan/German.ini; a code outside the table falls through to
    // English.
    for (const auto &[code, file] : files) {
        if (abbreviation == QLatin1String(code))
            return appDir + QStringLiteral("/lan/") + QLatin1String(file);
    }
    return appDir + QStringLiteral("/lan/English.ini");
}

PublishedLinks::PublishedLinks(const QString &appDir)
    : m_published(QString(), &m_system), m_catalogue(appDir + QStringLiteral("/temp/comports.txt"), m_published)
{ }

PublishedLinks::~PublishedLinks() = default;

int PublishedLinks::publishPort(const QString &address, const QString &slavePath)
{
    m_publishers.erase(address);
    auto publisher = std::make_unique<platform::PortPublisher>();
    if (!publisher->publish(address, slavePath))
        return 0;
    m_catalogue.presentPorts();
    const int com = m_catalogue.number(publisher->devicePath());
    // Returning here destroys the local publisher, so a port without a number is not kept.
    if (com <= 0)
        return 0;
    m_paths.insert(com, publisher->devicePath());
    m_publishers[address] = std::move(publisher);
    return com;
}

void PublishedLinks::withdrawPort(const QString &address, int com)
{
    m_publishers.erase(address);
    m_paths.remove(com);
}

} // namespace tl::workers
