#pragma once

#include <QString>

#include <stdexcept>

namespace tl::db {

// A failing statement, lock or schema step. The database layer reports every
// failure with this exception; the window handler that started the work
// shows or ignores it (the original's error model). Never thrown through Qt's
// event loop: callers catch it in the handler.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString &message, QString nativeCode = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_nativeCode(std::move(nativeCode))
    { }
    const QString &message() const { return m_message; }
    // SQLite's result code as text ("5" busy, "26" not a database); may be empty.
    const QString &nativeCode() const { return m_nativeCode; }

private:
    QString m_message;
    QString m_nativeCode;
};

} // namespace tl::db
