/*
 * Tests the text summary. SummaryTemplate yields 151 fixed rows in six titled blocks, each with a
 * player header and one 25-character label row per named bit. SummaryRowTable locates each
 * section's label rows. SummaryMarks renders one bit across the eight player columns, and
 * SummaryRowWithMarks puts those marks after a label to make a 41-character row.
 */
#include "core/Summary.h"

#include <gtest/gtest.h>

namespace vossik {
namespace {

// 25 label columns plus two per player give 41 characters, with player k's digit at index 24 + 2k.
const std::string kHeader = "                          1 2 3 4 5 6 7 8";

TEST(SummaryTemplate, HasSixBlocksOf151Rows) {
  const auto rows = SummaryTemplate();
  ASSERT_EQ(rows.size(), 151u);
  EXPECT_EQ(rows[0], "Allowed Units/Buildings:");
  EXPECT_EQ(rows[34], "Allowed Spells:");
  EXPECT_EQ(rows[58], "Learned Spells:");
  EXPECT_EQ(rows[82], "Spells in Process:");
  EXPECT_EQ(rows[106], "Allowed Upgrades:");
  EXPECT_EQ(rows[129], "Upgrades in Process:");
  // A header follows each title, and an empty row separates each block from the next.
  for (int header : {1, 35, 59, 83, 107, 130}) EXPECT_EQ(rows[header], kHeader);
  for (int empty : {33, 57, 81, 105, 128}) EXPECT_EQ(rows[empty], "");
  EXPECT_EQ(kHeader.size(), 41u);
  EXPECT_EQ(kHeader[24 + 2], '1');  // digit of player k at position 25 + 2k
  EXPECT_EQ(kHeader[24 + 16], '8');

  for (const SummaryRows& table : SummaryRowTable) {
    for (int k = 0; k < table.count; ++k) {
      const std::string& row = rows[table.firstRow + k];
      // Each label is 24 characters followed by a colon, so long names appear shortened, e.g. "Up.
      // Knights to Paladins".
      EXPECT_EQ(row.size(), 25u) << row;
      EXPECT_EQ(row.find(':'), 24u) << row;
    }
  }
  EXPECT_EQ(rows[2], "Footman                 :");
  EXPECT_EQ(rows[29], "Upgrade Townhall to Keep:");
  EXPECT_EQ(rows[36 + 5], "H - Fireball            :");
  EXPECT_EQ(rows[60 + 20], "Up. Knights to Paladins :");
  EXPECT_EQ(rows[108], "Arrow 1                 :");
  EXPECT_EQ(rows[150], "Ranger Marksmanship     :");
}

// Each section's marks go under its own title, a row for each of its named bits.
TEST(SummaryRowTable, PointsAtEachSectionsBlock) {
  const std::string titles[kSectionCount] = {"Allowed Units/Buildings:", "Allowed Spells:",   "Learned Spells:",
                                             "Allowed Upgrades:",        "Spells in Process:", "Upgrades in Process:"};
  const auto rows = SummaryTemplate();
  for (int s = 0; s < kSectionCount; ++s) {
    // Each title sits two rows above its first label, with the header between them.
    EXPECT_EQ(rows[SummaryRowTable[s].firstRow - 2], titles[s]);
    EXPECT_EQ(SummaryRowTable[s].count, Sections[s].lastNamedBit + 1);
  }
}

TEST(SummaryMarks, ShowEachPlayersBitInItsColumn) {
  RestrictionSet set;
  set.ResetAllSections();
  // A space then "x" per set bit, or two spaces, for slots 0 to 7; SpellsInProcess is zero after
  // reset.
  EXPECT_EQ(SummaryMarks(set, 0, 0), " x x x x x x x x");
  EXPECT_EQ(SummaryMarks(set, 4, 3), "                ");
  set.SetBit(0, 1, 1, false);
  EXPECT_EQ(SummaryMarks(set, 0, 0), " x   x x x x x x");
  // Slots 8 to 15 are never shown.
  set.SetBit(0, 8, 0xFFFFFFFFu, false);
  EXPECT_EQ(SummaryMarks(set, 0, 0), " x   x x x x x x");

  const std::string row = SummaryRowWithMarks("Upgrade Townhall to Keep:", SummaryMarks(set, 0, 27));
  EXPECT_EQ(row, "Upgrade Townhall to Keep: x x x x x x x x");
  EXPECT_EQ(row.size(), 41u);
  // Marks given to a row that already has marks replace them, and the row stays 41 characters.
  const std::string again = SummaryRowWithMarks(row, SummaryMarks(set, 0, 0));
  EXPECT_EQ(again, "Upgrade Townhall to Keep: x   x x x x x x");
  EXPECT_EQ(again.size(), 41u);
}

}  // namespace
}  // namespace vossik
