#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace tl::workers {

// One section of a language file read key by key: each value found
// replaces its default, a missing file or key keeps it. The values come
// back in the order of the keys.
QStringList readWorkerTexts(const QString &languageFile, const QString &section, const QStringList &keys,
                            QStringList values);

// The texts of a worker window as one table: a language-file section and,
// per key, the member of Texts it fills. The defaults are Texts' own
// (the program's English texts).
template <typename Texts> class WorkerTextTable
{
public:
    struct Row {
        const char *key;
        QString Texts::*field;
    };

    WorkerTextTable(const char *section, std::initializer_list<Row> rows) : m_section(section), m_rows(rows) { }

    QStringList keys() const
    {
        QStringList keys;
        for (const Row &row : m_rows)
            keys << QString::fromLatin1(row.key);
        return keys;
    }

    Texts load(const QString &languageFile) const
    {
        Texts texts;
        QStringList defaults;
        for (const Row &row : m_rows)
            defaults << texts.*row.field;
        const QStringList values = readWorkerTexts(languageFile, QString::fromLatin1(m_section), keys(), defaults);
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            texts.*m_rows[i].field = values[qsizetype(i)];
        return texts;
    }

private:
    const char *m_section;
    std::vector<Row> m_rows;
};

} // namespace tl::workers
