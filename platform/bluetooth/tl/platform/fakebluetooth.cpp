/*
 * Plays a Bluetooth stack from a scenario file, without a radio. loadFakeBtScenario reads the file
 * into a device list, and setScenario installs it with one State per device at the same index, so
 * an index found by indexOf serves both lists. Requests are traced with record and answered at
 * once with acceptance or an error; later outcomes run from timers made by later(), which check
 * that their request still stands before they report to the event receiver. An open port is a
 * local socket handed to the link publisher, with the other end kept here or held by another
 * program.
 */
#include "tl/platform/fakebluetooth.h"

#include "tl/platform/scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tl::platform {

namespace {

// The first COM number handed to scripted ports that name none.
constexpr int kFirstFakeCom = 40;

// Reads the group the caller has opened and must close again. The address is the one required key;
// without other keys the device is seen, unpaired, and opens its port after 500 ms.
bool readDevice(QSettings &ini, const QDir &folder, FakeBtDevice *device, QString *error)
{
    device->address = btAddressFromBare(ini.value(QStringLiteral("address")).toString());
    if (device->address.isEmpty()) {
        *error = QStringLiteral("[%1] has no valid address").arg(ini.group());
        return false;
    }
    device->name = ini.value(QStringLiteral("name")).toString();
    device->nameFails = ini.value(QStringLiteral("nameError"), false).toBool();
    device->seen = ini.value(QStringLiteral("seen"), true).toBool();
    device->paired = ini.value(QStringLiteral("paired"), false).toBool();
    device->pin = ini.value(QStringLiteral("pin")).toString();
    device->renamed = ini.value(QStringLiteral("renamed")).toString();
    device->pairError = ini.value(QStringLiteral("pairError"), 0).toInt();
    device->unpairError = ini.value(QStringLiteral("unpairError"), 0).toInt();
    device->openFails = ini.value(QStringLiteral("openFails"), false).toBool();
    device->openDelayMs = ini.value(QStringLiteral("openDelayMs"), 500).toInt();
    device->openError = ini.value(QStringLiteral("openError"), 0).toInt();
    device->com = ini.value(QStringLiteral("com"), 0).toInt();
    device->dropAfterMs = ini.value(QStringLiteral("dropAfterMs"), 0).toInt();
    // 0 is a valid time, so -1 stands for no PIN request.
    device->pinRequestAtMs = ini.value(QStringLiteral("pinRequestAtMs"), -1).toInt();
    // A relative path counts from the scenario file's folder, not from the working directory.
    const QString relay = ini.value(QStringLiteral("relay")).toString();
    if (!relay.isEmpty())
        device->relayPath = folder.absoluteFilePath(relay);
    return true;
}

// A connected stream socket to the local socket at path; -1 on failure.
int connectRelay(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // The comparison is >= because sun_path also needs a terminating zero: with Linux's 108-byte
    // field, 107 bytes fit and 108 do not. The zero itself comes from the cleared structure.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // SOCK_CLOEXEC keeps programs started later from inheriting the link and holding it open.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Builds the result in a local and moves it out at the end, so on failure *scenario is unchanged
// and *error says why.
bool loadFakeBtScenario(const QString &path, FakeBtScenario *scenario, QString *error)
{
    // QSettings treats a missing file as empty settings without an error, so absence has to be
    // checked first.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("no scenario file %1").arg(path);
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        *error = QStringLiteral("unreadable scenario file %1").arg(path);
        return false;
    }
    FakeBtScenario s;
    ini.beginGroup(QStringLiteral("stack"));
    s.present = ini.value(QStringLiteral("present"), true).toBool();
    s.apiLoaded = ini.value(QStringLiteral("api"), true).toBool();
    s.radios = ini.value(QStringLiteral("radios"), 1).toInt();
    s.powered = ini.value(QStringLiteral("powered"), true).toBool();
    s.discoveryFails = ini.value(QStringLiteral("discoveryError"), false).toBool();
    // -1 leaves the length to the caller of startDiscovery; 0 is a real length.
    s.discoveryMs = ini.value(QStringLiteral("discoveryMs"), -1).toInt();
    s.pairMs = ini.value(QStringLiteral("pairMs"), 1000).toInt();
    const QString recordName = ini.value(QStringLiteral("record")).toString();
    if (!recordName.isEmpty())
        s.recordPath = QFileInfo(path).dir().absoluteFilePath(recordName);
    ini.endGroup();

    QList<int> numbers;
    const auto groups = ini.childGroups();
    // Takes groups named "device" plus a positive number: "device12" gives 12, while "devices"
    // fails the conversion and is skipped.
    for (const QString &group : groups) {
        bool ok = false;
        const int n = group.startsWith(QLatin1String("device")) ? group.mid(6).toInt(&ok) : 0;
        if (ok && n > 0)
            numbers.append(n);
    }
    // Sorted as numbers, so device2 comes before device10, which text order would reverse. The
    // position matters beyond the listing, as comOf derives default COM numbers from it.
    std::sort(numbers.begin(), numbers.end());
    for (int n : numbers) {
        FakeBtDevice device;
        ini.beginGroup(QStringLiteral("device%1").arg(n));
        const bool ok = readDevice(ini, QFileInfo(path).dir(), &device, error);
        ini.endGroup();
        if (!ok)
            return false;
        s.devices.append(device);
    }

    ini.beginGroup(QStringLiteral("bulk"));
    // The upper limit is what the last two address bytes can tell apart.
    const int count = std::clamp(ini.value(QStringLiteral("count"), 0).toInt(), 0, 0xffff);
    const QString name = ini.value(QStringLiteral("name"), QStringLiteral("DEV%1")).toString();
    const bool paired = ini.value(QStringLiteral("paired"), false).toBool();
    ini.endGroup();
    for (int i = 1; i <= count; ++i) {
        FakeBtDevice device;
        // The number is split over the last two bytes in hex: 300 is 0x012c and gives
        // (00:00:00:00:01:2C). Upper case matters because indexOf compares the text exactly.
        device.address = QStringLiteral("(00:00:00:00:%1:%2)")
                             .arg(i >> 8, 2, 16, QLatin1Char('0'))
                             .arg(i & 0xff, 2, 16, QLatin1Char('0'))
                             .toUpper();
        // With the default pattern device 7 is called DEV7. A name without a %1 is shared by the
        // whole bulk.
        device.name = name.contains(QLatin1String("%1")) ? name.arg(i) : name;
        device.paired = paired;
        s.devices.append(device);
    }
    *scenario = std::move(s);
    return true;
}

FakeBluetooth::FakeBluetooth(IScheduler &scheduler, FakeBtScenario scenario) : m_scheduler(scheduler)
{
    // Goes through setScenario so that the states and the scripted PIN requests are set up as for
    // a scenario loaded later.
    setScenario(std::move(scenario));
}

// Closes the device ends kept here; the ends given to the publisher are not this object's to
// close.
FakeBluetooth::~FakeBluetooth()
{
    for (const State &state : m_states) {
        if (state.deviceFd >= 0)
            ::close(state.deviceFd);
    }
}

// Returns false for a bad file but still installs a scenario, so the object can be used afterwards
// and reports no stack.
bool FakeBluetooth::loadScenario(const QString &path, QString *error)
{
    FakeBtScenario scenario;
    if (!loadFakeBtScenario(path, &scenario, error)) {
        // A broken scenario leaves a machine without Bluetooth.
        scenario = {};
        scenario.present = false;
        scenario.apiLoaded = false;
        scenario.radios = 0;
        setScenario(scenario);
        return false;
    }
    setScenario(std::move(scenario));
    return true;
}

void FakeBluetooth::setScenario(FakeBtScenario scenario)
{
    // Pending actions hold indexes into the old device list and must not run against the new one.
    // The timer whose action is running is spared, since destroying it would destroy the function
    // being executed.
    std::erase_if(m_timers, [this](const std::unique_ptr<ITimer> &timer) { return timer.get() != m_firing; });
    m_agent.end();
    m_discovering = false;
    m_pairing = -1;
    m_scenario = std::move(scenario);
    m_states = QList<State>(m_scenario.devices.size());
    for (int i = 0; i < m_scenario.devices.size(); ++i) {
        const FakeBtDevice &device = m_scenario.devices[i];
        // Such a device asks for a PIN by itself, at a time counted from the installation of the
        // scenario, whether or not it is being paired.
        if (device.pinRequestAtMs >= 0) {
            const QString address = device.address;
            later(device.pinRequestAtMs, [this, address] { requestPin(address); });
        }
    }
}

// Runs the action once after ms from a timer owned by m_timers. Replacing the scenario cancels it;
// stopping or closing does not, so the actions check for themselves whether they are still wanted.
void FakeBluetooth::later(int ms, std::function<void()> action)
{
    // Timers that fired are dropped here, except the one running now.
    std::erase_if(m_timers, [this](const std::unique_ptr<ITimer> &timer) {
        // A single-shot timer is no longer active while its action runs, so without the m_firing
        // test an action that calls later() would delete its own timer.
        return timer.get() != m_firing && !timer->isActive();
    });
    // The callback needs its timer's address, which exists only after createTimer has returned.
    // The shared holder is filled in before the timer starts.
    auto holder = std::make_shared<ITimer *>(nullptr);
    auto timer = m_scheduler.createTimer([this, holder, action = std::move(action)] {
        // Saved and put back, so when one action runs inside another the outer timer is marked as
        // the running one again.
        ITimer *previous = m_firing;
        m_firing = *holder;
        action();
        m_firing = previous;
    });
    *holder = timer.get();
    timer->setSingleShot(true);
    // A negative delay counts as 0, which still goes through the timer rather than calling the
    // action directly.
    timer->start(std::max(ms, 0));
    m_timers.push_back(std::move(timer));
}

void FakeBluetooth::record(const QString &call)
{
    // The list in memory serves checks in the same process. The file is added when the scenario
    // names one, and if it cannot be opened the call goes on without it.
    m_calls.append(call);
    if (m_scenario.recordPath.isEmpty())
        return;
    // A trace for tests, appended line by line so that a check reading it
    // while the program runs sees every call made so far.
    QFile file(m_scenario.recordPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        file.write(call.toUtf8() + '\n');
        file.flush();
    }
}

// Accepts what btAddressFromBare accepts and gives -1 for anything else. With seenOnly an unseen
// device counts as missing. The first match decides, so a [deviceN] entry hides a bulk device with
// the same address.
int FakeBluetooth::indexOf(const QString &address, bool seenOnly) const
{
    const QString wanted = btAddressFromBare(address);
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < m_scenario.devices.size(); ++i) {
        if (m_scenario.devices[i].address == wanted)
            return seenOnly && !m_scenario.devices[i].seen ? -1 : i;
    }
    return -1;
}

