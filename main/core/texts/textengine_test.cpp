/*
 * Checks the way from a language file's text to the changes a window receives. LanguageFile parses
 * the text, loaders or plan builders turn it into a list of TextOp, and RecordingSink keeps what
 * is written so that it can be compared without a window. Loader tests go through Folder, which
 * sets up the AppGlobals and the file on disk; the others parse text directly or call the helpers
 * for version texts and column widths.
 */
#include "core/settings/globals.h"
#include "core/texts/coreloaders.h"
#include "tl/inifile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tl::core;

namespace {

// Records what a loader writes, in order.
class RecordingSink final : public ITextSink
{
public:
    // Each call is rebuilt with the same TextOp factory a plan uses, so a recorded list can be
    // compared with a plan by ==.
    void setCaption(const QString &o, const QString &t) override { ops.push_back(TextOp::caption(o, t)); }
    void setHint(const QString &o, const QString &t) override { ops.push_back(TextOp::hint(o, t)); }
    void setColumnTitle(const QString &g, int c, const QString &t) override
    {
        ops.push_back(TextOp::columnTitle(g, c, t));
    }
    void setColumnWidth(const QString &g, int c, int w) override { ops.push_back(TextOp::columnWidth(g, c, w)); }
    void setItems(const QString &o, const QStringList &items, int sel) override
    {
        ops.push_back(TextOp::itemList(o, items, sel));
    }

    // The last caption wins, as it would on a real control. An object that got no caption yields a
    // null string, which compares equal to an empty one, so touched() is needed to tell a target
    // that was emptied from one that was left alone.
    QString caption(const QString &object) const
    {
        QString last;
        for (const auto &op : ops)
            if (op.kind == TextOp::Kind::Caption && op.object == object)
                last = op.text;
        return last;
    }
    bool touched(const QString &object) const
    {
        return std::any_of(ops.begin(), ops.end(), [&](const TextOp &op) { return op.object == object; });
    }
    // The first width written for the column, unlike caption(), which takes the last; -1 means
    // that none was written.
    int width(const QString &grid, int column) const
    {
        for (const auto &op : ops)
            if (op.kind == TextOp::Kind::ColumnWidth && op.object == grid && op.column == column)
                return op.value;
        return -1;
    }

    TextPlan ops;
};

// A program folder with one language file written from the given text.
struct Folder {
    QTemporaryDir dir;
    AppGlobals g;
    // A null text, the default, writes no file and so sets up the case of a missing language file;
    // an empty but non-null text would still create one.
    explicit Folder(const QString &english = {})
    {
        g.paths = tl::AppPaths::forAppDir(dir.path());
        QDir().mkpath(g.paths.lanDir);
        g.LanguageIndex = 2;
        if (!english.isNull()) {
            QFile f(g.paths.lan(QStringLiteral("/English.ini")));
            f.open(QIODevice::WriteOnly);
            f.write(english.toUtf8());
        }
    }
};

} // namespace

// Names are written in one case and asked for in another. label3 stands twice and the first,
// Three, wins without its trailing blank; the quotes around Info are dropped.
TEST(LanguageFile, CaseInsensitiveNamesFirstMatchAndTrimmedValues)
{
    const auto f = LanguageFile::fromText(QStringLiteral("[Form_Eventset]\r\nLabel3 = Three \r\nlabel3=second\r\n"
                                                         "[var_def]\nsysInfo=\"Info\"\n[Var_def]\nsysWarn=late\n"));
    EXPECT_EQ(f.text(QStringLiteral("form_eventset"), QStringLiteral("label3")), QStringLiteral("Three"));
    EXPECT_EQ(f.text(QStringLiteral("Var_def"), QStringLiteral("SYSINFO")), QStringLiteral("Info"));
    // Only the first section of a name is read.
    EXPECT_FALSE(f.contains(QStringLiteral("Var_def"), QStringLiteral("sysWarn")));
    EXPECT_EQ(f.text(QStringLiteral("Var_def"), QStringLiteral("nothing"), QStringLiteral("d")), QStringLiteral("d"));
}

