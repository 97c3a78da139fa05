// Every shipped language file must give every text the program reads.
#include "core/settings/globals.h"
#include "core/texts/bedinfotexts.h"
#include "core/texts/monitordialogtexts.h"
#include "core/texts/coreloaders.h"
#include "core/texts/devicetexts.h"
#include "core/texts/livetexts.h"
#include "core/texts/wirelesstexts.h"
#include "shippedlan.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tl::core;

namespace {

// The parameter is an index into LanguageFiles, so each test body runs once per language and reads
// its file afresh.
class ShippedLanguage : public ::testing::TestWithParam<int>
{
};

// Reads the file without text translation, because the round-trip check below compares exact
// bytes. An unopened file and an empty one both come back as an empty array.
QByteArray shippedBytes(int language)
{
    QFile f(tl::testing::shippedLanDir() + QStringLiteral("/") + LanguageFiles[size_t(language)]);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_P(ShippedLanguage, IsUtf8AndHoldsEveryKeyTheWindowsRead)
{
    const QByteArray bytes = shippedBytes(GetParam());
    // Stops here on an empty result: empty text would survive the round trip unchanged, and the
    // missing file would show up only as a long list of missing keys.
    ASSERT_FALSE(bytes.isEmpty()) << LanguageFiles[size_t(GetParam())].toStdString();
    QString decoded = QString::fromUtf8(bytes);
    // Decoding replaces malformed sequences with U+FFFD, so encoding again yields other bytes than
    // the file held.
    EXPECT_EQ(decoded.toUtf8(), bytes) << "not valid UTF-8";
    const auto file = LanguageFile::fromText(decoded);
    // The lists may overlap, as with the alarm dialog's limit captions, which the live windows
    // read too; a repeated key is merely looked up twice.
    std::vector<TextKey> keys = coreTextKeys();
    for (const TextKey &k : deviceTextKeys())
        keys.push_back(k);
    for (const TextKey &k : liveTextKeys())
        keys.push_back(k);
    for (const TextKey &k : wirelessTextKeys())
        keys.push_back(k);
    for (const TextKey &k : alertSetTextKeys())
        keys.push_back(k);
    for (const TextKey &k : notePrintTextKeys())
        keys.push_back(k);
    for (const TextKey &k : btInfoTextKeys())
        keys.push_back(k);
    for (const TextKey &k : keys) {
        // An absent key and a key with an empty value fail alike. EXPECT lets the loop go on, so
        // one run names all the gaps of a language.
        EXPECT_FALSE(file.text(k.section, k.key).isEmpty()) << LanguageFiles[size_t(GetParam())].toStdString() << " ["
                                                            << k.section.toStdString() << "] " << k.key.toStdString();
    }
}

TEST_P(ShippedLanguage, KeepsTheProductTitle)
{
    const auto file = LanguageFile::fromText(QString::fromUtf8(shippedBytes(GetParam())));
    EXPECT_EQ(file.text(QStringLiteral("Form_Main"), QStringLiteral("Form_Main")), QStringLiteral("Tessaloom"));
}

// The download window's patient grid shows CaseID, Name, SexIdx, SexName,
// Birthday, Height, Height_in, Weight, Weight_in: each title names its
// column as the review window's patient grid names the same field.
TEST_P(ShippedLanguage, DownloadPatientGridTitlesSitOverTheirColumns)
{
    const auto file = LanguageFile::fromText(QString::fromUtf8(shippedBytes(GetParam())));
    const auto download = [&](int column) {
        return file.text(QStringLiteral("Form_Download"), QStringLiteral("DBGrid_Pati%1").arg(column));
    };
    const auto review = [&](int key) {
        return file.text(QStringLiteral("Form_Review"), QStringLiteral("DBGrid%1").arg(key));
    };
    // Pairs are download column and review key. Columns 2 and 3 share key 12, since both show the
    // sex, so from column 4 on the key is the column plus 9 instead of plus 10.
    const std::pair<int, int> sameField[] = {{1, 11}, {2, 12}, {3, 12}, {4, 13}, {5, 14}, {6, 15}, {7, 16}, {8, 17}};
    for (const auto &[column, key] : sameField)
        EXPECT_EQ(download(column), review(key)) << "column " << column;
    // Column 0 has no counterpart in the table; it must at least differ from its neighbour and
    // from the sex title.
    EXPECT_NE(download(0), download(1));
    EXPECT_NE(download(0), download(3));
}

// Range excludes its end, giving indexes 1 to 7. The test name is the file name up to its first
// dot, because GoogleTest accepts no dots in names.
INSTANTIATE_TEST_SUITE_P(AllSeven, ShippedLanguage, ::testing::Range(1, 8), [](const auto &testInfo) {
    return LanguageFiles[size_t(testInfo.param)].section('.', 0, 0).toStdString();
});