// Without a number in the scenario the list position supplies one: the fourth device, index 3,
// gets 43.
int FakeBluetooth::comOf(int index) const
{
    const int com = m_scenario.devices[index].com;
    return com > 0 ? com : kFirstFakeCom + index;
}

BtStackStatus FakeBluetooth::stackStatus()
{
    record(QStringLiteral("stackStatus"));
    // The interface cannot be loaded without a stack, so "api" has no effect when "present" is
    // false.
    return {m_scenario.present, m_scenario.present && m_scenario.apiLoaded};
}

QList<BtRadio> FakeBluetooth::radios()
{
    record(QStringLiteral("radios"));
    QList<BtRadio> list;
    if (!m_scenario.present || !m_scenario.apiLoaded)
        return list;
    for (int i = 0; i < m_scenario.radios; ++i) {
        // The first radio is (00:1A:7D:DA:71:01), named hci0. The power state is shared by all
        // radios.
        list.append({QStringLiteral("(00:1A:7D:DA:71:%1)").arg(i + 1, 2, 10, QLatin1Char('0')),
                     QStringLiteral("hci%1").arg(i), m_scenario.powered});
    }
    return list;
}

// The checks go from the stack to the radio to a running discovery, and the first that fails names
// the error. None means started; the addresses come with discoveryComplete.
BtError FakeBluetooth::startDiscovery(int durationMs)
{
    record(QStringLiteral("startDiscovery %1").arg(durationMs));
    if (!m_scenario.present || !m_scenario.apiLoaded)
        return BtError::NoStack;
    if (m_scenario.radios <= 0 || !m_scenario.powered)
        return BtError::NoRadio;
    if (m_discovering)
        return BtError::Busy;
    m_discovering = true;
    // Tells runs apart. After a stop and a new start m_discovering is true again, so the old
    // timer, which still fires, would end the new run early without this number.
    const quint64 run = ++m_discoveryRun;
    later(0, [this] {
        if (m_events)
            m_events->discoveryStarted();
    });
    const int ms = m_scenario.discoveryMs >= 0 ? m_scenario.discoveryMs : durationMs;
    later(ms, [this, run] {
        if (!m_discovering || run != m_discoveryRun)
            return; // stopped
        // Cleared before the event goes out, so the receiver can start the next discovery from
        // within it.
        m_discovering = false;
        QStringList found;
        if (!m_scenario.discoveryFails) {
            for (const FakeBtDevice &device : std::as_const(m_scenario.devices)) {
                if (device.seen)
                    found.append(device.address);
            }
        }
        if (m_events)
            m_events->discoveryComplete(m_scenario.discoveryFails ? BtError::Failed : BtError::None, found);
    });
    return BtError::None;
}

