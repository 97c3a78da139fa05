/*
 * Checks the alarm dialog's plan against one shared in-memory language file: first how the caption
 * depends on the monitor, bed and serial number, then the table texts and the button words.
 */
#include "core/texts/monitordialogtexts.h"

#include <gtest/gtest.h>

using namespace tl::core;

namespace {

QString monitorPlanned(const TextPlan &plan, const QString &object, TextOp::Kind kind = TextOp::Kind::Caption)
{
    QString text = QStringLiteral("<none>");
    for (const TextOp &op : plan)
        if (op.kind == kind && op.object == object)
            text = op.text;
    return text;
}

// Lacks chkProbeOff on purpose, so that a missing key can be tested. Both tests only read it.
const LanguageFile kMonitorFile = LanguageFile::fromText(QStringLiteral(
    "[Form_AlertSet]\nTitle=Alarms\nlblPrLow=Low\nlblPrHigh=High\ngboxPr=Pulse\nGBoxAlert=Device alarms\n[Form_Hid]\n"
    "Title=Set-up\n"));

} // namespace

// Opened from bed 3 of the monitor whose device gave its serial number, the
// caption names both; with the monitor hidden it is the title alone.
TEST(AlertSetTexts, CaptionNamesTheBedAndItsDeviceOnlyFromTheMonitor)
{
    // The third case passes a serial number although the monitor is hidden, proving that
    // visibility alone decides.
    const struct {
        bool monitor;
        const char *serial;
        const char *caption;
    } cases[] = {{true, "SN0042", "Alarms -> 3- UID : SN0042"}, {true, "", "Alarms -> 3"}, {false, "SN0042", "Alarms"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        // The button words are not given, so the context's defaults apply.
        const TextPlan plan = alertSetTextPlan(kMonitorFile, {c.monitor, 3, c.serial});
        EXPECT_EQ(monitorPlanned(plan, "Form_AlertSet"), c.caption);
    }
}

TEST(AlertSetTexts, SharedKeysAndButtonWords)
{
    // The empty braces leave the serial number blank, and the words differ from their defaults in
    // spelling or case.
    const TextPlan plan = alertSetTextPlan(kMonitorFile, {true, 1, {}, "OK", "Abort"});
    EXPECT_EQ(monitorPlanned(plan, "GBoxAlert"), "Device alarms");
    EXPECT_EQ(monitorPlanned(plan, "lblSpo2Low"), "Low");
    EXPECT_EQ(monitorPlanned(plan, "lblPrLow"), "Low");
    EXPECT_EQ(monitorPlanned(plan, "lblPrHigh"), "High");
    EXPECT_EQ(monitorPlanned(plan, "gboxPr"), "Pulse");
    EXPECT_EQ(monitorPlanned(plan, "chkProbeOff"), "") << "a missing key empties its target";
    EXPECT_EQ(monitorPlanned(plan, "sBtn_Ok"), "OK");
    EXPECT_EQ(monitorPlanned(plan, "sBtn_Cancel", TextOp::Kind::Hint), "Abort");
}
