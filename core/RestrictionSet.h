#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace vossik {

constexpr int kSlotCount = 16;      // player slots held in the block
constexpr int kShownPlayers = 8;    // slots the user interface shows
constexpr int kSectionCount = 6;
constexpr std::size_t kBlockSize = 384;

using Word = std::uint32_t;
using SlotArray = std::array<Word, kSlotCount>;
using Block = std::array<std::uint8_t, kBlockSize>;

// Place of each array in the 384-byte block, which is also a map's "ALOW" data.
enum class ArrayId : int {
  AllowedUnits = 0,
  LearnedSpells = 1,
  AllowedSpells = 2,
  SpellsInProcess = 3,
  AllowedUpgrades = 4,
  UpgradesInProcess = 5,
};

// What the user interface needs to know about one section (one tab).
struct SectionInfo {
  const char* caption;
  ArrayId array;
  const char* const* names;  // name table, indexed by bit
  int lastNamedBit;
  Word defaultWord;
  bool savedGameOnly;  // only a saved game makes use of it: "Only useful for saved games!"
};

extern const std::array<const char*, 31> UnitNames;
extern const std::array<const char*, 21> SpellNames;
extern const std::array<const char*, 20> UpgradeNames;

// The shown players' names, "1 (Red)" to "8 (Yellow)".
extern const std::array<const char*, kShownPlayers> PlayerNames;

// Indexed by section index 0 to 5 (the tab order, which is not the block order).
extern const std::array<SectionInfo, kSectionCount> Sections;

bool IsSectionIndex(int section);
bool IsPlayerIndex(int player);

class RestrictionSet {
 public:
  // Told after every change of the set which section it changed, or -1 for all
  // six: the summary listens here. A reset of all sections tells of each in turn.
  std::function<void(int section)> Changed;

  // The words are changed only through the operations below, which tell `Changed`.
  const SlotArray& SectionArray(int section) const;
  const SlotArray& Array(ArrayId id) const { return arrays_[static_cast<std::size_t>(id)]; }

  void SetBit(int section, int player, Word mask, bool on);

  void ResetSection(int section);
  void ResetAllSections();
  void ClearSection(int section);
  void ClearAllSections();
  void SetSection(int section);
  void SetAllSections();
  void DuplicateSection(int section, int player);
  void DuplicateAllSections(int player);

  // The set as the little-endian block stored in every kind of file.
  Block ToBlock() const;
  void FromBlock(const Block& block);

  bool operator==(const RestrictionSet& other) const { return arrays_ == other.arrays_; }

 private:
  SlotArray& Words(int section);
  void Fill(int section, Word word);
  void Tell(int section) const {
    if (Changed) Changed(section);
  }

  std::array<SlotArray, kSectionCount> arrays_{};  // block order, all zero at start
};

}  // namespace vossik
