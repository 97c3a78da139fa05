/*
 * Checks IniFile against real files in a temporary folder: the answers of its readers and the
 * exact bytes its writes leave. A test stores or names a file, builds an IniFile on the path, and
 * compares the answers or the file read back from disk. The fixture gives each test its own
 * folder, so no files are shared, but the write-fault hook is process-wide and has to be cleared
 * by the test that sets it.
 */
#include "tl/inifile.h"
#include "tl/storedfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tl {
namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Stores the bytes unchanged, so the test decides the line ends. The file name is fixed, so a
    // second call in one test replaces the first file.
    QString write(const QByteArray &content)
    {
        const QString path = m_dir.path() + QStringLiteral("/t.ini");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QByteArray contents(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, ReadsWithClassicSemantics)
{
    // The text plants a trap for each rule: a commented-out lan=8, blanks around names and values,
    // a key given twice, and a second [parameter] section whose lan=7 must not hide the 6 of the
    // first.
    const QString path = write("; a comment\r\n[Parameter]\r\n;lan=8\r\n  Lan = 6\r\nneg=-1\r\nword=abc\r\nflag=5\r\n"
                               "zero=0\r\nhex=$1F\r\nempty=\r\nquoted=\"a b\"\r\ndup=first\r\ndup=second\r\n"
                               "[parameter]\r\nlan=7\r\n[Other]\r\nx=1\r\n [ Spaced ] \r\ny = 2\r\n");
    IniFile ini(path);
    struct Case {
        const char *section, *key;
        int defaultValue, expected;
    } ints[] = {
        {"parameter", "lan", 0, 6}, // mixed case, first section wins
        {"PARAMETER", "LAN", 0, 6},     {"parameter", "neg", 0, -1},
        {"parameter", "word", 42, 42}, // not a number: default
        {"parameter", "hex", 0, 31},    {"parameter", "empty", 9, 9},
        {"parameter", "missing", 3, 3}, {"nosection", "lan", 2, 2},
        {"other", "x", 0, 1},           {"spaced", "y", 0, 2},
    };
    for (const auto &c : ints)
        EXPECT_EQ(ini.readInteger(QString::fromLatin1(c.section), QString::fromLatin1(c.key), c.defaultValue),
                  c.expected)
            << c.section << "/" << c.key;
    EXPECT_TRUE(ini.readBool(QStringLiteral("parameter"), QStringLiteral("flag"), false));
    EXPECT_FALSE(ini.readBool(QStringLiteral("parameter"), QStringLiteral("zero"), true));
    EXPECT_TRUE(ini.readBool(QStringLiteral("parameter"), QStringLiteral("word"), true));
    // A key that is present without a value reads as empty text, not as the default; read as an
    // integer above, the same key gives the default 9.
    EXPECT_EQ(ini.readString(QStringLiteral("parameter"), QStringLiteral("empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(ini.readString(QStringLiteral("parameter"), QStringLiteral("quoted")), QStringLiteral("a b"));
    EXPECT_EQ(ini.readString(QStringLiteral("parameter"), QStringLiteral("dup")), QStringLiteral("first"));
    EXPECT_EQ(ini.readString(QStringLiteral("parameter"), QStringLiteral("nokey"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
}

// Only ASCII digits make a number: a wide or Latin-1 character among hex
// digits (whose low byte may look like one) is no number.
TEST(IniFileNumbers, OnlyAsciiDigitsCount)
{
    // Three of the refused characters have a low byte that is a hex digit: U+0966 ends in 66, the
    // code of f, U+FF41 in 41, the code of A, and U+0661 in 61, the code of a. A parser that
    // narrowed to eight bits would accept them.
    const struct {
        const char16_t *text;
        bool number;
        int value;
    } cases[] = {
        {u"$1f", true, 31},      {u"0x1F", true, 31},    {u"-12", true, -12},   {u"$1\u00e9", false, 0},
        {u"0x\u0966", false, 0}, {u"$\uff41", false, 0}, {u"\u0661", false, 0}, {u"1\u0966", false, 0},
    };
    for (const auto &c : cases) {
        int value = 0;
        EXPECT_EQ(IniFile::parseInteger(QString::fromUtf16(c.text), &value), c.number)
            << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(value, c.value) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaults)
{
    IniFile ini(m_dir.path() + QStringLiteral("/none.ini"));
    EXPECT_FALSE(ini.exists());
    EXPECT_EQ(ini.readInteger(QStringLiteral("a"), QStringLiteral("b"), 17), 17);
    EXPECT_EQ(ini.readString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")), QStringLiteral("x"));
}

TEST_F(IniFileTest, WritingCreatesFileAndSection)
{
    const QString path = m_dir.path() + QStringLiteral("/new.ini");
    IniFile ini(path);
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 2));
    ASSERT_TRUE(ini.writeBool(QStringLiteral("BDT"), QStringLiteral("close_flag"), true));
    // A file made from nothing gets LF line ends and the section names as the caller spelled them,
    // with each new section added at the end.
    EXPECT_EQ(contents(path), QByteArray("[parameter]\nlan=2\n[BDT]\nclose_flag=1\n"));
    IniFile again(path);
    EXPECT_EQ(again.readInteger(QStringLiteral("Parameter"), QStringLiteral("LAN"), 0), 2);
}

TEST_F(IniFileTest, WritingKeepsOtherLinesAndSpelling)
{
    const QString path = write("; keep me\r\n[Parameter]\r\nLan=1\r\nunrelated line\r\nver=6.0\r\n\r\n[x]\r\na=1\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 6));
    ASSERT_TRUE(ini.writeString(QStringLiteral("parameter"), QStringLiteral("csvf"), QStringLiteral("-1")));
    ASSERT_TRUE(ini.writeBool(QStringLiteral("X"), QStringLiteral("b"), false));
    // csvf goes in after ver=6.0, the last key line of its section, and before the blank line; the
    // line without an equals sign does not end the section. Lan keeps its spelling though the
    // caller wrote lan.
    EXPECT_EQ(contents(path), QByteArray("; keep me\r\n[Parameter]\r\nLan=6\r\nunrelated line\r\nver=6.0\r\ncsvf=-1\r\n"
                                         "\r\n[x]\r\na=1\r\nb=0\r\n"));
    // A value the key already holds writes nothing (a write here would fail);
    // another value is written.
    const QByteArray before = contents(path);
    // Returning true fails each step that asks the hook, so a true result below proves that no
    // store was attempted.
    setWriteFaultHook([](WriteStep, const QString &) { return true; });
    EXPECT_TRUE(ini.writeString(QStringLiteral("PARAMETER"), QStringLiteral("Ver"), QStringLiteral("6.0")));
    EXPECT_TRUE(ini.writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 6));
    EXPECT_FALSE(ini.writeInteger(QStringLiteral("parameter"), QStringLiteral("lan"), 7));
    // The hook outlives the test, so leaving it set would make writes in later tests fail.
    setWriteFaultHook(nullptr);
    EXPECT_EQ(contents(path), before);
}

TEST_F(IniFileTest, SeveralKeysAtOnceLeaveTheFileAsSingleWritesDo)
{
    const QByteArray start("; keep me\r\n[System]\r\nADDRESS=(1)\r\nLinkState=0\r\n\r\n[x]\r\na=1\r\n");
    const QString one = write(start);
    IniFile single(one);
    for (const auto &[key, value] : {std::pair{"DEVICE", "TZ"}, {"COM", "9"}, {"LinkState", "1"}})
        ASSERT_TRUE(single.writeString(QStringLiteral("system"), QLatin1String(key), QLatin1String(value)));
    // Read now, because both runs use the same path and the next write replaces this file.
    const QByteArray expected = contents(one);
    QFile::remove(one);
    const QString path = write(start);
    IniFile batch(path);
    ASSERT_TRUE(batch.writeStrings(QStringLiteral("system"), {{QStringLiteral("DEVICE"), QStringLiteral("TZ")},
                                                              {QStringLiteral("COM"), QStringLiteral("9")},
                                                              {QStringLiteral("LinkState"), QStringLiteral("1")}}));
    EXPECT_EQ(contents(path), expected);
    // Two equal files could both be wrong, so the order is spelled out too: LinkState changes
    // where it stood, and the new keys follow it in the order given.
    EXPECT_TRUE(expected.contains("LinkState=1\r\nDEVICE=TZ\r\nCOM=9\r\n"));
}

TEST_F(IniFileTest, WriteIntoMissingFolderFails)
{
    // A write creates the file and the section on demand, but not the folders above them.
    IniFile ini(m_dir.path() + QStringLiteral("/no/such/folder/a.ini"));
    EXPECT_FALSE(ini.writeInteger(QStringLiteral("s"), QStringLiteral("k"), 1));
}

TEST_F(IniFileTest, DeleteKeyAndSection)
{
    const QString path = write("[a]\nk=1\nj=2\n[b]\nm=3\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.deleteKey(QStringLiteral("A"), QStringLiteral("K")));
    ASSERT_TRUE(ini.eraseSection(QStringLiteral("b")));
    EXPECT_EQ(contents(path), QByteArray("[a]\nj=2\n"));
    // Asked of the same object, to show that its lines in memory follow the file.
    EXPECT_EQ(ini.keys(QStringLiteral("a")), QStringList{QStringLiteral("j")});
}

} // namespace
} // namespace tl
