// The kept-record file: what is written is read back whole, and anything
// but a whole file of its layout is refused (a start never stores a torn or
// foreign file as a record).
#include "live/records/keptrecord.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace tl;
using live::KeptRecord;

namespace {

KeptRecord sample()
{
    KeptRecord k;
    k.indexNo = 7;
    k.name = QStringLiteral("Zoë Müller 张");
    k.modeNo = 3;
    k.intv = 1;
    k.ids = QStringLiteral("U-1");
    k.record.JH_time = encodeDateTime(2026, 12, 17, 10, 0, 0);
    k.record.Datacnt = 3;
    k.record.speed = 1;
    k.record.mode = 3;
    k.record.spo2[0] = 97;
    k.record.pr[2] = 72;
    k.record.updateEndTime();
    return k;
}

TEST(KeptRecord, ReadsBackWhatWasWritten)
{
    for (const bool asIs : {false, true}) {
        KeptRecord k = sample();
        k.asIs = asIs;
        const auto back = live::decodeKeptRecord(live::encodeKeptRecord(k));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->indexNo, 7);
        EXPECT_EQ(back->name, k.name);
        EXPECT_EQ(back->modeNo, 3);
        EXPECT_EQ(back->ids, "U-1");
        EXPECT_EQ(back->asIs, asIs);
        EXPECT_EQ(back->record.toBytes(), k.record.toBytes());
    }
}

TEST(KeptRecord, RefusesAnythingButAWholeFile)
{
    const QByteArray good = live::encodeKeptRecord(sample());
    const struct {
        const char *name;
        std::function<QByteArray(QByteArray)> spoil;
    } cases[] = {
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"cut short by one byte", [](QByteArray b) { return b.chopped(1); }},
        {"one byte more", [](QByteArray b) { return b + '\0'; }},
        {"another magic", [](QByteArray b) { return b.replace(0, 1, "X"); }},
        {"no patient",
         [](QByteArray b) {
             qToLittleEndian(qint32(0), b.data() + 8);
             return b;
         }},
        {"a name longer than the file",
         [](QByteArray b) {
             qToLittleEndian(quint16(1000), b.data() + 22);
             return b;
         }},
        {"unknown flags", [](QByteArray b) { return b.replace(20, 1, "\x02"); }},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(live::decodeKeptRecord(c.spoil(good))) << c.name;
}

} // namespace
