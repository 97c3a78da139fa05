// The button pictures drawn at build time are the pictures the SVG files
// give now: a changed SVG file or drawing code cannot leave a stale picture.
#include "core/mainwindow/ui/buttonpictures.h"
#include "core/mainwindow/ui/svgpicture.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

using namespace tl::core;

TEST(ButtonPictures, DrawnAtBuildTimeEqualTheSvgDrawnNow)
{
    QSet<QString> names;
    for (const DrawnPicture &p : drawnButtonPictures()) {
        const QString name = QLatin1String(p.name);
        names << name;
        const QSize size(p.width, p.height);
        const QImage now = svgPicture(QStringLiteral(":/mainwindow/%1.svg").arg(name), size, 1.0)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage drawn =
            buttonPicture(name, size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(drawn.size(), size) << p.name;
        EXPECT_EQ(drawn, now) << p.name;
        EXPECT_NE(drawn.pixel(size.width() / 2, size.height() / 2), 0u) << p.name << " is blank";
    }
    EXPECT_EQ(names, (QSet<QString>{"patient", "download", "wireless", "multibed", "review", "hidsetup", "eventset",
                                    "sysset", "help", "exit"}));
}

// Another size or screen scale draws from the SVG file, sharp at that scale.
TEST(ButtonPictures, OtherSizesAndScalesAreDrawnFromTheSvg)
{
    const QPixmap twice = buttonPicture(QStringLiteral("patient"), QSize(88, 88), 2.0);
    EXPECT_EQ(twice.size(), QSize(176, 176));
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);
    EXPECT_EQ(twice.toImage(), svgPicture(QStringLiteral(":/mainwindow/patient.svg"), QSize(88, 88), 2.0).toImage());
    const QPixmap small = buttonPicture(QStringLiteral("exit"), QSize(40, 40), 1.0);
    EXPECT_EQ(small.toImage(), svgPicture(QStringLiteral(":/mainwindow/exit.svg"), QSize(40, 40), 1.0).toImage());
}