void FakeBluetooth::stopDiscovery()
{
    record(QStringLiteral("stopDiscovery"));
    // The timer is left to fire and finds the flag cleared, so a stopped run reports nothing.
    m_discovering = false;
}

BtError FakeBluetooth::deviceName(const QString &address, QString *name)
{
    record(QStringLiteral("deviceName ") + address);
    // Emptied first, so that no error path leaves an earlier name behind.
    name->clear();
    const int i = indexOf(address, true);
    if (i < 0)
        return BtError::NotFound;
    // A device with a "renamed" entry answers with that name once pair() has succeeded here. Being
    // paired by the scenario does not count, and unpair brings the first name back.
    const FakeBtDevice &device = m_scenario.devices[i];
    if (device.nameFails)
        return BtError::Failed;
    *name = m_states[i].pairedByUs && !device.renamed.isEmpty() ? device.renamed : device.name;
    return BtError::None;
}

BtError FakeBluetooth::devicePaired(const QString &address, bool *paired)
{
    record(QStringLiteral("devicePaired ") + address);
    *paired = false;
    // Out-of-range devices are included, as their pairing state is known without reaching them.
    const int i = indexOf(address, false);
    if (i < 0)
        return BtError::NotFound;
    *paired = m_scenario.devices[i].paired;
    return BtError::None;
}

