// The serial command tool for the Bluetooth serial adapter, run by hand.
#include "form1.h"

#include "tl/apppaths.h"
#include "tl/platform/desktopservices.h"
#include "tl/platform/serialports.h"
#include "tl/platform/serialstream.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    using namespace tl;
    const AppPaths paths = AppPaths::forExecutable();
    QDir().mkpath(paths.tempDir());
    platform::SystemSerialPortSource source;
    // The numbers every program of the installation shares.
    platform::SerialPortCatalogue catalogue(paths.tempDir() + QStringLiteral("/comports.txt"), source);
    platform::MessageBoxes messages;
    serialtool::TForm1 window(
        catalogue,
        [](const QString &path, qint32 baud) {
            platform::SerialSettings settings;
            settings.baud = baud;
            return std::make_unique<platform::SerialStream>(path, settings);
        },
        messages);
    window.show();
    return app.exec();
}
