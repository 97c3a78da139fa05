#pragma once

#include "tl/platform/publishedports.h"
#include "tl/platform/serialports.h"
#include "tl/platform/sppbridge.h"

#include <QMap>
#include <QString>

#include <map>
#include <memory>

namespace tl::workers {

// The language file of a worker program: the worker cannot see the main
// program's setting, so the system's language picks it (English otherwise).
QString workerLanguageFile(const QString &appDir);

// Each serial link is published as a port the suite's programs list: the
// main program and the beds see a Bluetooth port whose COM number, kept in
// the program folder's port list, stays the same for the device's address.
class PublishedLinks final : public platform::IPortPublisher
{
public:
    explicit PublishedLinks(const QString &appDir);
    ~PublishedLinks() override;

    int publishPort(const QString &address, const QString &slavePath) override;
    void withdrawPort(const QString &address, int com) override;
    // The lasting device path of a published COM number; empty when none.
    QString pathOf(int com) const { return m_paths.value(com); }

private:
    platform::SystemSerialPortSource m_system;
    platform::PublishedPortSource m_published;
    platform::SerialPortCatalogue m_catalogue;
    std::map<QString, std::unique_ptr<platform::PortPublisher>> m_publishers;
    QMap<int, QString> m_paths;
};

} // namespace tl::workers
