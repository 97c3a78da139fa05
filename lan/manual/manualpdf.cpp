// Build-time program: renders one language's manual (an HTML page with its
// pictures beside it) to the PDF the Help menu opens.
//
//   tl_manualpdf <manual.html> <out.pdf>
//
// Runs without a display (offscreen). Exit codes: 0 written, 1 usage,
// 2 the source or a picture it names cannot be read, 3 the PDF cannot be written.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>

namespace {

// The house style of the manual: one family for every script (Latin from
// DejaVu, Chinese from the system's fallback), headings in the program's blue.
const char *const kStyle = R"(
body { font-size: 10pt; }
h1 { font-size: 20pt; color: #1F4E8C; }
h2 { font-size: 14pt; color: #1F4E8C; margin-top: 14px; }
h3 { font-size: 11pt; color: #1F2A37; }
td, th { padding: 3px 6px; }
th { background-color: #E8F0FA; text-align: left; }
.note { color: #555555; }
.key { font-weight: bold; }
)";

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: tl_manualpdf <manual.html> <out.pdf>\n");
        return 1;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tl_manualpdf: cannot read %s\n", qPrintable(args[1]));
        return 2;
    }
    QString html = QString::fromUtf8(source.readAll());
    // A line break in the source is a blank in HTML; Chinese text has no
    // blanks between its words, so a break next to a Chinese character goes.
    static const QRegularExpression cjkBreak(
        QStringLiteral("(?<=[\\x{2E80}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])[ \\t]*\\n[ \\t]*"
                       "|[ \\t]*\\n[ \\t]*(?=(<[^>]+>)*[\\x{2E80}-\\x{9FFF}\\x{FF00}-\\x{FFEF}])"));
    html.replace(cjkBreak, QString());

    // A picture the page names but the tree lacks would print as an empty
    // box: refuse it here, where the build shows which one.
    static const QRegularExpression picture(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    const QDir sourceDir = QFileInfo(args[1]).absoluteDir();
    for (const auto &m : picture.globalMatch(html)) {
        if (!QFileInfo(sourceDir.filePath(m.captured(1))).isFile()) {
            std::fprintf(stderr, "tl_manualpdf: %s names the missing picture %s\n", qPrintable(args[1]),
                         qPrintable(m.captured(1)));
            return 2;
        }
    }

    QTextDocument doc;
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(args[1]).absolutePath() + QLatin1Char('/')));
    doc.setDefaultStyleSheet(QLatin1String(kStyle));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    doc.setHtml(html);

    // Written beside the target and renamed, so a failed run leaves no
    // half-written manual that a later build would take as done.
    const QString target = QFileInfo(args[2]).absoluteFilePath();
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    int pages = 0;
    {
        QPdfWriter writer(partial);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
        writer.setCreator(QStringLiteral("Tessaloom"));
        // The page is laid out in screen pixels (96 per inch, the unit of the
        // pictures' widths) and drawn scaled to the writer's resolution, one
        // page height at a time, with the page number below.
        const QRectF paper = writer.pageLayout().paintRectPixels(writer.resolution());
        const double scale = writer.resolution() / 96.0;
        const double numberHeight = 24;
        const QSizeF page(paper.width() / scale, paper.height() / scale - numberHeight);
        doc.setPageSize(page);
        pages = doc.pageCount();
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.save();
            painter.scale(scale, scale);
            painter.translate(0, -i * page.height());
            doc.drawContents(&painter, QRectF(0, i * page.height(), page.width(), page.height()));
            painter.restore();
            painter.save();
            painter.scale(scale, scale);
            QFont number = font;
            number.setPixelSize(13); // in the page's 96-per-inch units
            painter.setFont(number);
            painter.drawText(QRectF(0, page.height(), page.width(), numberHeight), Qt::AlignRight | Qt::AlignBottom,
                             QString::number(i + 1));
            painter.restore();
        }
    }
    const QFileInfo written(partial);
    if (pages < 1 || !written.isFile() || written.size() == 0) {
        std::fprintf(stderr, "tl_manualpdf: cannot write %s\n", qPrintable(target));
        return 3;
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        std::fprintf(stderr, "tl_manualpdf: cannot write %s\n", qPrintable(target));
        return 3;
    }
    return 0;
}
