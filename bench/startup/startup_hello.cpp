// A Qt hello world, the yardstick of the main program's start-up: one label,
// shown maximized, and the process ends on the first turn of the message
// loop after it, as the main program does with TESSALOOM_EXIT_WHEN_SHOWN.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello, world"));
    label.showMaximized();
    QTimer::singleShot(0, &app, [] { std::_Exit(0); });
    return app.exec();
}
