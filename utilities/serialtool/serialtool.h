#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl::platform {
class IByteStream;
class SerialPortCatalogue;
} // namespace tl::platform

namespace tl::serialtool {

// The adapter command as the tool sends it: always 256 bytes,
//   offset 0   "SPP: "
//          5   the typed text (at most kMaxText ASCII bytes)
//          5+n CR, LF, NUL
//              zeros to the end; no check byte.
inline constexpr int kBlockSize = 256;
inline constexpr int kMaxText = kBlockSize - 8;
// The block; empty when the text does not fit or is not ASCII.
QByteArray commandBlock(const QString &text);

// The time stamp in front of every logged line: "MM-dd HH:mm:ss :   ".
QString stampText(const QDateTime &time);

// The port number of a port name ("COM12" gives 12): the name without its
// first three characters. Numbers outside 1..255 are refused with
// kBadNumber; a tail that is not a number with the conversion's own text.
struct PortNumber {
    int number = 0;
    QString error;
};
PortNumber toolPortNumber(const QString &portName);

// The captions and messages of the tool, fixed simplified-Chinese texts.
namespace texts {
inline const QString kCaption = QStringLiteral("调试工具");
inline const QString kPort = QStringLiteral("串口号");
inline const QString kBaud = QStringLiteral("波特率");
inline const QString kOpen = QStringLiteral("打开串口");
inline const QString kClose = QStringLiteral("关闭串口");
inline const QString kPrefix = QStringLiteral("SPP：");
inline const QString kTail = QStringLiteral("\\r\\n\\0");
inline const QString kSend = QStringLiteral("发送");
inline const QString kReceive = QStringLiteral("接收");
inline const QString kListFailed = QStringLiteral("打开串口列表的注册表项出错");
inline const QString kChoosePort = QStringLiteral("请选择串口号");
inline const QString kBadNumber = QStringLiteral("串口号输入错误");
inline const QString kNotOpen = QStringLiteral("串口未打开");
inline const QString kWriteFailed = QStringLiteral("无法发送数据");
inline const QString kReadFailed = QStringLiteral("无法获取数据");
} // namespace texts

inline const QStringList kBaudRates = {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                                       QStringLiteral("57600"), QStringLiteral("115200")};
inline constexpr int kDefaultBaudIndex = 4;

// The tool's work without its window: the port list, open and close, the
// send, the received pieces and the lamp.
class SerialTool
{
public:
    enum class Lamp { Red, Lime, Yellow };
    using StreamFactory = std::function<std::unique_ptr<platform::IByteStream>(const QString &devicePath, qint32 baud)>;

    struct Hooks {
        std::function<void(const QString &)> message;
        std::function<void(const QString &)> appendSent;
        std::function<void(const QString &)> appendReceived;
        // The connect button's caption and the lamp changed.
        std::function<void()> stateChanged;
    };

    SerialTool(platform::SerialPortCatalogue &catalogue, StreamFactory streams, Hooks hooks,
               std::function<QDateTime()> clock = &QDateTime::currentDateTime);
    ~SerialTool();

    // The present ports as "COM<n>", in the catalogue's order.
    QStringList portNames();

    void connectClicked(const QString &portName, qint32 baud);
    void sendClicked(const QString &text);

    Lamp lamp() const { return m_lamp; }
    bool connected() const { return m_connected; }
    QString connectCaption() const { return m_connected ? texts::kClose : texts::kOpen; }

private:
    void received(const QByteArray &bytes);
    void toClosed();

    platform::SerialPortCatalogue &m_catalogue;
    StreamFactory m_streams;
    Hooks m_hooks;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<platform::IByteStream> m_stream;
    Lamp m_lamp = Lamp::Red;
    bool m_connected = false;
};

} // namespace tl::serialtool
