#pragma once

#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

namespace tl::platform {

// Message boxes without an owner window: QMessageBox, modal to the program.
class MessageBoxes final : public IMessages
{
public:
    Answer show(const QString &text, const QString &caption, Icon icon, Buttons buttons = Buttons::Ok) override;
    void showWithDetails(const QString &text, const QString &caption, Icon icon, const QString &details) override;

private:
    Answer showBox(const QString &text, const QString &caption, Icon icon, Buttons buttons, const QString &details);
};

class FileDialogs final : public IFileDialogs
{
public:
    QString openFile(const Request &request) override;
    QString saveFile(const Request &request) override;
};

// QDesktopServices with the path made absolute first.
class DesktopDocumentOpener final : public IDocumentOpener
{
public:
    bool open(const QString &path) override;
};

// The primary screen (QScreen). The offscreen platform reports 800x600.
class PrimaryScreen final : public IScreen
{
public:
    QSize size() const override;
};

// QPrinterInfo.
class SystemPrinters final : public IPrinters
{
public:
    QStringList names() const override;
    QString defaultName() const override;
    bool canOpen(const QString &name) const override;
};

} // namespace tl::platform
