#include "tl/platform/desktopservices.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QScreen>
#include <QUrl>

namespace tl::platform {

IMessages::Answer MessageBoxes::show(const QString &text, const QString &caption, Icon icon, Buttons buttons)
{
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    switch (icon) {
    case Icon::Information: boxIcon = QMessageBox::Information; break;
    case Icon::Warning: boxIcon = QMessageBox::Warning; break;
    case Icon::Question: boxIcon = QMessageBox::Question; break;
    case Icon::Error: boxIcon = QMessageBox::Critical; break;
    }
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok: break;
    case Buttons::YesNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    case Buttons::OkCancel:
        standard = QMessageBox::Ok | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    }

    QMessageBox box(boxIcon, caption, text, standard);
    box.setEscapeButton(escape);
    // Boxes without an owner still stay above the program's windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Ok: return Answer::Ok;
    default: break;
    }
    // Closed from the title bar: the escape answer.
    return escape == QMessageBox::Ok ? Answer::Ok : escape == QMessageBox::No ? Answer::No : Answer::Cancel;
}

namespace {

QString startPath(const IFileDialogs::Request &request)
{
    if (request.folder.isEmpty())
        return request.fileName;
    if (request.fileName.isEmpty())
        return request.folder;
    return request.folder + QChar('/') + request.fileName;
}

} // namespace

QString FileDialogs::openFile(const Request &request)
{
    return QFileDialog::getOpenFileName(nullptr, request.caption, startPath(request), request.filter);
}

QString FileDialogs::saveFile(const Request &request)
{
    return QFileDialog::getSaveFileName(nullptr, request.caption, startPath(request), request.filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

bool DesktopDocumentOpener::open(const QString &path)
{
    // An absolute path, so the result never depends on (nor is tempted to
    // change) the current folder.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

QSize PrimaryScreen::size() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

QStringList SystemPrinters::names() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString SystemPrinters::defaultName() const
{
    return QPrinterInfo::defaultPrinterName().trimmed();
}

bool SystemPrinters::canOpen(const QString &name) const
{
    if (name.trimmed().isEmpty())
        return false;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name.trimmed());
    return !info.isNull() && info.state() != QPrinter::Error;
}

} // namespace tl::platform
