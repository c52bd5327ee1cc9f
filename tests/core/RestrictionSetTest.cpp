/*
 * Tests RestrictionSet, which keeps six sections, each an array with one 32-bit word per player
 * slot. The tests check the defaults, how section indexes map onto the named arrays, and the
 * 384-byte block layout and its round trip. They also cover single-bit edits, the bulk and
 * duplicate operations, which section the Changed callback reports for each edit, and the lengths
 * of the name tables. Each test builds its own set, either all zero or through Defaults.
 */
#include "core/RestrictionSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vossik {
namespace {

// Every bit of a word set, which is what ResetAllSections gives the three Allowed arrays and what
// SetSection writes.
constexpr Word kAll = 0xFFFFFFFFu;

// A set that starts from ResetAllSections rather than from the all-zero state a new RestrictionSet
// has.
RestrictionSet Defaults() {
  RestrictionSet set;
  set.ResetAllSections();
  return set;
}

TEST(RestrictionSet, StartsAllZeroAndDefaultsFillEverySlot) {
  RestrictionSet set;
  for (int s = 0; s < kSectionCount; ++s)
    for (Word w : set.SectionArray(s)) EXPECT_EQ(w, 0u);

  set.ResetAllSections();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    EXPECT_EQ(set.Array(ArrayId::AllowedUnits)[slot], kAll);
    EXPECT_EQ(set.Array(ArrayId::AllowedSpells)[slot], kAll);
    EXPECT_EQ(set.Array(ArrayId::AllowedUpgrades)[slot], kAll);
    EXPECT_EQ(set.Array(ArrayId::LearnedSpells)[slot], 0x00004020u);
    EXPECT_EQ(set.Array(ArrayId::SpellsInProcess)[slot], 0u);
    EXPECT_EQ(set.Array(ArrayId::UpgradesInProcess)[slot], 0u);
  }
}

// Section order differs from block order: section 2 (LearnedSpells) is the second array in the
// block, as the byte offsets in the next test show.
TEST(RestrictionSet, SectionIndexMapsToArraysOutOfBlockOrder) {
  RestrictionSet set;
  const ArrayId expected[] = {ArrayId::AllowedUnits,    ArrayId::AllowedSpells,   ArrayId::LearnedSpells,
                              ArrayId::AllowedUpgrades, ArrayId::SpellsInProcess, ArrayId::UpgradesInProcess};
  // The addresses are compared, so both accessors must reach the same storage and a write through
  // either one changes the same words.
  for (int s = 0; s < kSectionCount; ++s) EXPECT_EQ(&set.SectionArray(s), &set.Array(expected[s])) << s;
  // Only 0 to 5 are section indexes; both boundaries are checked.
  EXPECT_TRUE(IsSectionIndex(5));
  EXPECT_FALSE(IsSectionIndex(6));
  EXPECT_FALSE(IsSectionIndex(-1));
}

TEST(RestrictionSet, BlockIsLittleEndianInAlowOrder) {
  RestrictionSet set;
  // On a zero word, SetBit with true leaves the word equal to the mask, so 0x04030201 lands as
  // bytes 01 02 03 04, lowest byte first.
  set.SetBit(0, 0, 0x04030201u, true);   // allowed units
  set.SetBit(2, 1, 0xA0B0C0D0u, true);   // spells learned
  set.SetBit(5, 15, 0x11223344u, true);  // upgrades in process
  const Block block = set.ToBlock();
  EXPECT_EQ(block[0], 0x01);
  EXPECT_EQ(block[3], 0x04);
  // LearnedSpells starts at byte 64 (16 slots of 4 bytes), so slot 1 fills bytes 68 to 71: 0xD0
  // first and 0xA0 last.
  EXPECT_EQ(block[64 + 4], 0xD0);
  EXPECT_EQ(block[64 + 7], 0xA0);
  // Section 5, slot 15 sits at 320 + 15 * 4 = 380, so its high byte 0x11 is the last byte of the
  // block.
  EXPECT_EQ(block[320 + 60], 0x44);
  EXPECT_EQ(block[383], 0x11);

  RestrictionSet back;
  back.FromBlock(block);
  EXPECT_TRUE(back == set);
  // An arbitrary pattern must come back byte for byte, so FromBlock drops no bit, named or not.
  Block pattern;
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
  back.FromBlock(pattern);
  EXPECT_EQ(back.ToBlock(), pattern);
}

TEST(RestrictionSet, SetBitTouchesOnlyOneBitOfOneWord) {
  RestrictionSet set = Defaults();
  const Block before = set.ToBlock();
  set.SetBit(0, 2, 1u << 13, false);  // the "?" unit of player 3
  EXPECT_EQ(set.Array(ArrayId::AllowedUnits)[2], kAll & ~(1u << 13));
  Block after = set.ToBlock();
  int changedBytes = 0;
  // Bit 13 lies in byte 1 of the word, so exactly one block byte may change.
  for (std::size_t i = 0; i < after.size(); ++i) changedBytes += after[i] != before[i];
  EXPECT_EQ(changedBytes, 1);
  // Setting the bit again restores the defaults exactly.
  set.SetBit(0, 2, 1u << 13, true);
  EXPECT_EQ(set.ToBlock(), before);
}

