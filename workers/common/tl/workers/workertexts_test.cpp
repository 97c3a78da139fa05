/*
 * Checks that a text table fills a struct from one language-file section. Captions' member
 * initialisers are the defaults, and kCaptions ties each key to a member. The test loads one file
 * it wrote itself and one that does not exist, so both ways of keeping a default are covered.
 */
#include "tl/workers/workertexts.h"

#include "testfiles.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl::workers;

namespace {

struct Captions {
    QString start = QStringLiteral("Start");
    QString stop = QStringLiteral("Stop");
    QString status = QStringLiteral("Port %1 open");
};

const WorkerTextTable<Captions> kCaptions("Window", {
                                                        {"start", &Captions::start},
                                                        {"stop", &Captions::stop},
                                                        {"status", &Captions::status},
                                                    });

} // namespace

// Only the table's section counts, key by key; what it lacks keeps the
// program's own text, and so does a file that is not there.
TEST(WorkerTextTable, eachKeyFoundReplacesItsDefaultAndTheRestKeepTheirs)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/German.ini");
    // The stop key stands only under [Other], so "Falsch" in the result would mean the section was
    // ignored; extra has no row in the table.
    tl::testing::put(file, "[Other]\nstop=Falsch\n\n[Window]\nstart=Beginnen\nstatus=Port %1 offen\nextra=X\n");

    const Captions read = kCaptions.load(file);
    EXPECT_EQ(read.start, QStringLiteral("Beginnen"));
    EXPECT_EQ(read.stop, QStringLiteral("Stop"));
    // The %1 must come through loading unfilled.
    EXPECT_EQ(read.status, QStringLiteral("Port %1 offen"));

    const Captions missing = kCaptions.load(dir.path() + QStringLiteral("/none.ini"));
    EXPECT_EQ(missing.start, QStringLiteral("Start"));
    EXPECT_EQ(missing.status, QStringLiteral("Port %1 open"));

    EXPECT_EQ(kCaptions.keys(), QStringList({"start", "stop", "status"}));
}
