#include "tl/platform/desktopservices.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QScreen>
#include <QUrl>

#include <cstdio>

namespace tl::platform {

namespace {

// TESSALOOM_UNATTENDED set: no box is shown (nobody is there to answer it,
// as in an automated run of the program); the box goes to standard error
// and its default button answers.
bool unattended() { return !qEnvironmentVariableIsEmpty("TESSALOOM_UNATTENDED"); }

IMessages::Answer defaultAnswer(IMessages::Buttons buttons)
{
    switch (buttons) {
    case IMessages::Buttons::Ok:
    case IMessages::Buttons::OkCancel:
        return IMessages::Answer::Ok;
    case IMessages::Buttons::YesNo:
    case IMessages::Buttons::YesNoCancel:
        return IMessages::Answer::Yes;
    case IMessages::Buttons::YesNoDefaultNo:
        return IMessages::Answer::No;
    case IMessages::Buttons::YesNoCancelDefaultCancel:
        return IMessages::Answer::Cancel;
    }
    return IMessages::Answer::Ok;
}

} // namespace

void MessageBoxes::showWithDetails(const QString &text, const QString &caption, Icon icon, const QString &details)
{
    showBox(text, caption, icon, Buttons::Ok, details);
}

IMessages::Answer MessageBoxes::show(const QString &text, const QString &caption, Icon icon, Buttons buttons)
{
    return showBox(text, caption, icon, buttons, {});
}

IMessages::Answer MessageBoxes::showBox(const QString &text, const QString &caption, Icon icon, Buttons buttons,
                                        const QString &details)
{
    if (unattended()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        if (!details.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(details));
        return defaultAnswer(buttons);
    }
    QMessageBox::Icon boxIcon = QMessageBox::Information;
    switch (icon) {
    case Icon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case Icon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case Icon::Question:
        boxIcon = QMessageBox::Question;
        break;
    case Icon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    }
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    switch (buttons) {
    case Buttons::Ok:
        break;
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
    case Buttons::YesNoDefaultNo:
        standard = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::No;
        byDefault = QMessageBox::No;
        break;
    case Buttons::YesNoCancelDefaultCancel:
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        byDefault = QMessageBox::Cancel;
        break;
    }

    QMessageBox box(boxIcon, caption, text, standard);
    box.setEscapeButton(escape);
    if (byDefault != QMessageBox::NoButton)
        box.setDefaultButton(byDefault);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // Boxes without an owner still stay above the program's windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    case QMessageBox::Ok:
        return Answer::Ok;
    default:
        break;
    }
    // Closed from the title bar: the escape answer.
    return escape == QMessageBox::Ok ? Answer::Ok : escape == QMessageBox::No ? Answer::No : Answer::Cancel;
}

namespace {

// The folder of the last file chosen in any file dialog of the program (the
// dialogs run on the GUI thread only).
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// Without a folder of its own a dialog starts where the user last was, and
// the first time in the home folder: never in the program folder.
QString startPath(const IFileDialogs::Request &request)
{
    QString folder = request.folder.isEmpty() ? lastFolder() : request.folder;
    if (folder.isEmpty())
        folder = QDir::homePath();
    if (request.fileName.isEmpty())
        return folder;
    return folder + QChar('/') + request.fileName;
}

QString remembered(const QString &chosen)
{
    if (!chosen.isEmpty())
        lastFolder() = QFileInfo(chosen).absolutePath();
    return chosen;
}

} // namespace

QString FileDialogs::openFile(const Request &request)
{
    return remembered(QFileDialog::getOpenFileName(nullptr, request.caption, startPath(request), request.filter));
}

QString FileDialogs::saveFile(const Request &request)
{
    return remembered(QFileDialog::getSaveFileName(nullptr, request.caption, startPath(request), request.filter,
                                                   nullptr, QFileDialog::DontConfirmOverwrite));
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

QStringList SystemPrinters::names() const { return QPrinterInfo::availablePrinterNames(); }

QString SystemPrinters::defaultName() const { return QPrinterInfo::defaultPrinterName().trimmed(); }

bool SystemPrinters::canOpen(const QString &name) const
{
    if (name.trimmed().isEmpty())
        return false;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name.trimmed());
    return !info.isNull() && info.state() != QPrinter::Error;
}

} // namespace tl::platform
