#pragma once

// A small stand-in for the system's Bluetooth service on a private bus, for
// the D-Bus backend's tests: one adapter, scripted devices, the calls it got.

#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace tl::platform {

// A dbus-daemon of our own, started for one test and ended with it.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    // Empty when the daemon did not start.
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

struct MockBtDevice {
    QString bare; // "00:11:22:33:44:55"
    bool hasName = true;
    QString name;
    bool paired = false;
    QString pin;          // empty: pairs without asking
    bool known = false;   // an object before any discovery (remembered by the stack)
    bool inRange = true;  // shows up in a discovery
    QString connectError; // ConnectProfile fails with this D-Bus error name
};

class MockBluezObject;

// Runs the service on its own thread and connection, so the backend's
// blocking calls from the test's thread get answered.
class MockBluez
{
public:
    MockBluez(const QString &busAddress, QList<MockBtDevice> devices, bool powered = true);
    ~MockBluez();
    bool isReady() const { return m_ready; }

    QStringList calls() const;
    bool paired(const QString &bare) const;
    bool exists(const QString &bare) const;
    // Makes the service ask the registered agent for the PIN of this device,
    // as a device pairing from its side would; the answer lands in calls() as
    // "agent answered <pin>" or "agent refused <bare>".
    void askAgentForPin(const QString &bare);
    // false: the service stops answering (as a hung Bluetooth service does);
    // the calls it holds are answered once it answers again.
    void setAnswering(bool answering);
    // The device's end of its open serial link; -1 when none.
    int remoteEnd(const QString &bare) const;

private:
    QThread m_thread;
    QObject m_context; // lives on m_thread
    MockBluezObject *m_object = nullptr;
    bool m_ready = false;
};

} // namespace tl::platform
