// Tavrosk: the per-device Bluetooth server. Runs as Tavrosk_tmp in the
// program folder and as Quorvane in each bed folder; everything it exchanges
// with the main program lies in its own folder.
#include "form_bt.h"
#include "runworker.h"

#include "tl/platform/serialports.h"
#include "tl/platform/serialstream.h"
#include "tl/workers/adapterhunt.h"
#include "tl/workers/tavroskserver.h"
#include "tl/workers/workerlinks.h"
#include "tl/workers/workerprobe.h"

#include <QDir>
#include <QMessageBox>
#include <QRegularExpression>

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

// The server's test-open: the published link's port, else the serial port
// of that number (the adapter mode's device).
TavroskEnvironment environment(WorkerContext &context, SystemAdapterPorts &adapterPorts)
{
    TavroskEnvironment env{context.scheduler, context.bluetooth, [&links = context.links, &adapterPorts](int com) {
                               const QString path = links.pathOf(com);
                               return testOpenPort(path.isEmpty() ? adapterPorts.pathOf(com) : path);
                           }};
    env.adapterPorts = &adapterPorts;
    return env;
}

class TavroskRun final : public WorkerRun
{
public:
    TavroskRun(WorkerContext &context, const TavroskTexts &texts)
        : m_title(context.title), m_adapterPorts(context.appDir),
          m_server(context.folder, environment(context, m_adapterPorts), texts),
          m_window(m_server, texts, context.title)
    { }
    QWidget &window() override { return m_window; }
    void start() override
    {
        QString error;
        if (!m_server.start(&error))
            QMessageBox::critical(&m_window, m_title, error);
    }
    void exit() override { m_server.exit(); }

private:
    QString m_title;
    SystemAdapterPorts m_adapterPorts;
    TavroskServer m_server;
    TForm_BT m_window;
};

} // namespace

int main(int argc, char **argv)
{
    TavroskTexts texts;
    WorkerProgram program;
    program.programFolder = programFolder;
    program.readTexts = [&texts](const QString &languageFile) {
        texts = loadTavroskTexts(languageFile);
        return texts.mutexError;
    };
    program.build = [&texts](WorkerContext &context) { return std::make_unique<TavroskRun>(context, texts); };
    return runWorker(argc, argv, program);
}
