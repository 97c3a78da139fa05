// Every shipped language file must give every text the program reads.
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "core/texts/devicetexts.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tl::core;

namespace {

class ShippedLanguage : public ::testing::TestWithParam<int>
{
};

QByteArray shippedBytes(int language)
{
    QFile f(QStringLiteral(TL_SHIPPED_LAN_DIR "/") + LanguageFiles[size_t(language)]);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_P(ShippedLanguage, IsUtf8AndHoldsEveryKeyTheWindowsRead)
{
    const QByteArray bytes = shippedBytes(GetParam());
    ASSERT_FALSE(bytes.isEmpty()) << LanguageFiles[size_t(GetParam())].toStdString();
    QString decoded = QString::fromUtf8(bytes);
    EXPECT_EQ(decoded.toUtf8(), bytes) << "not valid UTF-8";
    const auto file = LanguageFile::fromText(decoded);
    std::vector<TextKey> keys = coreTextKeys();
    for (const TextKey &k : deviceTextKeys())
        keys.push_back(k);
    for (const TextKey &k : keys) {
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty()) << LanguageFiles[size_t(GetParam())].toStdString() << " ["
                                                            << k.section.toStdString() << "] " << k.key.toStdString();
    }
}

TEST_P(ShippedLanguage, KeepsTheProductTitle)
{
    const auto file = LanguageFile::fromText(QString::fromUtf8(shippedBytes(GetParam())));
    EXPECT_EQ(file.text(QStringLiteral("Form_Main"), QStringLiteral("Form_Main")), QStringLiteral("Tessaloom"));
}

INSTANTIATE_TEST_SUITE_P(AllSeven, ShippedLanguage, ::testing::Range(1, 8), [](const auto &testInfo) {
    return LanguageFiles[size_t(testInfo.param)].section('.', 0, 0).toStdString();
});
