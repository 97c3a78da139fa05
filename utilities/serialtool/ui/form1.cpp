/*
 * Builds the serial tool's window in code and ties it to SerialTool, which does the work. Button
 * presses pass the chosen port, baud rate and text to the tool; the tool answers through four
 * hooks that show a message, add a line to one of the two logs, or refresh caption and lamp. The
 * window keeps no connection state of its own and asks the tool each time it draws it.
 */
#include "form1.h"

#include "tl/platform/messages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace tl::serialtool {

namespace {

QPixmap lampPicture(SerialTool::Lamp lamp)
{
    QPixmap picture(20, 20);
    // A new pixmap has undefined contents, so it is cleared before the circle is drawn; the
    // corners then let the window show through.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Red is the fallback: a lamp value added later would show as red until it gets a case here.
    p.setBrush(lamp == SerialTool::Lamp::Lime     ? QColor(0x00, 0xFF, 0x00)
               : lamp == SerialTool::Lamp::Yellow ? QColor(0xFF, 0xFF, 0x00)
                                                  : QColor(0xFF, 0x00, 0x00));
    p.drawEllipse(2, 2, 16, 16);
    return picture;
}

QPlainTextEdit *logBox(QWidget *parent, const char *name)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    return box;
}

} // namespace

// The tool is built before the constructor body makes the widgets, and its hooks use pointers that
// are still null then. They may be stored at that point but not called.
TForm1::TForm1(platform::SerialPortCatalogue &catalogue, SerialTool::StreamFactory streams,
               platform::IMessages &messages, QWidget *parent)
    : QWidget(parent), m_messages(messages),
      m_tool(catalogue, std::move(streams),
             {[this](const QString &text) { m_messages.information(text, texts::kCaption); },
              [this](const QString &line) { mmo_Send->appendPlainText(line); },
              [this](const QString &line) { mmo_Recv->appendPlainText(line); }, [this] { showState(); }})
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(texts::kCaption);
    auto *grid = new QGridLayout(this);
    // The order in which the widgets are made is also the Tab order: port, baud, open button,
    // entry, send button. The keyboard test relies on it, so moving a block here changes how the
    // window is worked by keyboard.
    cbb_Port = new PortComboBox(this);
    cbb_Port->setObjectName(QStringLiteral("cbb_Port"));
    cbb_Port->onDropDown = [this] { cbb_PortDropDown(); };
    cbb_Baud = new QComboBox(this);
    cbb_Baud->setObjectName(QStringLiteral("cbb_Baud"));
    btn_Connect = new QPushButton(texts::kOpen, this);
    btn_Connect->setObjectName(QStringLiteral("btn_Connect"));
    img_Status = new QLabel(this);
    img_Status->setObjectName(QStringLiteral("img_Status"));
    edt_input = new QLineEdit(this);
    edt_input->setObjectName(QStringLiteral("edt_input"));
    // The send block holds at most 248 characters of printable ASCII.
    edt_input->setMaxLength(kMaxText);
    // Length limit and validator together keep out the two kinds of text for which commandBlock
    // returns an empty block: too long, or not ASCII.
    edt_input->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7e]*")), edt_input));
    btn_Send = new QPushButton(texts::kSend, this);
    btn_Send->setObjectName(QStringLiteral("btn_Send"));
    mmo_Send = logBox(this, "mmo_Send");
    mmo_Recv = logBox(this, "mmo_Recv");

    auto *lbl_Port = new QLabel(texts::kPort, this);
    auto *lbl_Bit = new QLabel(texts::kBaud, this);
    auto *lbl_SPP = new QLabel(texts::kPrefix, this);
    auto *lbl_RN0 = new QLabel(texts::kTail, this);
    lbl_Port->setBuddy(cbb_Port);
    lbl_Bit->setBuddy(cbb_Baud);
    auto *sent = new QGroupBox(texts::kSend, this);
    (new QGridLayout(sent))->addWidget(mmo_Send);
    auto *received = new QGroupBox(texts::kReceive, this);
    (new QGridLayout(received))->addWidget(mmo_Recv);

    grid->addWidget(lbl_Port, 0, 0);
    grid->addWidget(cbb_Port, 0, 1);
    grid->addWidget(lbl_Bit, 0, 2);
    grid->addWidget(cbb_Baud, 0, 3);
    grid->addWidget(btn_Connect, 0, 4);
    grid->addWidget(img_Status, 0, 5);
    grid->addWidget(lbl_SPP, 1, 0);
    grid->addWidget(edt_input, 1, 1, 1, 3);
    grid->addWidget(lbl_RN0, 1, 4);
    grid->addWidget(btn_Send, 1, 5);
    grid->addWidget(sent, 2, 0, 1, 6);
    grid->addWidget(received, 3, 0, 1, 6);
    resize(620, 520);
    // Comes after the layout is filled, so that sizeHint counts all the widgets. The window is
    // fixed at 620 by 520, or larger where fonts or texts need it.
    setFixedSize(sizeHint().expandedTo(QSize(620, 520)));

    connect(btn_Connect, &QPushButton::clicked, this,
            [this] { m_tool.connectClicked(cbb_Port->currentText(), cbb_Baud->currentText().toInt()); });
    connect(btn_Send, &QPushButton::clicked, this, [this] { m_tool.sendClicked(edt_input->text()); });
    // Called once from here and not by a show event, so hiding and showing the window again does
    // not clear the logs.
    FormShow();
}

// Puts the entry, logs and baud list in their starting state. The baud list is emptied first, or a
// second call would double its entries; the port list and an open connection are left alone.
void TForm1::FormShow()
{
    mmo_Send->clear();
    mmo_Recv->clear();
    edt_input->clear();
    cbb_Baud->clear();
    cbb_Baud->addItems(kBaudRates);
    cbb_Baud->setCurrentIndex(kDefaultBaudIndex);
    showState();
}

void TForm1::cbb_PortDropDown()
{
    // Clearing the list loses the selection, so the name is kept and looked up again. If that port
    // has gone, findText gives -1 and nothing is selected, which the tool then treats as no port
    // chosen.
    const QString chosen = cbb_Port->currentText();
    cbb_Port->clear();
    cbb_Port->addItems(m_tool.portNames());
    cbb_Port->setCurrentIndex(cbb_Port->findText(chosen));
}

// Runs from FormShow and from the tool's state hook, so caption and lamp are always taken together
// from the tool.
void TForm1::showState()
{
    btn_Connect->setText(m_tool.connectCaption());
    img_Status->setPixmap(lampPicture(m_tool.lamp()));
}

} // namespace tl::serialtool

#include "moc_form1.cpp"
