#pragma once

#include "core/register/typeddate.h"

#include <QLineEdit>

class QMenu;

namespace tl::core {

// A date field that takes the date as a person types it, in the program's
// date order with "/", "-", "." or no separators, and shows it back in the
// date format. A text that reads as no date stays as typed, marked, with the
// form to type it in as its tip: it is never turned into another date.
// Enter on such a text stays in the field; Alt+Down or F4 opens a calendar.
class TypedDateEdit : public QLineEdit
{
public:
    explicit TypedDateEdit(QWidget *parent = nullptr);

    // The date format and the language's year, month and day letters.
    void setFormat(const QString &formatDate, const QString &yearMonthDayLetters);
    // A null date, or one before 2 January 1900, empties the field.
    void setDate(QDate date);
    // The date read from the text; null when the field is empty or refused.
    QDate date() const { return read().date; }
    TypedDate::State state() const { return read().state; }
    // The form the date is typed in, for example "DD/MM/YYYY".
    const QString &form() const { return m_form; }
    bool refused() const { return m_refused; }
    // Reads the text: a date is written back in the date format, a refused
    // text is marked. False when refused.
    bool commit();
    void openCalendar();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TypedDate read() const { return readTypedDate(text(), m_order); }
    void mark(bool refused);

    QString m_format = QStringLiteral("yyyy/MM/dd");
    DateOrder m_order = DateOrder::YearMonthDay;
    QString m_form = QStringLiteral("YYYY/MM/DD");
    bool m_refused = false;
    QMenu *m_calendar = nullptr;
};

} // namespace tl::core
