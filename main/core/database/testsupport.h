#pragma once

// A temporary program folder with globals and a data module for the tests.

#include "core/database/tdm.h"
#include "core/settings/globals.h"
#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tl::core::testing {

struct DmFixture {
    QTemporaryDir dir;
    AppGlobals g;
    platform::FakeMessages messages;
    platform::FakeScreen screen;
    std::unique_ptr<TDM> dm;

    explicit DmFixture(QSize screenSize = QSize(1920, 1080)) : screen(screenSize)
    {
        g.paths = AppPaths::forAppDir(dir.path());
        g.MainTitle = QStringLiteral("Title");
        g.texts.creDatabase = QStringLiteral("creDatabase");
        g.texts.displayRes = QStringLiteral("displayRes");
        dm = std::make_unique<TDM>(g, messages, screen);
        // The free space of the machine running the tests says nothing.
        dm->freeBytes = [](const QString &) { return qint64(-1); };
    }

    QString dbPath() const { return g.paths.dataDir + QStringLiteral("/spo2Info.abs"); }

    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file without its header's change counters (bytes 24-27 and
    // 92-95): a session moves them when it takes the file to the
    // write-ahead log and back, with every page left as it was.
    static QByteArray pages(const QString &path)
    {
        QByteArray b = bytes(path);
        for (const int at : {24, 92}) {
            if (b.size() >= at + 4)
                b.replace(at, 4, QByteArray(4, '\0'));
        }
        return b;
    }
};

// A patient of the register, as the register keeps one: the live records
// of a test are stored only under a patient row of the same number, name and
// CaseID.
inline void addRegisterPatient(db::Database &db, int indexNo, const QString &caseId, const QString &name)
{
    db.exec(QStringLiteral("insert into Patient_Table (Indexno, CaseID, Name, SexIdx) values (:i, :c, :n, 0)"),
            {{QStringLiteral("i"), indexNo}, {QStringLiteral("c"), caseId}, {QStringLiteral("n"), name}});
}

// The base of the tests that work on a freshly created database.
class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(f.dm->DataModuleCreate(), TDM::Result::Ready) << f.dm->lastError().toStdString();
    }
    db::Database &db() { return f.dm->absDB_main; }

    DmFixture f;
};

} // namespace tl::core::testing
