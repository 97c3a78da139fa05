// The INI reader (language and settings files) and the text decoding under
// it. Every key of the sections found is read in each type, then one value
// is written back and removed again.
#include "tempfolder.h"
#include "tl/inifile.h"
#include "tl/textcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tl::testsupport::TempFolder folder("tl_fuzz_ini");
    const std::string path = folder.write("file.ini", data, size).string();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = tl::decodeText(bytes);

    tl::IniFile ini(QString::fromStdString(path));
    QStringList sections;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
            sections.append(t.mid(1, t.size() - 2));
    }
    sections.append(QStringLiteral("Var_def"));
    for (const QString &section : sections) {
        (void)ini.sectionExists(section);
        for (const QString &key : ini.keys(section)) {
            (void)ini.readString(section, key);
            (void)ini.readInteger(section, key, 0);
            (void)ini.readBool(section, key, false);
            (void)ini.readFloat(section, key, 0.0);
            (void)ini.valueExists(section, key);
        }
    }
    const QString section = sections.first();
    ini.writeString(section, QStringLiteral("FuzzKey"), QStringLiteral("1"));
    (void)ini.readInteger(section, QStringLiteral("FuzzKey"), 0);
    ini.deleteKey(section, QStringLiteral("FuzzKey"));
    ini.eraseSection(QStringLiteral("FuzzSection"));
    return 0;
}
