#pragma once
// The test HTTP server on a thread of its own, as a remote server would be:
// the lag a benchmark measures is the updater's alone.
#include "httptestserver.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace tl::bench {

class ThreadedServer
{
public:
    // setUp runs on the server's thread with the new server (its bodies and
    // routes).
    explicit ThreadedServer(const std::function<void(testing::HttpTestServer &)> &setUp)
    {
        m_thread.start();
        m_inThread.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_inThread,
            [&] {
                m_server = std::make_unique<testing::HttpTestServer>();
                setUp(*m_server);
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedServer()
    {
        QMetaObject::invokeMethod(
            &m_inThread, [&] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ThreadedServer(const ThreadedServer &) = delete;
    ThreadedServer &operator=(const ThreadedServer &) = delete;

    QByteArray baseUrl() const { return m_server->baseUrl(); }

private:
    QThread m_thread;
    QObject m_inThread;
    std::unique_ptr<testing::HttpTestServer> m_server;
};

} // namespace tl::bench
