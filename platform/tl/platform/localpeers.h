#pragma once

#include "tl/platform/peers.h"

#include <QString>

namespace tl::platform {

// Peers reached through a per-user runtime folder. A title is held by an
// exclusive lock on "<folder>/<title>.lock" (the kernel frees it when the
// holder ends, however it ends) and served by a local socket
// "<folder>/<title>.sock" on which peers ask the holder to close. The folder
// is private to the user, so only the user's own programs can reach it.
class LocalPeers final : public IPeers
{
public:
    // folder empty: defaultFolder().
    explicit LocalPeers(QString folder = {});

    Claim claim(const QString &title, std::unique_ptr<IPresence> *presence) override;
    bool isRunning(const QString &title) override;
    bool sendClose(const QString &title) override;

    const QString &folder() const { return m_folder; }
    QString lockPath(const QString &title) const;
    QString socketPath(const QString &title) const;

    // $XDG_RUNTIME_DIR/tessaloom, else /tmp/tessaloom-<uid>.
    static QString defaultFolder();
    // The title as a file-name stem: letters, digits, '-', '_' and '.' stay,
    // every other byte of its UTF-8 form becomes "%XX".
    static QString fileStem(const QString &title);

private:
    bool prepareFolder() const;

    QString m_folder;
};

} // namespace tl::platform