// Accepts one pairing at a time and reports the result through pairingFinished after pairMs. A
// pairing in progress is checked before the paired state, so a paired device also gives Busy
// meanwhile.
BtError FakeBluetooth::pair(const QString &address, const QString &pin)
{
    record(QStringLiteral("pair ") + address);
    const int i = indexOf(address, true);
    if (i < 0)
        return BtError::NotFound;
    if (m_pairing >= 0)
        return BtError::Busy;
    if (m_scenario.devices[i].paired)
        return BtError::AlreadyPaired;
    m_pairing = i;
    // The agent holds the PIN from here until finishPairing ends it, and a request arriving in
    // between goes through the same agent.
    m_agent.begin(address, pin);
    later(m_scenario.pairMs, [this, i] { finishPairing(i); });
    return BtError::None;
}

void FakeBluetooth::finishPairing(int index)
{
    FakeBtDevice &device = m_scenario.devices[index];
    BtError error = BtError::None;
    // A scripted error wins and no PIN is asked for. Otherwise a device with a PIN needs an
    // exactly equal answer, and one without a PIN pairs whatever the caller gave.
    if (device.pairError != 0) {
        error = static_cast<BtError>(device.pairError);
    } else if (!device.pin.isEmpty()) {
        // The device asks for its PIN; our agent answers it.
        const auto answer = requestPin(device.address);
        if (!answer || *answer != device.pin)
            error = BtError::AuthFailed;
    }
    if (error == BtError::None) {
        device.paired = true;
        m_states[index].pairedByUs = true;
    }
    // Agent and pairing slot are released before the event, so the receiver can begin the next
    // pairing from within it.
    m_agent.end();
    m_pairing = -1;
    if (m_events)
        m_events->pairingFinished(device.address, error);
}

// Serves both a pairing and a device asking by itself. The agent decides, and an empty optional
// means refused; the trace holds the outcome but not the PIN.
std::optional<QString> FakeBluetooth::requestPin(const QString &address)
{
    const auto answer = m_agent.pinFor(address);
    record((answer ? QStringLiteral("agent answered ") : QStringLiteral("agent refused ")) + address);
    return answer;
}

