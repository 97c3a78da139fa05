/*
 * Runs a line edit that keeps what is typed until Enter or loss of focus, then reads it in the
 * current date order and either rewrites it in the date format or marks it as refused. The text
 * itself holds the value: no date is stored, so each query parses the text again. Dates picked in
 * the calendar and accepted typed dates both go through setDate, which also clears the mark.
 */
#include "core/register/ui/typeddateedit.h"

#include "tl/dateformat.h"
#include "tl/datetime.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QWidgetAction>

namespace tl::core {

TypedDateEdit::TypedDateEdit(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(12);
    // The pattern limits only which characters can be typed; whether they form a date is decided
    // in commit.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/.\\- ]*")), this));
    setPlaceholderText(m_form);
    // textEdited fires for user edits but not for setText, so the first correction removes the
    // mark.
    connect(this, &QLineEdit::textEdited, this, [this] { mark(false); });
    QAction *open = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    open->setObjectName(QStringLiteral("calendar"));
    connect(open, &QAction::triggered, this, &TypedDateEdit::openCalendar);
}

void TypedDateEdit::setFormat(const QString &formatDate, const QString &yearMonthDayLetters)
{
    // Date and state must be read before m_order changes, or the old text would be parsed in the
    // new order: 03/04/2020 could swap day and month.
    const QDate shown = date();
    const bool wasRefused = state() == TypedDate::State::Refused;
    m_format = formatDate;
    m_order = dateOrderOf(formatDate);
    m_form = typedDateForm(formatDate, yearMonthDayLetters);
    setPlaceholderText(m_form);
    // A refused text has no date to reformat, and setDate would erase it.
    if (!wasRefused)
        setDate(shown);
}

void TypedDateEdit::setDate(QDate d)
{
    mark(false);
    if (!d.isValid() || d < QDate(1900, 1, 2))
        setText(QString());
    else
        setText(formatDateTime(m_format, fromQDateTime(d.startOfDay())));
}

bool TypedDateEdit::commit()
{
    const TypedDate t = read();
    if (t.state == TypedDate::State::Refused) {
        mark(true);
        return false;
    }
    setDate(t.date);
    return true;
}

void TypedDateEdit::mark(bool refused)
{
    if (m_refused == refused)
        return;
    m_refused = refused;
    setStyleSheet(refused ? QStringLiteral("QLineEdit { background: #FDE2E1; border: 2px solid #C0392B; }")
                          : QString());
    setToolTip(refused ? m_form : QString());
}

void TypedDateEdit::openCalendar()
{
    // The menu is built on first use, then reused; the field owns it as its parent.
    if (!m_calendar) {
        m_calendar = new QMenu(this);
        auto *calendar = new QCalendarWidget(m_calendar);
        calendar->setObjectName(QStringLiteral("calendarWidget"));
        calendar->setMinimumDate(QDate(1900, 1, 2));
        auto *action = new QWidgetAction(m_calendar);
        action->setDefaultWidget(calendar);
        m_calendar->addAction(action);
        connect(calendar, &QCalendarWidget::activated, this, [this](QDate d) {
            setDate(d);
            m_calendar->close();
            setFocus();
        });
        connect(calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
            setDate(d);
            m_calendar->close();
            setFocus();
        });
    }
    auto *calendar = m_calendar->findChild<QCalendarWidget *>();
    // Set at every opening, because the field may outlive the day on which the menu was built.
    calendar->setMaximumDate(QDate::currentDate());
    const QDate d = date();
    // Without a readable date the calendar starts 50 years back, so in 2024 it opens at 1 January
    // 1974.
    calendar->setSelectedDate(d.isValid() ? d : QDate(QDate::currentDate().year() - 50, 1, 1));
    m_calendar->popup(mapToGlobal(QPoint(0, height())));
    calendar->setFocus();
}

void TypedDateEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_F4 || (key == Qt::Key_Down && event->modifiers() & Qt::AltModifier)) {
        openCalendar();
        event->accept();
        return;
    }
    // An accepted date goes on to QLineEdit, which emits returnPressed; a refused one stops here.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !commit()) {
        QApplication::beep();
        event->accept(); // the typed text stays to be corrected
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TypedDateEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field never blocks; a refused text stays marked.
    if (event->reason() != Qt::PopupFocusReason)
        commit();
    QLineEdit::focusOutEvent(event);
}

} // namespace tl::core
