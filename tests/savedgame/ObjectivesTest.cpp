/*
 * Tests the builtin objective table and the number parser. Covers status lines and texts by
 * objective index, how many entries are marked tested, and which entries need a rescue count. Also
 * covers which decimal or dollar-hex strings ParseNumber accepts under a given maximum.
 */
#include "savedgame/Objectives.h"

#include <gtest/gtest.h>

#include "savedgame/NumberEntry.h"

namespace vossik::savedgame {
namespace {

using Lines = std::vector<std::string>;

TEST(BuiltinObjectives, StatusLineAndTextOfEachKindOfEntry) {
  EXPECT_EQ(ObjectiveStatusLine(0), "Objective #0  Status: Tested.");
  EXPECT_EQ(ObjectiveStatusLine(30), "Objective #30  Status: Untested.");
  EXPECT_EQ(ObjectiveStatusLine(31), "Objective #0  Status: Tested.") << "past the end is entry 0, not 30";
  EXPECT_EQ(ObjectiveStatusLine(255), ObjectiveStatusLine(0));
  EXPECT_EQ(ObjectiveStatusLine(-1), ObjectiveStatusLine(0));

  EXPECT_EQ(ObjectiveLines(3), (Lines{"Hum.: -Quell the peasant uprising -Build a Castle -Destroy enemy forces"}));
  EXPECT_EQ(ObjectiveLines(4), (Lines{"", "", "Notes:", "This builtin objective is never used in the campaign."}));
  // Entries 4 and 7 hold identical text.
  EXPECT_EQ(std::string(BuiltinObjectives[4]), BuiltinObjectives[7]);
  const Lines ten = ObjectiveLines(10);
  ASSERT_EQ(ten.size(), 4u);
  EXPECT_EQ(ten[0], "Orcs: -Build a Fortress and a Shipyard at a specific location");
  EXPECT_EQ(ten[2], "Notes:");
  EXPECT_TRUE(ten[3].ends_with(". Water is the only boundary that works fine")) << ten[3];
  EXPECT_EQ(ObjectiveLines(22).back(), "The number of units to recue must be set.");
  EXPECT_EQ(ObjectiveLines(26)[0], "Hum.: -Destroy Deathwing and his lair -Khadgar, Alleria and Kurdran must survive.");

  int tested = 0;
  // An entry counts as tested when its first character is '!'.
  for (const char* entry : BuiltinObjectives) tested += entry[0] == '!';
  EXPECT_EQ(tested, 5);
  // Exactly entries 20, 22 and 25 need a rescue count.
  for (int n = 0; n < kObjectiveCount; ++n) EXPECT_EQ(NeedsRescueCount(n), n == 20 || n == 22 || n == 25);
}

TEST(NumberEntry, AcceptsDecimalOrDollarHexWithBlanksAndSign) {
  EXPECT_EQ(ParseNumber("255", 255), 255u);
  EXPECT_EQ(ParseNumber("$FF", 255), 255u);
  EXPECT_EQ(ParseNumber("$ff", 255), 255u);
  EXPECT_EQ(ParseNumber("   42", 255), 42u);
  EXPECT_EQ(ParseNumber("+7", 255), 7u);
  EXPECT_EQ(ParseNumber("-0", 255), 0u);
  EXPECT_EQ(ParseNumber("000", 65535), 0u);
  EXPECT_EQ(ParseNumber("$FFFF", 0xFFFF), 0xFFFFu);
  EXPECT_EQ(ParseNumber("65535", 65535), 65535u);
  // Leading zeros after the dollar sign do not push the value over the maximum.
  EXPECT_EQ(ParseNumber("$0000000000000000000000001", 255), 1u);
}

TEST(NumberEntry, RefusesEverythingElseAndNeverWraps) {
  for (const char* bad : {"", " ", "+", "-", "$", "-$", "$-1", "12 ", "1x", "0x10", "$G", "256", "-1", "1 2",
                          "\t5", "65536", "$10000", "18446744073709551617", "$10000000000000001",
                          "99999999999999999999999999"}) {
    // Strings that start with '$' or '6' are checked against 0xFFFF, so 65536 and $10000 fail for
    // exceeding it. 18446744073709551617 is 2^64 + 1, which a wrapping 64-bit parse would read as
    // 1.
    EXPECT_FALSE(ParseNumber(bad, bad[0] == '$' || bad[0] == '6' ? 0xFFFF : 255).has_value()) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace vossik::savedgame
