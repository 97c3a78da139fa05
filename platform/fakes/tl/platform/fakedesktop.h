/*
 * Desktop services for tests that answer from public fields and touch no real screen, printer,
 * dialog or document. A test sets the answers beforehand and afterwards reads what the file
 * dialogs and the document opener were asked.
 */
#pragma once

#include "tl/platform/desktop.h"

#include <QList>
#include <QQueue>

namespace tl::platform {

class FakeScreen final : public IScreen
{
public:
    explicit FakeScreen(QSize size = QSize(1920, 1080)) : value(size) { }
    QSize size() const override { return value; }
    QSize value;
};

class FakePrinters final : public IPrinters
{
public:
    QStringList names() const override { return printers; }
    QString defaultName() const override { return defaultPrinter; }
    // A printer must be listed and not marked unusable, so a name found only in unusable cannot be
    // opened either.
    bool canOpen(const QString &name) const override { return printers.contains(name) && !unusable.contains(name); }

    QStringList printers;
    QString defaultPrinter;
    QStringList unusable; // known but cannot be opened
};

// Records every request; answers from a queue (empty: cancelled).
class FakeFileDialogs final : public IFileDialogs
{
public:
    struct Asked {
        bool save = false;
        Request request;
    };

    QString openFile(const Request &request) override { return answer(false, request); }
    QString saveFile(const Request &request) override { return answer(true, request); }

    QList<Asked> asked;
    QQueue<QString> answers;

private:
    QString answer(bool save, const Request &request)
    {
        // Recorded even when no answer is queued. Open and save requests share one queue, so
        // answers must be queued in the order of the calls.
        asked.append({save, request});
        return answers.isEmpty() ? QString() : answers.dequeue();
    }
};

class FakeDocumentOpener final : public IDocumentOpener
{
public:
    bool open(const QString &path) override
    {
        // The path is kept even when opens makes the call report failure.
        opened.append(path);
        return opens;
    }

    QStringList opened;
    bool opens = true;
};

} // namespace tl::platform
