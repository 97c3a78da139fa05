/*
 * Normalises device addresses, decides which pairing requests get an answer, and picks the
 * Bluetooth backend. PairingAgent passes addresses through btBareAddress() both when storing and
 * when comparing, so letter case and parentheses make no difference.
 */
#include "tl/platform/bluetooth.h"

#include "tl/platform/bluezbluetooth.h"
#include "tl/platform/fakebluetooth.h"

#include <QRegularExpression>
#include <QtDebug>

namespace tl::platform {

int btErrorCode(BtError error) { return static_cast<int>(error); }

QString btBareAddress(const QString &address)
{
    static const QRegularExpression form(QStringLiteral("^\\(?([0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5})\\)?$"));
    const auto match = form.match(address);
    if (!match.hasMatch())
        return {};
    // Either both parentheses or none.
    if (address.startsWith(QLatin1Char('(')) != address.endsWith(QLatin1Char(')')))
        return {};
    return match.captured(1).toUpper();
}

QString btAddressFromBare(const QString &bare)
{
    const QString clean = btBareAddress(bare);
    return clean.isEmpty() ? QString() : QLatin1Char('(') + clean + QLatin1Char(')');
}

void PairingAgent::begin(const QString &address, const QString &pin)
{
    // A malformed address is stored as empty, which leaves the agent inactive.
    m_address = btBareAddress(address);
    m_pin = pin;
}

void PairingAgent::end()
{
    m_address.clear();
    m_pin.clear();
}

bool PairingAgent::accepts(const QString &address) const
{
    // The empty check matters: without it, a malformed request would normalise to empty and match
    // an idle agent.
    return !m_address.isEmpty() && btBareAddress(address) == m_address;
}

std::optional<QString> PairingAgent::pinFor(const QString &address) const
{
    // An empty PIN is no answer: the pairing is refused rather than tried.
    if (!accepts(address) || m_pin.isEmpty())
        return std::nullopt;
    return m_pin;
}

std::optional<quint32> PairingAgent::passkeyFor(const QString &address) const
{
    // Six digits at most also keeps the number well within quint32; leading zeros drop out, so
    // "0042" gives 42.
    if (!accepts(address) || m_pin.isEmpty() || m_pin.size() > 6)
        return std::nullopt;
    for (const QChar c : m_pin) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return m_pin.toUInt();
}

std::unique_ptr<IBluetooth> createBluetooth(IScheduler &scheduler)
{
    const QString scenario = qEnvironmentVariable(kBluetoothScenarioEnv);
    if (!scenario.isEmpty()) {
        auto fake = std::make_unique<FakeBluetooth>(scheduler);
        // A scenario that fails to load is only logged; the scripted backend is still returned,
        // never the system's.
        QString error;
        if (!fake->loadScenario(scenario, &error))
            qWarning().noquote() << "Bluetooth scenario:" << error;
        return fake;
    }
    // BlueZ lives on the system bus.
    return std::make_unique<BluezBluetooth>(QDBusConnection::systemBus(), scheduler);
}

} // namespace tl::platform
