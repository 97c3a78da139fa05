/*
 * Turns pictures drawn earlier into the smaller ones the manual uses. writeManualPictures() walks
 * the table from manualPictures(), fills %1 and %2 in the names for each language, loads the drawn
 * file and passes it to manualImage(), which crops, scales and reduces it to an indexed image that
 * is then saved as PNG. A picture that can't be loaded or saved is counted and the run goes on, so
 * one run names all the gaps.
 */
#include "manualpictures.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <climits>
#include <iostream>
#include <utility>

namespace tl::screens {

const std::vector<ManualPicture> &manualPictures()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<ManualPicture> pictures{
        // The keyboard walk's windows.
        {"walk_main_%2.png", "main_%2.png", {}},
        {"walk_register_%2.png", "register_%2.png", {}},
        {"walk_review_%2.png", "review_%2.png", {}},
        // The screens program's.
        {"%1_btconn.png", "connection_%2.png", {}},
        {"%1_btpati.png", "patientchoice_%2.png", {}},
        {"%1_live.png", "live_%2.png", {}},
        // The live window's head with its limit panel open.
        {"%1_live_limits.png", "live_limits_%2.png", QRect(0, 0, 900, 472)},
        {"%1_monitor_8.png", "monitor_%2.png", {}},
        {"%1_btinfo.png", "bedlist_%2.png", {}},
        {"%1_alertset.png", "alarmdialog_%2.png", {}},
        // The preview's tool bar and the top of the note's page.
        {"%1_noteprint.png", "noteprint_%2.png", QRect(0, 0, 1024, 300)},
        {"%1_btshow.png", "simpledisplay_%2.png", {}},
        {"%1_setup.png", "setup_%2.png", {}},
        {"2_serialtool.png", "serialtool.png", {}},
    };
    return pictures;
}

QImage manualImage(const QImage &drawn, const QRect &crop, int maxWidth)
{
    // The intersection keeps the cut inside the picture, since QImage::copy() fills pixels outside
    // it: a 1024x300 crop of an 800 wide picture gives 800x300.
    QImage image = crop.isEmpty() ? drawn : drawn.copy(crop.intersected(drawn.rect()));
    // Only narrows, keeping the proportions: 1024x300 becomes 940x275, while a 900 wide picture
    // stays as it is.
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    // The loops below read each line as 32-bit QRgb values, so the format has to be fixed first.
    image = image.convertToFormat(QImage::Format_RGB32);

    // Window pictures are mostly flat areas: the 256 most used colours keep
    // them, and the few left (edges of scaled text) take the nearest.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // RGB32 gives the top byte no meaning, so it is set to FF; otherwise one colour could be
        // counted as several.
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    std::vector<std::pair<int, QRgb>> byUse;
    byUse.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byUse.emplace_back(it.value(), it.key());
    // Equal counts are ordered by colour value, so the palette doesn't depend on the hash's
    // iteration order.
    std::sort(byUse.begin(), byUse.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    if (byUse.size() > 256)
        byUse.resize(256);
    QList<QRgb> palette;
    for (const auto &[count, colour] : byUse)
        palette.append(colour);

    // Starts with each palette colour at its own index and then caches every other colour once
    // indexOf() has searched for it.
    QHash<QRgb, uchar> nearest;
    for (int i = 0; i < palette.size(); ++i)
        nearest.insert(palette[i], uchar(i));
    auto indexOf = [&](QRgb colour) {
        if (const auto it = nearest.constFind(colour); it != nearest.cend())
            return it.value();
        int best = 0;
        int bestDistance = INT_MAX;
        for (int i = 0; i < palette.size(); ++i) {
            const int dr = qRed(colour) - qRed(palette[i]);
            const int dg = qGreen(colour) - qGreen(palette[i]);
            const int db = qBlue(colour) - qBlue(palette[i]);
            // Green weighs most: a difference of 10 costs 400 in green, 300 in red and 200 in
            // blue. On a tie the earlier, more used colour wins.
            const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        nearest.insert(colour, uchar(best));
        return uchar(best);
    };
    QImage indexed(image.size(), QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = indexOf(line[x] | 0xFF000000u);
    }
    return indexed;
}

int writeManualPictures(const QString &drawnDir, const QString &picturesDir)
{
    // English comes first because a target without %2 is made from the first entry only.
    static const std::pair<int, const char *> languages[] = {{2, "en"}, {1, "cn"}, {3, "tw"}};
    QDir().mkpath(picturesDir);
    int failed = 0;
    for (const ManualPicture &p : manualPictures()) {
        const bool perLanguage = QString::fromLatin1(p.target).contains(QLatin1String("%2"));
        for (const auto &[number, suffix] : languages) {
            const QString source = QString::fromLatin1(p.source)
                                       .replace(QLatin1String("%1"), QString::number(number))
                                       .replace(QLatin1String("%2"), QLatin1String(suffix));
            const QString target = QString::fromLatin1(p.target).replace(QLatin1String("%2"), QLatin1String(suffix));
            const QImage drawn(drawnDir + QLatin1Char('/') + source);
            if (drawn.isNull()) {
                std::cerr << "missing " << source.toStdString() << "\n";
                ++failed;
            } else if (!manualImage(drawn, p.crop).save(picturesDir + QLatin1Char('/') + target, "PNG", 0)) {
                std::cerr << "cannot write " << target.toStdString() << "\n";
                ++failed;
            }
            if (!perLanguage)
                break;
        }
    }
    return failed;
}

} // namespace tl::screens
