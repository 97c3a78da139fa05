// Tavrosk: the per-device Bluetooth server. Runs as Tavrosk_tmp in the
// program folder and as Quorvane in each bed folder; everything it exchanges
// with the main program lies in its own folder.
#include "form_bt.h"

#include "tl/platform/localpeers.h"
#include "tl/platform/publishedports.h"
#include "tl/platform/scheduler.h"
#include "tl/platform/serialports.h"
#include "tl/platform/serialstream.h"
#include "tl/platform/sppbridge.h"
#include "tl/platform/systemlanguage.h"
#include "tl/workerfiles.h"
#include "tl/workers/adapterhunt.h"
#include "tl/workers/tavroskserver.h"
#include "tl/workers/workerconfig.h"
#include "tl/workers/workerlinks.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSerialPort>

#include <map>

using namespace tl;
using namespace tl::workers;

namespace {

// The program folder: a bed's copy runs in <program folder>/temp/BT<n>.
QString programFolder(const QString &workerFolder)
{
    static const QRegularExpression bed(QStringLiteral("/temp/BT[0-9]+$"));
    return bed.match(workerFolder).hasMatch() ? QDir::cleanPath(workerFolder + QStringLiteral("/../..")) : workerFolder;
}

PortTest testOpen(const QString &path)
{
    if (path.isEmpty())
        return PortTest::Failed;
    QSerialPort port(path);
    port.setBaudRate(115200);
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        return PortTest::Opened;
    }
    // Another program holds it open: the port is there.
    return port.error() == QSerialPort::PermissionError ? PortTest::Busy : PortTest::Failed;
}

// The present serial ports by their shared numbers, each with one stream.
class SystemAdapterPorts final : public IAdapterPorts
{
public:
    explicit SystemAdapterPorts(const QString &appDir)
        : m_catalogue(appDir + QStringLiteral("/temp/comports.txt"), m_source)
    { }
    QList<platform::SerialPortEntry> presentPorts() override { return m_catalogue.presentPorts(); }
    platform::IByteStream *stream(const QString &devicePath) override
    {
        auto &stream = m_streams[devicePath];
        if (!stream) {
            platform::SerialSettings settings;
            settings.baud = 115200;
            stream = std::make_unique<platform::SerialStream>(devicePath, settings);
        }
        return stream.get();
    }
    QString pathOf(int com) { return m_catalogue.devicePath(com); }

private:
    platform::SystemSerialPortSource m_source;
    platform::SerialPortCatalogue m_catalogue;
    std::map<QString, std::unique_ptr<platform::SerialStream>> m_streams;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString appDir = programFolder(folder);

    // The title (and single start) from BTD.ini before anything is touched.
    const QString title = workerTitleIn(folder);
    const TavroskTexts texts = loadTavroskTexts(workerLanguageFile(appDir));
    platform::LocalPeers peers;
    std::unique_ptr<platform::IPresence> presence;
    switch (claimWorkerTitle(peers, title, &presence)) {
    case StartVerdict::EndSilently:
        return 0;
    case StartVerdict::MutexError:
        QMessageBox::information(nullptr, title, texts.mutexError);
        return 0;
    case StartVerdict::Run:
        break;
    }
    QApplication::setApplicationName(title);

    platform::QtScheduler scheduler;
    std::unique_ptr<platform::IBluetooth> bluetooth = platform::createBluetooth(scheduler);
    // Serial links become ptys, published as ports numbered per address.
    PublishedLinks book(appDir);
    platform::PtyLinkPublisher links(book);
    links.setLinkEnded([&bluetooth](const QString &address) { bluetooth->linkEnded(address); });
    bluetooth->setLinkPublisher(&links);
    SystemAdapterPorts adapterPorts(appDir);

    TavroskEnvironment env{scheduler, *bluetooth, [&](int com) {
                               const QString path = book.pathOf(com);
                               return testOpen(path.isEmpty() ? adapterPorts.pathOf(com) : path);
                           }};
    env.adapterPorts = &adapterPorts;
    TavroskServer server(folder, env, texts);
    TForm_BT window(server, texts, title);
    // A close request ends the program in any state: the window's close runs
    // the exit steps, and the program ends even if some other window of ours
    // is up; one that comes before the event loop runs (in the box of a
    // failed start) means it never starts.
    bool closeRequested = false;
    presence->setCloseHandler([&window, &closeRequested] {
        closeRequested = true;
        window.close();
        QCoreApplication::quit();
    });
    QString error;
    if (!server.start(&error))
        QMessageBox::critical(&window, title, error);
    window.showMinimized();
    if (!closeRequested)
        app.exec();
    server.exit();
    bluetooth->setLinkPublisher(nullptr);
    return 0;
}
