/*
 * Opens four windows one after another on fake platform services and saves a picture of each.
 * drawMoreWindows() builds the file names and calls one function per window. Each function holds
 * its fakes and its form as locals, the form declared after the services it uses, so it is
 * destroyed before them and no fake carries over to the next window. The alarm dialog and the
 * launcher are shown and saved directly, while the preview and the serial tool need events to run
 * first.
 */
#include "morewindows.h"

#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "core/texts/monitordialogtexts.h"
#include "form1.h"
#include "form_main.h"
#include "live/alertset/ui/form_alertset.h"
#include "live/noteprint/ui/form_prtnote.h"
#include "screenpictures.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakeserialports.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/pseudoterminal.h"
#include "tl/platform/serialports.h"
#include "tl/platform/serialstream.h"
#include "tl/platform/virtualscheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace tl::screens {

namespace {

using tl::testing::savePicture;

// The preview's printing is never reached here.
class NoPrintDialog final : public report::IPrintDialog
{
public:
    bool ask(QPrinter &, int, report::PrintChoice &) override { return false; }
};

// A bed's alarm dialog for a TZ-93E with the limits it holds.
void alarmDialog(const core::AppGlobals &g, const QString &file)
{
    platform::FakeMessages messages;
    live::TForm_AlertSet form(g, live::TForm_AlertSet::Services{messages, [] { return true; }, [] {}});
    live::AlertSetBed bed;
    bed.bedNo = 3;
    bed.identity.productId = QStringLiteral("TZ-93E");
    bed.identity.softwareVersion = QStringLiteral("4.7");
    bed.identity.serialNumber = QStringLiteral("SN20243");
    bed.settings = {true, 90, 50, 120, false, true};
    // The callback drops the alarm block it is given, as there is no bed here to send it to.
    form.prepare(bed, [](const frames::AlarmBlock &) {});
    form.show();
    savePicture(&form, file);
}

// The note's print preview, as the monitor's print button opens it; the
// picture is taken once it shows, and Esc closes it.
void notePreview(const core::AppGlobals &g, const QString &file)
{
    platform::FakeMessages messages;
    platform::FakeFileDialogs files;
    platform::FakePrinters printers;
    NoPrintDialog printDialog;
    live::TForm_prtNote form(g, {messages, files, printers, printDialog});
    live::NoteContent note;
    // Without a language file the title and doctor texts keep their defaults and the preview is
    // still drawn.
    if (const auto lan = core::openLanguageFile(g)) {
        const core::NotePrintTexts texts = core::notePrintTexts(*lan);
        note.title = texts.title;
        note.doctor = texts.doctor;
    }
    // A note as a nurse of that language would type it.
    note.text = g.LanguageIndex == 1   ? QStringLiteral("3床：02:10 血氧下降，已检查探头。\n"
                                                          "5床：02:30 体温 37.1。\n"
                                                          "7床：病人已入睡，01:00 以来没有事件。")
                : g.LanguageIndex == 3 ? QStringLiteral("3床：02:10 血氧下降，已檢查探頭。\n"
                                                        "5床：02:30 體溫 37.1。\n"
                                                        "7床：病患已入睡，01:00 以來沒有事件。")
                                       : QStringLiteral("Bed 3: desaturation at 02:10, checked the probe.\n"
                                                        "Bed 5: temperature 37.1 at 02:30.\n"
                                                        "Bed 7: patient asleep, no events since 01:00.");
    QWidget owner;
    // Queued before preview() because it can fire only while an event loop runs. It captures
    // `form` and `file` by reference, so it has to run before this function returns.
    QTimer::singleShot(0, [&] {
        if (report::PreviewWin *win = form.previewWin()) {
            savePicture(win, file);
            win->close();
        }
    });
    form.preview(note, &owner);
}

// The serial tool on a pseudo-terminal: the port open, a command sent and
// the adapter's answer received. Its texts are its own, in one language.
void serialTool(const QString &file)
{
    platform::PseudoTerminal pty;
    QTemporaryDir dir;
    // Without a pseudo-terminal or a folder the function returns and this picture is not written.
    if (!pty.isValid() || !dir.isValid())
        return;
    platform::FakeSerialPortSource source;
    // The form's end of the pseudo-terminal is the only port added, so it is the entry at index 0
    // below.
    source.add(pty.slavePath());
    platform::SerialPortCatalogue catalogue(dir.path() + QStringLiteral("/comports.txt"), source);
    platform::FakeMessages messages;
    serialtool::TForm1 form(
        catalogue,
        [](const QString &path, qint32 baud) {
            platform::SerialSettings settings;
            settings.baud = baud;
            return std::make_unique<platform::SerialStream>(path, settings);
        },
        messages);
    form.show();
    // Called before an entry is chosen, because setCurrentIndex(0) on an empty combo box selects
    // nothing.
    form.cbb_PortDropDown();
    form.cbb_Port->setCurrentIndex(0);
    form.btn_Connect->click();
    form.edt_input->setText(QStringLiteral("AT+VERSION?"));
    form.btn_Send->click();
    // Takes the command off the other end before answering. What was read is dropped: the answer
    // is fixed, whatever was sent.
    pty.read(256, 2000);
    pty.write(QByteArrayLiteral("+VERSION:2.1.0\r\nOK\r\n"));
    QElapsedTimer waited;
    waited.start();
    // Ends with the first received text, or after 3 seconds, so that a picture is taken even
    // without an answer.
    while (form.mmo_Recv->toPlainText().isEmpty() && waited.elapsed() < 3000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    savePicture(&form, file);
    // The connect button is clicked again only after the picture, which therefore shows the port
    // open.
    form.btn_Connect->click();
}

// The install launcher as it opens from the medium, in the system language
// that matches the program's language.
void installLauncher(const core::AppGlobals &g, const QString &file)
{
    // Index 1 gives CHS and 3 gives CHT; the other languages, such as 2 or 5, get the English
    // launcher.
    const QString abbreviation = g.LanguageIndex == 1   ? QStringLiteral("CHS")
                                 : g.LanguageIndex == 3 ? QStringLiteral("CHT")
                                                        : QStringLiteral("ENU");
    platform::FakeSystemLanguage language(abbreviation);
    platform::FakeProcesses processes;
    platform::VirtualScheduler scheduler;
    platform::FakeMessages messages;
    // An empty folder stands for the medium; the two subfolders named below are not created in it.
    QTemporaryDir medium;
    setup::TForm_Main form(
        processes, scheduler, language, messages,
        [](std::function<void()> work, std::function<void()> then) {
            // Both run at once on this thread, one after the other, so the work is done when the
            // call returns and no waiting is needed before the picture.
            work();
            then();
        },
        {medium.path(), medium.path() + QStringLiteral("/applications"), medium.path() + QStringLiteral("/rules")});
    form.show();
    savePicture(&form, file);
}

} // namespace

void drawMoreWindows(const core::AppGlobals &g, const QString &out, const QString &tag)
{
    // The tag brings its own separator: out "pics" and tag "2_" give "pics/2_setup.png".
    const QString prefix = out + QLatin1Char('/') + tag;
    alarmDialog(g, prefix + QStringLiteral("alertset.png"));
    notePreview(g, prefix + QStringLiteral("noteprint.png"));
    serialTool(prefix + QStringLiteral("serialtool.png"));
    installLauncher(g, prefix + QStringLiteral("setup.png"));
}

} // namespace tl::screens
