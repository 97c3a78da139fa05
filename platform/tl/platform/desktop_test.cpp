/*
 * Checks the exact Qt filter text, including the pattern order: as written, lower, upper, without
 * repeats.
 */
#include "tl/platform/desktop.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilter, classicFiltersInQtFormMatchingAnyCase)
{
    // The fifth filter splits into three parts, so its last one, "*.PPG", has no partner and
    // serves as its own pattern.
    const struct {
        const char *classic;
        const char *qt;
    } cases[] = {
        {"*.dat|*.DAT", "*.dat (*.DAT *.dat)"},
        {"*.jpg|*.JPG", "*.jpg (*.JPG *.jpg)"},
        {"*.csv", "*.csv (*.csv *.CSV)"},
        {"Backups|*.snu;*.PPG", "Backups (*.snu *.SNU *.PPG *.ppg)"},
        {"*.snu|*.SNU;*.ppg|*.PPG", "*.snu (*.SNU *.snu *.ppg *.PPG);;*.PPG (*.PPG *.ppg)"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tl::platform::fileFilterFromClassic(QString::fromLatin1(c.classic)), QString::fromLatin1(c.qt))
            << c.classic;
}

} // namespace
