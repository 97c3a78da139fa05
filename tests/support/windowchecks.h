#pragma once
// What a window shows and lets the keyboard reach, for walks through the
// windows in each language.

#include "screenpictures.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>

#include <algorithm>
#include <string>

namespace tl::testing {

// A button's text as drawn: "&&" is one ampersand, a single "&" marks the
// shortcut letter and takes no room.
inline QString drawnButtonText(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

// The shipped languages by LanguageIndex, English first: a walk over them
// takes the English texts before it compares the others with them.
struct ShippedLanguage {
    int index;
    const char *file;
};
inline constexpr ShippedLanguage kShippedLanguages[] = {
    {2, "English.ini"},    {6, "German.ini"},  {7, "French.ini"}, {4, "Italiano.ini"},
    {5, "Portuguese.ini"}, {1, "Chinese.ini"}, {3, "Tw.ini"},
};

// A label's text as drawn: rich text by its characters, not its markup.
inline QString drawnLabelText(const QLabel *l)
{
    const bool rich =
        l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    return rich ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
}

namespace detail {

inline bool shownIn(QWidget *w, QWidget *root) { return w->isVisibleTo(root) && w->width() > 0; }

// Each shown text under a key that is the same in another language's copy
// of the window: the object's name and its place among the objects of
// that name.
template <typename F> void forEachShownText(QWidget *root, F f)
{
    QMap<QString, int> seen;
    const auto key = [&seen](const QObject *o, const QString &suffix = {}) {
        const QString name =
            QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(':') + o->objectName() + suffix;
        return name + QLatin1Char('#') + QString::number(seen[name]++);
    };
    for (auto *l : root->findChildren<QLabel *>())
        if (shownIn(l, root) && !l->text().isEmpty() && l->pixmap().isNull())
            f(key(l), l, drawnLabelText(l));
    for (auto *b : root->findChildren<QAbstractButton *>())
        if (shownIn(b, root) && !b->text().isEmpty())
            f(key(b), b, drawnButtonText(b->text()));
    for (auto *g : root->findChildren<QGroupBox *>())
        if (shownIn(g, root) && !g->title().isEmpty())
            f(key(g), g, g->title());
    for (auto *t : root->findChildren<QTableView *>()) {
        if (!shownIn(t, root))
            continue;
        for (int c = 0; c < t->model()->columnCount(); ++c) {
            const QString title = t->model()->headerData(c, Qt::Horizontal).toString();
            if (!t->horizontalHeader()->isSectionHidden(c) && !title.isEmpty())
                f(key(t, QStringLiteral(":%1").arg(c)), t, title);
        }
    }
}

// Words a language writes as English does: units and abbreviations every
// language uses, and the loanwords of each language (by LanguageIndex).
inline bool sharedWord(const QString &word, int language)
{
    static const QStringList everywhere{QStringLiteral("SpO2"), QStringLiteral("PI"),  QStringLiteral("ID"),
                                        QStringLiteral("UID"),  QStringLiteral("COM"), QStringLiteral("SW"),
                                        QStringLiteral("HW"),   QStringLiteral("bpm"), QStringLiteral("OK"),
                                        QStringLiteral("BT"),   QStringLiteral("min"), QStringLiteral("h"),
                                        QStringLiteral("s"),    QStringLiteral("C"),   QStringLiteral("F"),
                                        QStringLiteral("V"),    QStringLiteral("JPG"), QStringLiteral("PDF")};
    static const QMap<int, QStringList> loanwords{
        {6,
         {QStringLiteral("Software"), QStringLiteral("Hardware"), QStringLiteral("Download"), QStringLiteral("Adapter"),
          QStringLiteral("Port"), QStringLiteral("Name"), QStringLiteral("Patient")}},
        {7, {QStringLiteral("Port"), QStringLiteral("Patient"), QStringLiteral("Mode"), QStringLiteral("Note")}},
        {4, {QStringLiteral("Software"), QStringLiteral("Hardware")}},
        {5, {QStringLiteral("Software"), QStringLiteral("Hardware")}},
    };
    return everywhere.contains(word) || loanwords.value(language).contains(word);
}

} // namespace detail

// The texts a window shows (captions, buttons, group titles, the titles of
// the grids' visible columns), for comparing one language with another.
using ShownTexts = QMap<QString, QString>;
inline ShownTexts shownTexts(QWidget *root)
{
    settle();
    ShownTexts texts;
    detail::forEachShownText(root, [&texts](const QString &key, QWidget *, const QString &text) { texts[key] = text; });
    return texts;
}

// The texts shown narrower than they are: captions (wrapped ones lower than
// their lines), buttons, check boxes, group titles and the titles of the
// grids' visible columns.
inline QStringList cutTexts(QWidget *root)
{
    settle();
    QStringList cut;
    const auto shown = [root](QWidget *w) { return detail::shownIn(w, root); };
    for (auto *l : root->findChildren<QLabel *>()) {
        if (!shown(l) || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        // A wrapped label is cut when its lines need more height than it has.
        const bool fits = l->wordWrap()
                              ? l->heightForWidth(l->width()) <= l->height()
                              : l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(drawnLabelText(l));
        if (!fits)
            cut << l->objectName() + QLatin1Char('=') + l->text();
    }
    for (auto *b : root->findChildren<QAbstractButton *>()) {
        if (!shown(b) || b->text().isEmpty())
            continue;
        // A check box or radio button draws its box beside the text: it needs
        // the width it asks for.
        const bool boxed = qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b);
        const int needed =
            boxed ? b->sizeHint().width() : b->fontMetrics().horizontalAdvance(drawnButtonText(b->text())) + 8;
        if (b->width() < needed)
            cut << b->objectName() + QLatin1Char('=') + b->text();
    }
    for (auto *g : root->findChildren<QGroupBox *>())
        if (shown(g) && g->width() < g->fontMetrics().horizontalAdvance(g->title()) + 16)
            cut << g->objectName() + QLatin1Char('=') + g->title();
    for (auto *t : root->findChildren<QTableView *>()) {
        if (!shown(t))
            continue;
        QHeaderView *h = t->horizontalHeader();
        for (int c = 0; c < h->count(); ++c) {
            const QString title = t->model()->headerData(c, Qt::Horizontal).toString();
            if (!h->isSectionHidden(c) && !title.isEmpty()
                && h->sectionSize(c) < h->fontMetrics().horizontalAdvance(title) + 8)
                cut << t->objectName() + QLatin1Char(':') + title;
        }
    }
    return cut;
}

// The grid cells shown narrower than their text (the rows in view), and
// grids made to fill their width that must scroll to show their columns.
inline QStringList cutCells(QWidget *root)
{
    settle();
    QStringList cut;
    for (auto *t : root->findChildren<QTableView *>()) {
        if (!detail::shownIn(t, root) || !t->model())
            continue;
        // A grid whose last column fills the rest is meant to show every
        // column: when it has to scroll, the columns at its right are cut.
        if (t->horizontalHeader()->stretchLastSection() && t->horizontalScrollBar()->maximum() > 0)
            cut << t->objectName() + QStringLiteral(": columns wider than the grid");
        const int first = std::max(0, t->rowAt(0));
        const int last = t->rowAt(t->viewport()->height() - 1);
        const int end = last < 0 ? t->model()->rowCount() - 1 : last;
        for (int r = first; r <= end; ++r)
            for (int c = 0; c < t->model()->columnCount(); ++c) {
                const QModelIndex index = t->model()->index(r, c);
                const QString text = index.data().toString();
                if (!t->isColumnHidden(c) && !text.isEmpty() && t->columnWidth(c) < t->sizeHintForIndex(index).width())
                    cut << t->objectName() + QStringLiteral("[%1,%2]=").arg(r).arg(c) + text;
            }
    }
    return cut;
}

// The texts still in English: the same as the English window shows for the
// same control, holding a word that is neither one the language shares with
// English nor one of `same` (the test's own data: names, models, numbers).
inline QStringList englishTexts(QWidget *root, int language, const ShownTexts &english, const QStringList &same = {})
{
    settle();
    QStringList left;
    detail::forEachShownText(root, [&](const QString &key, QWidget *w, const QString &text) {
        if (english.value(key) != text || same.contains(text))
            return;
        static const QRegularExpression wordPattern(QStringLiteral("[A-Za-z][A-Za-z0-9-]*"));
        for (auto it = wordPattern.globalMatch(text); it.hasNext();) {
            const QString word = it.next().captured();
            if (!detail::sharedWord(word, language) && !same.contains(word)) {
                left << w->objectName() + QLatin1Char('=') + text;
                return;
            }
        }
    });
    return left;
}

// The one check of a window's texts in a language of the walk over
// kShippedLanguages: every text and grid cell whole and, after English, none
// left in English. Returns the problems joined, empty when there are none; the
// English window's texts are kept in `english` for the languages after it.
inline std::string textCheck(QWidget *root, const ShippedLanguage &language, ShownTexts &english,
                             const QStringList &same = {})
{
    QStringList problems;
    for (const QString &t : cutTexts(root) + cutCells(root))
        problems << QStringLiteral("cut: ") + t;
    if (language.index == kShippedLanguages[0].index)
        english = shownTexts(root);
    else
        for (const QString &t : englishTexts(root, language.index, english, same))
            problems << QStringLiteral("English: ") + t;
    return problems.join(QStringLiteral(" | ")).toStdString();
}

// The controls Tab reaches, in order, from the one with the focus until the
// focus comes back to it (at most `limit` presses).
inline QStringList tabCycle(int limit = 60)
{
    QWidget *start = QApplication::focusWidget();
    QStringList names;
    if (!start)
        return names;
    names << start->objectName();
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == start)
            break;
        names << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("(none)"));
    }
    return names;
}

} // namespace tl::testing
