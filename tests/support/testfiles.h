#pragma once
// Small file and waiting helpers of tests that set up a program folder by
// hand and watch what a started program does in it.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QThread>
#include <gtest/gtest.h>

namespace tl::testing {

// Writes the file, making its folder when missing.
inline void put(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(text), text.size());
}

// The file's bytes, or "<missing>" when it cannot be read, so a comparison
// with the expected text says what went wrong.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Polls every 20 ms until done() or the limit; whether it was done.
template <typename F> bool waitFor(F done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace tl::testing
