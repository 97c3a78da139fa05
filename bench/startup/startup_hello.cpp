// A Qt hello world, the yardstick of the main program's start-up: one label,
// shown maximized, and the process ends on the turn of the message loop
// after its first paint, as the main program does with
// TESSALOOM_EXIT_WHEN_SHOWN.
#include "endafterpaint.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello, world"));
    new tl::app::EndAfterFirstPaint(&label);
    label.showMaximized();
    return app.exec();
}
