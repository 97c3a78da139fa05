#pragma once
// What a window shows and lets the keyboard reach, for walks through the
// windows in each language.

#include "screenpictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>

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

// A label's text as drawn: rich text by its characters, not its markup.
inline QString drawnLabelText(const QLabel *l)
{
    const bool rich =
        l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
    return rich ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
}

// The texts shown narrower than they are: captions, buttons, group titles and
// the titles of the grids' visible columns.
inline QStringList cutTexts(QWidget *root)
{
    settle();
    QStringList cut;
    const auto shown = [root](QWidget *w) { return w->isVisibleTo(root) && w->width() > 0; };
    for (auto *l : root->findChildren<QLabel *>())
        if (shown(l) && !l->wordWrap() && !l->text().isEmpty() && l->pixmap().isNull()
            && l->contentsRect().width() < l->fontMetrics().horizontalAdvance(drawnLabelText(l)))
            cut << l->objectName() + QLatin1Char('=') + l->text();
    for (auto *b : root->findChildren<QAbstractButton *>())
        if (shown(b) && !b->text().isEmpty()
            && b->width() < b->fontMetrics().horizontalAdvance(drawnButtonText(b->text())) + 8)
            cut << b->objectName() + QLatin1Char('=') + b->text();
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
