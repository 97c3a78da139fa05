#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// Desktop services whose real forms need the window system (tl_platform_ui);
// handler logic asks through these so it runs offscreen with fakes.

namespace tl::platform {

// The primary screen's size in pixels.
class IScreen
{
public:
    virtual ~IScreen() = default;
    virtual QSize size() const = 0;
};

// The system's printers.
class IPrinters
{
public:
    virtual ~IPrinters() = default;
    virtual QStringList names() const = 0;
    // The default printer's name; empty when there is none.
    virtual QString defaultName() const = 0;
    // Whether the system knows the printer by that name and can print to it.
    virtual bool canOpen(const QString &name) const = 0;
};

// Open and save file dialogs. An empty answer means cancelled.
class IFileDialogs
{
public:
    struct Request {
        QString caption;
        QString folder;   // where the dialog starts; empty: the last place
        QString fileName; // the name it proposes
        QString filter;   // Qt form: "Records (*.dat *.DAT);;All files (*)"
    };

    virtual ~IFileDialogs() = default;
    virtual QString openFile(const Request &request) = 0;
    // Does not ask about replacing an existing file: the callers ask in the
    // program's own texts.
    virtual QString saveFile(const Request &request) = 0;
};

// A classic filter ("*.dat|*.DAT", pairs of description and patterns, all
// parted by "|", patterns parted by ";") in Qt form. Each pattern also
// matches in lower and upper case: Linux file names are case-sensitive,
// the device files' names are not.
QString fileFilterFromClassic(const QString &classic);

// Opens a document with the desktop's application for its type.
class IDocumentOpener
{
public:
    virtual ~IDocumentOpener() = default;
    // False when no application could be started for it. Never changes the
    // process's current folder.
    virtual bool open(const QString &path) = 0;
};

} // namespace tl::platform
