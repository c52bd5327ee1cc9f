#include "core/Summary.h"

namespace vossik {

const std::array<SummaryRows, kSectionCount> SummaryRowTable = {{
    {2, 31}, {36, 21}, {60, 21}, {108, 20}, {84, 21}, {131, 20},
}};

namespace {

// The summary's own labels for spells and upgrades, shorter than the check-box
// captions in places; the units go by the check boxes' names.
const char* const kSpellLabels[] = {
    "H - Holy Vision",    "H - Healing",        "unused",
    "H - Exorcism",       "H - Flame Shield",   "H - Fireball",
    "H - Slow",           "H - Invisibility",   "H - Polymorph",
    "H - Blizzard",       "O - Eye of Kilrogg", "O - Bloodlust",
    "unused",             "O - Raise Dead",     "O - Death Coil",
    "O - Whirlwind",      "O - Haste",          "O - Unholy Armor",
    "O - Runes",          "O - Death and Decay", "Up. Knights to Paladins",
};

const char* const kUpgradeLabels[] = {
    "Arrow 1",        "Arrow 2",        "Sword 1",      "Sword 2",
    "Shield 1",       "Shield 2",       "Ship Cannons 1", "Ship Cannons 2",
    "Ship Armor 1",   "Ship Armor 2",   "unused",       "unused",
    "Ballista 1",     "Ballista 2",     "unused",       "unused",
    "Elven Ranger",   "Longbow",        "Scouting",     "Ranger Marksmanship",
};

constexpr int kLabelWidth = 24;
const char* const kHeaderRow = "                          1 2 3 4 5 6 7 8";

template <typename Labels>
void AppendBlock(std::vector<std::string>& rows, const char* title, const Labels& labels) {
  rows.emplace_back(title);
  rows.emplace_back(kHeaderRow);
  for (const char* label : labels) {
    std::string row(label);
    row.resize(kLabelWidth, ' ');
    rows.push_back(row + ":");
  }
}

}  // namespace

std::vector<std::string> SummaryTemplate() {
  std::vector<std::string> rows;
  rows.reserve(kSummaryRowCount);
  AppendBlock(rows, "Allowed Units/Buildings:", UnitNames);
  rows.emplace_back();
  AppendBlock(rows, "Allowed Spells:", kSpellLabels);
  rows.emplace_back();
  AppendBlock(rows, "Learned Spells:", kSpellLabels);
  rows.emplace_back();
  AppendBlock(rows, "Spells in Process:", kSpellLabels);
  rows.emplace_back();
  AppendBlock(rows, "Allowed Upgrades:", kUpgradeLabels);
  rows.emplace_back();
  AppendBlock(rows, "Upgrades in Process:", kUpgradeLabels);
  return rows;
}

std::string SummaryMarks(const RestrictionSet& set, int section, int bit) {
  const SlotArray& words = set.SectionArray(section);
  std::string marks;
  for (int p = 0; p < kShownPlayers; ++p) {
    marks += ((words[static_cast<std::size_t>(p)] >> bit) & 1u) ? " x" : "  ";
  }
  return marks;
}

std::string SummaryRowWithMarks(const std::string& row, const std::string& marks) {
  const std::size_t colon = row.find(':');
  return row.substr(0, colon == std::string::npos ? row.size() : colon + 1) + marks;
}

std::vector<std::string> SummaryText(const RestrictionSet& set) {
  std::vector<std::string> rows = SummaryTemplate();
  for (int s = 0; s < kSectionCount; ++s) {
    const SummaryRows section = SummaryRowTable[static_cast<std::size_t>(s)];
    for (int k = 0; k < section.count; ++k) {
      std::string& row = rows[static_cast<std::size_t>(section.firstRow + k)];
      row = SummaryRowWithMarks(row, SummaryMarks(set, s, k));
    }
  }
  return rows;
}

}  // namespace vossik
