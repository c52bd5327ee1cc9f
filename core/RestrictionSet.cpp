/*
 * Names every bit of each section for the check boxes and describes the six sections in tab order,
 * then carries out the operations on the set's six arrays of 16 words. Each operation reaches its
 * array through `Words`, which maps a tab index through `Sections` to the block-order slot in
 * `arrays_`. It writes the words with `Fill` or a direct mask and then calls `Tell` with the
 * section, or -1 for all of them, so `Changed` hears of every edit. `ToBlock` and `FromBlock` turn
 * the same arrays into the 384-byte block, 6 × 16 words × 4 bytes, and back.
 */
#include "core/RestrictionSet.h"

namespace vossik {

// Indexed by bit number. The 31 entries cover bits 0 to 30, which is why the units section's
// `lastNamedBit` is 30.
const std::array<const char*, 31> UnitNames = {
    "Footman",        "Peasant",          "Ballista",       "Knight",
    "Archer",         "Mage",             "Oil Tanker",     "Destroyer",
    "Transport",      "Battleship",       "Submarine",      "Flying Machine",
    "Gryphon Rider",  "?",                "Demolition Squad", "Gryphon Aviary",
    "Farm",           "Barracks",         "Lumber Mill",    "Stables",
    "Mage Tower",     "Foundry",          "Refinery",       "Gnomish Inventor",
    "Church",         "Tower",            "Townhall",       "Upgrade Townhall to Keep",
    "Upgrade Keep to Castle", "Blacksmith", "Shipyard",
};

// "H - Fireball " keeps its trailing blank: it is the caption users have always seen.
const std::array<const char*, 21> SpellNames = {
    "H - Holy Vision",    "H - Healing",       "unused",
    "H - Exorcism",       "H - Flame Shield",  "H - Fireball ",
    "H - Slow",           "H - Invisibility",  "H - Polymorph",
    "H - Blizzard",       "O - Eye of Kilrogg", "O - Bloodlust",
    "unused",             "O - Raise Dead",    "O - Death Coil",
    "O - Whirlwind",      "O - Haste",         "O - Unholy Armor",
    "O - Runes",          "O - Death and Decay", "Upgrade Knights to Paladins",
};

// Indexed by bit. The table has 20 entries, so bits 0 to 19 are named and the upgrade sections'
// `lastNamedBit` is 19.
const std::array<const char*, 20> UpgradeNames = {
    "1st Arrow upgrade",        "2nd Arrow upgrade",
    "1st Sword upgrade",        "2nd Sword upgrade",
    "1st Shield upgrade",       "2nd Shield upgrade",
    "1st Ship Cannons upgrade", "2nd Ship Cannons upgrade",
    "1st Ship Armor upgrade",   "2nd Ship Armor upgrade",
    "unused",                   "unused",
    "1st Ballista upgrade",     "2nd Ballista upgrade",
    "unused",                   "unused",
    "Elven Ranger training",    "Longbow",
    "Scouting",                 "Ranger Marksmanship",
};

// Names only the first eight of the 16 slots. Slots 8 to 15 are kept in the block but never named.
const std::array<const char*, kShownPlayers> PlayerNames = {"1 (Red)",    "2 (Blue)",  "3 (Green)", "4 (Violet)",
                                                           "5 (Orange)", "6 (Black)", "7 (White)", "8 (Yellow)"};

// Listed in tab order, and `array` maps each tab to its block position. Tab 1 is `AllowedSpells`
// (array 2) and tab 2 is `LearnedSpells` (array 1). In the learned-spells default 0x00004020 the
// set bits are 5 and 14, so a reset marks those two spells for all 16 slots.
const std::array<SectionInfo, kSectionCount> Sections = {{
    {"Allowed Units/Buildings", ArrayId::AllowedUnits, UnitNames.data(), 30, 0xFFFFFFFFu, false},
    {"Allowed Spells", ArrayId::AllowedSpells, SpellNames.data(), 20, 0xFFFFFFFFu, false},
    {"Spells learned", ArrayId::LearnedSpells, SpellNames.data(), 20, 0x00004020u, false},
    {"Allowed Upgrades", ArrayId::AllowedUpgrades, UpgradeNames.data(), 19, 0xFFFFFFFFu, false},
    {"Spells in process", ArrayId::SpellsInProcess, SpellNames.data(), 20, 0x00000000u, true},
    {"Upgrades in process", ArrayId::UpgradesInProcess, UpgradeNames.data(), 19, 0x00000000u, true},
}};

// Range checks for callers. The accessors below use `.at` and so throw `std::out_of_range` on a
// bad index.
bool IsSectionIndex(int section) { return section >= 0 && section < kSectionCount; }
bool IsPlayerIndex(int player) { return player >= 0 && player < kShownPlayers; }

// A section outside 0 to 5 throws from `Sections.at`. The value found there is then an `ArrayId`
// used directly as the index into `arrays_`.
SlotArray& RestrictionSet::Words(int section) {
  return arrays_[static_cast<std::size_t>(Sections.at(static_cast<std::size_t>(section)).array)];
}

const SlotArray& RestrictionSet::SectionArray(int section) const {
  return Array(Sections.at(static_cast<std::size_t>(section)).array);
}

// `player` may be any of the 16 slots, not only the eight that are shown. `mask` may hold several
// bits: with mask 0x20 and `on` false, only bit 5 is cleared.
void RestrictionSet::SetBit(int section, int player, Word mask, bool on) {
  Word& word = Words(section).at(static_cast<std::size_t>(player));
  word = on ? (word | mask) : (word & ~mask);
  Tell(section);
}

// Sets all 16 slots and does not tell `Changed`. Callers tell once, so the all-section variants
// report a single -1 instead of six changes.
void RestrictionSet::Fill(int section, Word word) { Words(section).fill(word); }

void RestrictionSet::ResetSection(int section) {
  Fill(section, Sections.at(static_cast<std::size_t>(section)).defaultWord);
  Tell(section);
}

void RestrictionSet::ResetAllSections() {
  for (int s = 0; s < kSectionCount; ++s) ResetSection(s);
}

void RestrictionSet::ClearSection(int section) {
  Fill(section, 0);
  Tell(section);
}

void RestrictionSet::ClearAllSections() {
  for (int s = 0; s < kSectionCount; ++s) Fill(s, 0);
  Tell(-1);
}

void RestrictionSet::SetSection(int section) {
  Fill(section, 0xFFFFFFFFu);
  Tell(section);
}

void RestrictionSet::SetAllSections() {
  for (int s = 0; s < kSectionCount; ++s) Fill(s, 0xFFFFFFFFu);
  Tell(-1);
}

// The chosen player's word is copied into all 16 slots, the unshown ones included.
void RestrictionSet::DuplicateSection(int section, int player) {
  // Copy first: filling the array would otherwise overwrite the source word.
  const Word word = SectionArray(section).at(static_cast<std::size_t>(player));
  Fill(section, word);
  Tell(section);
}

void RestrictionSet::DuplicateAllSections(int player) {
  // `Fill` takes its word by value, so each section's source word is read before that same array
  // is overwritten.
  for (int s = 0; s < kSectionCount; ++s) Fill(s, SectionArray(s).at(static_cast<std::size_t>(player)));
  Tell(-1);
}

// Walks the arrays in block order and writes each word low byte first. A word 0x00004020 in
// `arrays_[1][0]` becomes bytes 64 to 67 as 20 40 00 00.
Block RestrictionSet::ToBlock() const {
  Block block{};
  std::size_t at = 0;
  for (const SlotArray& array : arrays_) {
    for (Word word : array) {
      for (int byte = 0; byte < 4; ++byte) block[at++] = static_cast<std::uint8_t>(word >> (8 * byte));
    }
  }
  return block;
}

// The inverse of `ToBlock`. Every word is rebuilt from zero, and one `Tell(-1)` follows once all
// 96 words have been replaced.
void RestrictionSet::FromBlock(const Block& block) {
  std::size_t at = 0;
  for (SlotArray& array : arrays_) {
    for (Word& word : array) {
      word = 0;
      for (int byte = 0; byte < 4; ++byte) word |= static_cast<Word>(block[at++]) << (8 * byte);
    }
  }
  Tell(-1);
}

}  // namespace vossik
