/*
 * Checks the dialog's logic without a window: which boxes and ranges a bed's model gives, and what
 * Ok makes of the entries. Beds come from bedWith, forms from alertSetForm, and the form's ranges
 * feed checkAlertSet as they do in the real dialog. A fake message sink records warnings, so a
 * test can tell a silent correction from a warned refusal.
 */
#include "live/alertset/alertset.h"

#include <tl/platform/fakemessages.h>

#include <gtest/gtest.h>

namespace tl::live {
namespace {

AlertSetBed bedWith(int bedNo, const QString &product, const QString &version, const QString &serial = {})
{
    AlertSetBed bed;
    bed.bedNo = bedNo;
    bed.identity.productId = product;
    bed.identity.softwareVersion = version;
    bed.identity.serialNumber = serial;
    // The held settings are the same for every bed, so any difference between two forms comes from
    // product and version alone.
    bed.settings = {true, 90, 50, 120, false, true};
    return bed;
}

struct VisibilityCase {
    const char *product;
    const char *version;
    bool soundAlarm;
    bool pulseSound;
    bool probeOff;
};

// The probe-off box needs a TZ-93E with major > 3 and minor > 6 together;
// the RM-44 has neither sound box, the KV-71 no pulse sound.
TEST(AlertSetForm, BoxesShownByModelAndVersion)
{
    // Major and minor are compared as separate whole numbers. "5.2" fails on its minor although it
    // is the later version, "4.12.3" passes because 12 is above 6, and "47" has no minor part to
    // pass with.
    const VisibilityCase cases[] = {
        {"TZ-93E", "4.7", true, true, true},    {"TZ-93E", "4.0", true, true, false},
        {"TZ-93E", "3.9", true, true, false},   {"TZ-93E", "5.2", true, true, false},
        {"TZ-93E", "4.12.3", true, true, true}, {"TZ-93E", "47", true, true, false},
        {"TZ-93E", "x.9", true, true, false},   {"TZ-87E", "4.7", true, true, false},
        {"RM-44", "4.7", false, false, false},  {"KV-71", "4.7", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.version);
        const AlertSetForm form = alertSetForm(bedWith(1, c.product, c.version));
        EXPECT_EQ(form.options.soundAlarm, c.soundAlarm);
        EXPECT_EQ(form.options.pulseSound, c.pulseSound);
        EXPECT_EQ(form.options.probeOffAlarm, c.probeOff);
    }
}

// Two beds of different models: each dialog shows and checks its own bed's
// ranges, whichever bed was identified last.
TEST(AlertSetForm, EachBedShowsAndChecksItsOwnModelsRanges)
{
    const AlertSetForm bed1 = alertSetForm(bedWith(1, "TZ-93E", "4.7"));
    const AlertSetForm bed2 = alertSetForm(bedWith(2, "RM-44", "1.0"));
    EXPECT_EQ(bed1.rangeCaptions, (std::array<QString, 3>{"( 85 ~ 99 ) %", "( 25 ~ 99 ) bpm", "( 100 ~ 250 ) bpm"}));
    EXPECT_EQ(bed2.rangeCaptions, (std::array<QString, 3>{"( 50 ~ 99 ) %", "( 30 ~ 99 ) bpm", "( 100 ~ 240 ) bpm"}));
    platform::FakeMessages messages;
    // One entry for both beds: SpO2 50 is below the 85 of bed 1 but exactly the minimum of bed 2,
    // whose pulse-rate ranges also hold 50 and 120.
    const AlertSetEntry entry{true, false, false, "50", "50", "120"};
    const AlertSetResult r1 = checkAlertSet(entry, bed1.ranges, messages, "whole", "Alarms");
    EXPECT_EQ(r1.kind, AlertSetResult::Kind::Corrected);
    EXPECT_EQ(r1.corrected, 85);
    EXPECT_EQ(checkAlertSet(entry, bed2.ranges, messages, "whole", "Alarms").kind, AlertSetResult::Kind::Send);
    // Empty product id and version must give the same ranges as a default-constructed AlarmRanges.
    EXPECT_EQ(alertSetForm(bedWith(3, "", "")).ranges, AlarmRanges{}) << "an unidentified bed has the general ranges";
}

struct CheckCase {
    const char *spo2;
    const char *prLow;
    const char *prHigh;
    AlertSetResult::Kind kind;
    int field;
    int value; // Corrected: the bound; NotANumber: the caret
    const char *warning;
};

// TZ-93E ranges: SpO2 low 85..99, PR low 25..99, PR high 100..250.
TEST(CheckAlertSet, FirstFailingFieldIsCorrectedOrWarnedAndNothingIsSent)
{
    using K = AlertSetResult::Kind;
    // Several rows hold two bad fields to pin the order. In "90", "24", "999" only PR low is
    // reported, and in "80", "x" the SpO2 correction ends the check before "x" could raise a
    // warning. "5 0" fails at position 2 because trimming leaves inner blanks alone.
    const CheckCase cases[] = {
        {"80", "50", "120", K::Corrected, 0, 85, ""},
        {"", "50", "120", K::Corrected, 0, 85, ""},
        {"100", "50", "120", K::Corrected, 0, 99, ""},
        {"90", "24", "999", K::Corrected, 1, 25, ""},
        {"90", "50", "99", K::Corrected, 2, 100, ""},
        {"90", "50", "251", K::Corrected, 2, 250, ""},
        {"90", "50", "99999999999", K::Corrected, 2, 250, ""},
        {"9a", "50", "120", K::NotANumber, 0, 2, "Error at position 2"},
        {"90", "5 0", "x", K::NotANumber, 1, 2, "Error at position 2"},
        {"90", "50", "12.5", K::NotANumber, 2, 3, "Not a whole number"},
        {"80", "x", "120", K::Corrected, 0, 85, ""},
    };
    const AlarmRanges ranges = AlarmRanges::forModel("TZ-93E");
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.spo2) + "/" + c.prLow + "/" + c.prHigh);
        // A new sink for each case, so the count below belongs to one check.
        platform::FakeMessages messages;
        const AlertSetResult r = checkAlertSet({true, true, false, c.spo2, c.prLow, c.prHigh}, ranges, messages,
                                               "Not a whole number", "Alarms");
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.field, c.field);
        // The kind decides which result member holds the expected number; the other one stays 0.
        EXPECT_EQ(c.kind == K::Corrected ? r.corrected : r.caret, c.value);
        if (*c.warning) {
            // Exactly one: "12.5" must get the whole-number text alone, not a numeric error as
            // well.
            ASSERT_EQ(messages.count(), 1);
            EXPECT_EQ(messages.last().text, c.warning);
        } else {
            EXPECT_EQ(messages.count(), 0);
        }
    }
}

TEST(CheckAlertSet, InRangeValuesAndTheBoxesMakeTheBlock)
{
    platform::FakeMessages messages;
    // The limits sit on the edges of their ranges, 85 and 25 at the minimum and 250 at the
    // maximum, so both bounds must count as inside. The blanks around 85 must be trimmed, not
    // refused.
    const AlertSetResult r = checkAlertSet({true, false, true, " 85 ", "25", "250"}, AlarmRanges::forModel("TZ-93E"),
                                           messages, "whole", "Alarms");
    // Stops here on any other kind, since a check that ended early leaves later limits of the
    // block unset.
    ASSERT_EQ(r.kind, AlertSetResult::Kind::Send);
    EXPECT_TRUE(r.block.soundAlarm);
    EXPECT_FALSE(r.block.pulseSound);
    EXPECT_TRUE(r.block.probeOffAlarm);
    EXPECT_EQ(r.block.spo2Low, 85);
    EXPECT_EQ(r.block.prLow, 25);
    EXPECT_EQ(r.block.prHigh, 250);
}

} // namespace
} // namespace tl::live