BtError FakeBluetooth::unpair(const QString &address)
{
    record(QStringLiteral("unpair ") + address);
    const int i = indexOf(address, false);
    if (i < 0)
        return BtError::NotFound;
    // Returned before anything changes, so the pairing and an open link survive a scripted
    // failure.
    if (m_scenario.devices[i].unpairError != 0)
        return static_cast<BtError>(m_scenario.devices[i].unpairError);
    // The link goes first, so the receiver sees portClosing while the device still counts as
    // paired. A port still opening is left alone and then fails with AuthFailed, unless the
    // scenario sets another error.
    if (m_states[i].open)
        dropLink(i);
    m_scenario.devices[i].paired = false;
    m_states[i].pairedByUs = false;
    return BtError::None;
}

BtError FakeBluetooth::openPort(const QString &address)
{
    record(QStringLiteral("openPort ") + address);
    const int i = indexOf(address, true);
    if (i < 0)
        return BtError::NotFound;
    const FakeBtDevice &device = m_scenario.devices[i];
    // openFails refuses on the spot, while openError lets the request be accepted and fails it in
    // portOpened after the delay.
    if (device.openFails)
        return BtError::Failed;
    if (m_states[i].open || m_states[i].opening)
        return BtError::Busy;
    m_states[i].opening = true;
    // Numbers the attempt. If the port is closed and opened again within the delay, "opening" is
    // true once more, and the number alone keeps the first timer from completing the second
    // attempt.
    const quint64 link = ++m_links;
    m_states[i].link = link;
    later(device.openDelayMs, [this, i, link] {
        State &state = m_states[i];
        if (!state.opening || state.link != link)
            return; // closed while opening
        state.opening = false;
        const FakeBtDevice &d = m_scenario.devices[i];
        BtError error = static_cast<BtError>(d.openError);
        if (error == BtError::None && !d.paired)
            error = BtError::AuthFailed;
        int com = 0;
        if (error == BtError::None) {
            // Runs after the scripted error and the pairing check, so a failing open creates no
            // socket and tells the publisher nothing.
            com = connectLink(i);
            if (com == 0)
                error = BtError::Failed;
        }
        if (error == BtError::None) {
            // Set before portOpened is sent, so a receiver that closes the port from within the
            // event finds it open.
            state.open = true;
            state.com = com;
            if (d.dropAfterMs > 0) {
                later(d.dropAfterMs, [this, i, link] {
                    // The same number guards the scripted drop: a port closed and reopened in the
                    // meantime is another link and stays up.
                    if (m_states[i].open && m_states[i].link == link) {
                        record(QStringLiteral("remote drop ") + m_scenario.devices[i].address);
                        dropLink(i);
                    }
                });
            }
        }
        if (m_events)
            m_events->portOpened(d.address, com, error);
    });
    return BtError::None;
}