// The language reader and the INI reader read one file alike: a carriage
// return is dropped wherever it stands, at a line's end or inside a value.
TEST(LanguageFile, CarriageReturnsReadAsTheIniReaderReadsThem)
{
    // Four cases: a return before the line feed, one inside a value, two at the end of a line, and
    // one after a closing quote.
    const QByteArray bytes("[Var_def]\r\nend=plain\r\ninside=Ti\rme\r\nlone=a\r\r\nlast=\"q\"\r\n");
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("x.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const tl::IniFile ini(file.fileName());
    const auto lang = LanguageFile::fromText(QString::fromUtf8(bytes));
    for (const char *key : {"end", "inside", "lone", "last"}) {
        const QString k = QLatin1String(key);
        EXPECT_EQ(lang.text(QStringLiteral("Var_def"), k), ini.readString(QStringLiteral("Var_def"), k)) << key;
        EXPECT_FALSE(lang.text(QStringLiteral("Var_def"), k).contains(QLatin1Char('\r'))) << key;
    }
    EXPECT_EQ(lang.text(QStringLiteral("Var_def"), QStringLiteral("inside")), QStringLiteral("Time"));
}

TEST(TextEngine, MissingFileChangesNothing)
{
    // The loaders report false before they write anything, so a window would keep the texts it
    // already has.
    Folder folder; // no language file
    RecordingSink sink;
    EXPECT_FALSE(LoadEventsetTexts(folder.g, sink));
    EXPECT_FALSE(LoadAboutTexts(folder.g, sink));
    EXPECT_FALSE(LoadPatientTexts(folder.g, sink, 136));
    EXPECT_TRUE(sink.ops.empty());
}

TEST(TextEngine, MissingKeyEmptiesItsTargetAndItsCopiedHint)
{
    Folder folder(QStringLiteral("[Form_About]\nForm_About=About\nlblVerH1=Version\n"
                                 "[Form_Eventset]\nLabel3=Duration\nBtn_cancel=Cancel\n"));
    RecordingSink about;
    folder.g.MainTitle = QStringLiteral("Tessaloom");
    folder.g.AppVersion = QStringLiteral("6.1.0.0");
    ASSERT_TRUE(LoadAboutTexts(folder.g, about));
    EXPECT_EQ(about.caption(QStringLiteral("Form_About")), QStringLiteral("About"));
    EXPECT_TRUE(about.touched(QStringLiteral("Lab_Warning")));
    EXPECT_EQ(about.caption(QStringLiteral("Lab_Warning")), QString());
    // These three come from the globals and not from the language file: the title from MainTitle,
    // the versions from AppVersion.
    EXPECT_EQ(about.caption(QStringLiteral("lblTitle")), QStringLiteral("Tessaloom"));
    EXPECT_EQ(about.caption(QStringLiteral("lblVersion1")), QStringLiteral("V6"));
    EXPECT_EQ(about.caption(QStringLiteral("lblVersion2")), QStringLiteral("V6.1.0.0"));

    RecordingSink ev;
    ASSERT_TRUE(LoadEventsetTexts(folder.g, ev));
    // The file spells the key Label3; the loader reads label3.
    EXPECT_EQ(ev.caption(QStringLiteral("Label3")), QStringLiteral("Duration"));
    // Caption, then the hint copied from it, even when both are empty.
    const TextPlan expectOk{TextOp::caption(QStringLiteral("Btn_ok"), {}), TextOp::hint(QStringLiteral("Btn_ok"), {}),
                            TextOp::caption(QStringLiteral("Btn_cancel"), QStringLiteral("Cancel")),
                            TextOp::hint(QStringLiteral("Btn_cancel"), QStringLiteral("Cancel"))};
    // Comparing four operations in a row checks the order inside each pair and that Btn_cancel's
    // pair directly follows Btn_ok's.
    const auto first = std::find_if(ev.ops.begin(), ev.ops.end(),
                                    [](const TextOp &op) { return op.object == QStringLiteral("Btn_ok"); });
    ASSERT_NE(first, ev.ops.end());
    EXPECT_EQ(TextPlan(first, first + 4), expectOk);
    // Tab_Resp feeds the tab and the label.
    EXPECT_TRUE(ev.touched(QStringLiteral("lblResp")));
}

TEST(TextEngine, VersionTexts)
{
    // The major part is what stands before the first dot, so a version without a dot leaves only
    // the V.
    EXPECT_EQ(majorVersionText(QStringLiteral("6.1.0.0")), QStringLiteral("V6"));
    EXPECT_EQ(majorVersionText(QStringLiteral("6")), QStringLiteral("V"));
    EXPECT_EQ(majorVersionText(QString()), QStringLiteral("V"));
}

// Worked cases of base x width / design. 250 x 170 / 136 is 312.5 and truncates to 312, while 110
// x 170 / 136 is 137.5 and rounds to 138. A design width of 0 cannot divide, so the base comes
// back unchanged.
TEST(TextEngine, ColumnScaling)
{
    struct Case {
        int base, width, design;
        ColumnRounding rounding;
        int expected;
    } cases[] = {
        {250, 136, 136, ColumnRounding::Truncate, 250},
        {250, 170, 136, ColumnRounding::Truncate, 312},
        {80, 170, 136, ColumnRounding::Round, 100},
        {110, 170, 136, ColumnRounding::Round, 138},
        {73, 170, 136, ColumnRounding::Truncate, 91},
        {65, 170, 136, ColumnRounding::Round, 81},
        {2, 3, 4, ColumnRounding::Round, 2},
        {250, 170, 0, ColumnRounding::Round, 250},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scaleColumn(c.base, c.width, c.design, c.rounding), c.expected)
            << c.base << " x " << c.width << " / " << c.design;
}

TEST(TextEngine, PatientPlanBuildsUnitsQueryItemsAndWidths)
{
    // The keys are DBGrid1 followed by the column number, so DBGrid111 is column 11. DBGrid17 is
    // left out to show what column 7 becomes.
    const auto file = LanguageFile::fromText(
        QStringLiteral("[Form_Review]\nDBGrid10=ID\nDBGrid11=Name\nDBGrid14=Height\nDBGrid15=Height\nDBGrid16=Weight\n"
                       "DBGrid111=Diagnosis\n[var_def]\ndblClickClose=Double-click to choose\n"));
    PatientTextContext c;
    c.sexNames = {QString(), QStringLiteral("M"), QStringLiteral("F")};
    c.lengthUnit = QStringLiteral("in");
    c.weightUnit = QStringLiteral("lb");
    c.referenceWidth = 170;
    RecordingSink sink;
    applyTexts(patientTextPlan(file, c), sink);
    const QString pati = QStringLiteral("DBGrid_pati");
    EXPECT_EQ(plannedColumnTitle(sink.ops, pati, 4), QStringLiteral("Height(in)"));
    EXPECT_EQ(plannedColumnTitle(sink.ops, pati, 6), QStringLiteral("Weight(lb)"));
    // The unit is appended even when the title is missing, which leaves the bare unit in brackets.
    EXPECT_EQ(plannedColumnTitle(sink.ops, pati, 7), QStringLiteral("(lb)"));
    EXPECT_EQ(plannedColumnTitle(sink.ops, pati, 11), QStringLiteral("Diagnosis"));
    EXPECT_EQ(plannedColumnTitle(sink.ops, pati, 1), QStringLiteral("Name"));
    const auto query = std::find_if(sink.ops.begin(), sink.ops.end(),
                                    [](const TextOp &op) { return op.object == QStringLiteral("CBox_qry"); });
    ASSERT_NE(query, sink.ops.end());
    // The query choices are the titles of columns 1 and 0, in that order, with the first selected.
    EXPECT_EQ(query->items, (QStringList{QStringLiteral("Name"), QStringLiteral("ID")}));
    EXPECT_EQ(query->value, 0);
    EXPECT_EQ(sink.width(pati, 1), 312);
    EXPECT_EQ(sink.width(QStringLiteral("DBGrid_InfoAll"), 4), 100);

    RecordingSink design;
    // With the reference width at its design value of 136 the scale is 1, so each column must get
    // its base width back.
    c.referenceWidth = 136;
    applyTexts(patientTextPlan(file, c), design);
    const int base[12] = {125, 250, 65, 90, 75, 75, 75, 75, 89, 73, 73, 73};
    for (int col = 0; col < 12; ++col)
        EXPECT_EQ(design.width(pati, col), base[col]);
}

TEST(TextEngine, SyssetLoaderReadsTheUnitFlag)
{
    // This loader takes more than texts from the file: paraunit=1 ends up in the globals. The
    // single key lblPrLow feeds two labels.
    Folder folder(QStringLiteral("[Parameter]\nparaunit=1\n[Form_AlertSet]\nlblPrLow=Low\n"));
    RecordingSink sink;
    ASSERT_TRUE(LoadSyssetTexts(folder.g, sink));
    EXPECT_TRUE(folder.g.para.paraunit);
    EXPECT_EQ(sink.caption(QStringLiteral("lblSpo2Low")), QStringLiteral("Low"));
    EXPECT_EQ(sink.caption(QStringLiteral("lblPrLow")), QStringLiteral("Low"));
}