TEST(RestrictionSet, BulkOperationsWriteAllSixteenSlotsAndUnnamedBits) {
  RestrictionSet set = Defaults();
  set.SetSection(1);
  for (Word w : set.Array(ArrayId::AllowedSpells)) EXPECT_EQ(w, kAll);
  set.SetSection(4);  // spells in process: bits 21-31 have no box but are set too
  for (Word w : set.Array(ArrayId::SpellsInProcess)) EXPECT_EQ(w, kAll);
  set.ClearSection(0);
  for (Word w : set.Array(ArrayId::AllowedUnits)) EXPECT_EQ(w, 0u);
  EXPECT_EQ(set.Array(ArrayId::AllowedSpells)[0], kAll) << "other sections untouched";

  set.ClearAllSections();
  for (int s = 0; s < kSectionCount; ++s)
    for (Word w : set.SectionArray(s)) EXPECT_EQ(w, 0u);
  set.SetAllSections();
  for (int s = 0; s < kSectionCount; ++s)
    for (Word w : set.SectionArray(s)) EXPECT_EQ(w, kAll);

  set.ClearAllSections();
  // ResetSection touches only its own section: LearnedSpells gets its default, while AllowedUnits
  // stays cleared.
  set.ResetSection(2);
  for (Word w : set.Array(ArrayId::LearnedSpells)) EXPECT_EQ(w, 0x00004020u);
  EXPECT_EQ(set.Array(ArrayId::AllowedUnits)[9], 0u);
}

TEST(RestrictionSet, DuplicateCopiesThePlayersOwnWordOfEachArray) {
  RestrictionSet set;
  // Each word holds section + 1 in its top byte and the slot in its low byte, e.g. section 0, slot
  // 2 gives 0x01000002, so a copied word shows where it came from.
  for (int s = 0; s < kSectionCount; ++s)
    for (int slot = 0; slot < kSlotCount; ++slot)
      set.SetBit(s, slot, static_cast<Word>(0x01000000u * static_cast<Word>(s + 1) + static_cast<Word>(slot)), true);

  RestrictionSet one = set;
  // Slot 2's word is copied into every slot of section 0 only, and section 1 stays as it was.
  one.DuplicateSection(0, 2);
  for (Word w : one.Array(ArrayId::AllowedUnits)) EXPECT_EQ(w, 0x01000002u);
  EXPECT_EQ(one.SectionArray(1), set.SectionArray(1));

  // Each section is filled from its own slot-5 word, e.g. section 3 gets 0x04000005.
  set.DuplicateAllSections(5);
  for (int s = 0; s < kSectionCount; ++s)
    for (Word w : set.SectionArray(s)) EXPECT_EQ(w, 0x01000000u * static_cast<Word>(s + 1) + 5) << s;
}

TEST(RestrictionSet, EveryChangeTellsTheSectionItChangedAndResetAllEachInOrder) {
  RestrictionSet set;
  std::string calls;
  // Records each section index that Changed reports.
  set.Changed = [&](int s) { calls += std::to_string(s) + " "; };
  set.ResetAllSections();
  // ResetAllSections reports each section separately, in order 0 to 5.
  EXPECT_EQ(calls, "0 1 2 3 4 5 ");
  calls.clear();
  set.ResetSection(3);
  set.SetSection(0);
  set.ClearSection(4);
  set.DuplicateSection(2, 1);
  set.SetBit(1, 0, 1, false);
  // Each single-section operation reports its own index once, in call order.
  EXPECT_EQ(calls, "3 0 4 2 1 ");
  calls.clear();
  set.ClearAllSections();
  set.SetAllSections();
  set.DuplicateAllSections(1);
  set.FromBlock(Block{});
  // Whole-set operations and FromBlock each report -1 once instead of six indexes.
  EXPECT_EQ(calls, "-1 -1 -1 -1 ");
}

TEST(NameTables, KeepTheirExactTexts) {
  EXPECT_EQ(UnitNames.size(), 31u);
  EXPECT_EQ(SpellNames.size(), 21u);
  EXPECT_EQ(UpgradeNames.size(), 20u);
  EXPECT_STREQ(SpellNames[5], "H - Fireball ");
  EXPECT_STREQ(UnitNames[13], "?");
  EXPECT_STREQ(UnitNames[27], "Upgrade Townhall to Keep");
  EXPECT_STREQ(UnitNames[30], "Shipyard");
  EXPECT_STREQ(SpellNames[20], "Upgrade Knights to Paladins");
  EXPECT_STREQ(UpgradeNames[10], "unused");
  EXPECT_STREQ(UpgradeNames[19], "Ranger Marksmanship");
  // The last named bit is the table size minus one for the matching kind: units 30, spells 20,
  // upgrades 19.
  const int lastBits[] = {30, 20, 20, 19, 20, 19};
  for (int s = 0; s < kSectionCount; ++s) EXPECT_EQ(Sections[s].lastNamedBit, lastBits[s]);
}

}  // namespace
}  // namespace vossik