// Makes the link's socket and returns its COM number, or 0 on failure. Without a publisher there
// is no socket, just the number from comOf, and "published" stays false so that dropLink withdraws
// nothing.
int FakeBluetooth::connectLink(int index)
{
    if (!m_publisher)
        return comOf(index);
    const FakeBtDevice &device = m_scenario.devices[index];
    if (!device.relayPath.isEmpty()) {
        // The device is another program's: the link is a connection to it.
        const int fd = connectRelay(device.relayPath);
        if (fd < 0)
            return 0;
        // publish takes over the descriptor, on refusal too, as nothing here closes it. deviceFd
        // stays -1 because the device's end belongs to the other program.
        const int com = m_publisher->publish(device.address, fd);
        m_states[index].published = com > 0;
        return std::max(com, 0);
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    // One end goes to the publisher and the other is kept as the device's side. On refusal our own
    // end is closed here and the link counts as failed.
    const int com = m_publisher->publish(device.address, fds[0]);
    if (com <= 0) {
        ::close(fds[1]);
        return 0;
    }
    m_states[index].deviceFd = fds[1];
    m_states[index].published = true;
    return com;
}

// Ends an open link; callers check "open" first. The port is marked closed before the publisher
// withdraws it, so a linkEnded arriving during the withdrawal finds nothing left to drop.
void FakeBluetooth::dropLink(int index)
{
    State &state = m_states[index];
    const QString address = m_scenario.devices[index].address;
    // Told before the port goes away, as the real stack does.
    if (m_events)
        m_events->portClosing(address, state.com);
    state.open = false;
    if (state.published && m_publisher)
        m_publisher->withdraw(address);
    state.published = false;
    if (state.deviceFd >= 0) {
        ::close(state.deviceFd);
        state.deviceFd = -1;
    }
}

// A report for a port that is already closed is traced and otherwise ignored, so closing from both
// sides does not produce two events.
void FakeBluetooth::linkEnded(const QString &address)
{
    record(QStringLiteral("linkEnded ") + address);
    const int i = indexOf(address, false);
    if (i >= 0 && m_states[i].open)
        dropLink(i);
}

// Lends out the device's end, which stays owned here. It is -1 for an unknown device, a closed
// port, a relay link, or a port opened without a publisher.
int FakeBluetooth::deviceSocket(const QString &address) const
{
    const int i = indexOf(address, false);
    return i < 0 ? -1 : m_states[i].deviceFd;
}

// Closes the device's end alone. The port still counts as open until the publisher notices the
// hang-up and calls linkEnded. Setting -1 keeps dropLink from closing the descriptor again.
void FakeBluetooth::hangUpDevice(const QString &address)
{
    const int i = indexOf(address, false);
    if (i >= 0 && m_states[i].deviceFd >= 0) {
        ::close(m_states[i].deviceFd);
        m_states[i].deviceFd = -1;
    }
}

void FakeBluetooth::closePort(const QString &address)
{
    record(QStringLiteral("closePort ") + address);
    const int i = indexOf(address, false);
    if (i < 0)
        return;
    // Makes the pending timer give up, so a port closed while opening gets neither portOpened nor
    // portClosing.
    m_states[i].opening = false;
    if (m_states[i].open)
        dropLink(i);
}

// Keeps one client link for all devices together. timeoutMs goes into the trace, while openDelayMs
// sets when the answer comes. Unlike openPort, the device need not be paired.
BtError FakeBluetooth::connectClient(const QString &address, const QString &serviceUuid, int timeoutMs)
{
    record(QStringLiteral("connectClient %1 %2 %3").arg(address, serviceUuid).arg(timeoutMs));
    const int i = indexOf(address, true);
    if (i < 0)
        return BtError::NotFound;
    if (!m_client.isEmpty())
        return BtError::Busy;
    if (m_scenario.devices[i].openFails)
        return BtError::Failed;
    m_client = m_scenario.devices[i].address;
    later(m_scenario.devices[i].openDelayMs, [this, i] {
        const FakeBtDevice &d = m_scenario.devices[i];
        // Given up when the link was disconnected meanwhile or the slot now belongs to another
        // device.
        if (m_client != d.address || m_clientUp)
            return;
        const auto error = static_cast<BtError>(d.openError);
        m_clientUp = error == BtError::None;
        // Frees the slot before the event, so the receiver can try again from within it.
        if (!m_clientUp)
            m_client.clear();
        if (m_events)
            m_events->clientConnected(d.address, error);
    });
    return BtError::None;
}

void FakeBluetooth::disconnectClient()
{
    record(QStringLiteral("disconnectClient"));
    // The slot is emptied before the event goes out. An attempt that had not connected yet ends
    // without an event.
    const QString address = std::exchange(m_client, QString());
    const bool up = std::exchange(m_clientUp, false);
    if (up && m_events)
        m_events->clientDisconnected(address);
}

// Reports a byte count as if the device had sent data; no bytes are transferred, and without a
// connected client nothing happens.
void FakeBluetooth::sendToClient(int bytes)
{
    if (m_clientUp && m_events)
        m_events->clientReceived(m_client, bytes);
}

// Lists COM numbers in scenario order; ports still opening are left out.
QList<int> FakeBluetooth::openPorts() const
{
    QList<int> ports;
    for (int i = 0; i < m_states.size(); ++i) {
        if (m_states[i].open)
            ports.append(m_states[i].com);
    }
    return ports;
}

} // namespace tl::platform
