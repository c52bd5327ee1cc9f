#include "core/Summary.h"

#include <span>

namespace vossik {

namespace {

// The summary's labels for spells are the check boxes' names, but for the last,
// which would not fit a label's 24 characters.
const std::array<const char*, 21> kSpellLabels = [] {
  std::array<const char*, 21> labels = SpellNames;
  labels[20] = "Up. Knights to Paladins";
  return labels;
}();

// The upgrades go by labels of their own, shorter than the check boxes' names.
const char* const kUpgradeLabels[] = {
    "Arrow 1",        "Arrow 2",        "Sword 1",      "Sword 2",
    "Shield 1",       "Shield 2",       "Ship Cannons 1", "Ship Cannons 2",
    "Ship Armor 1",   "Ship Armor 2",   "unused",       "unused",
    "Ballista 1",     "Ballista 2",     "unused",       "unused",
    "Elven Ranger",   "Longbow",        "Scouting",     "Ranger Marksmanship",
};

// The summary's blocks from top to bottom, each with the section (the tab) whose
// marks it shows and a row for each bit.
struct SummaryBlock {
  const char* title;
  int section;
  std::span<const char* const> labels;
};
const SummaryBlock kBlocks[] = {
    {"Allowed Units/Buildings:", 0, UnitNames}, {"Allowed Spells:", 1, kSpellLabels},
    {"Learned Spells:", 2, kSpellLabels},       {"Spells in Process:", 4, kSpellLabels},
    {"Allowed Upgrades:", 3, kUpgradeLabels},   {"Upgrades in Process:", 5, kUpgradeLabels},
};

constexpr int kLabelWidth = 24;
const char* const kHeaderRow = "                          1 2 3 4 5 6 7 8";

// The summary laid out once: its rows before any marks, an empty one between blocks,
// and where each section's rows stand.
std::vector<std::string> LayOut(std::array<SummaryRows, kSectionCount>* sectionRows) {
  std::vector<std::string> rows;
  rows.reserve(kSummaryRowCount);
  for (const SummaryBlock& block : kBlocks) {
    if (!rows.empty()) rows.emplace_back();
    rows.emplace_back(block.title);
    rows.emplace_back(kHeaderRow);
    if (sectionRows)
      (*sectionRows)[static_cast<std::size_t>(block.section)] = {static_cast<int>(rows.size()),
                                                                  static_cast<int>(block.labels.size())};
    for (const char* label : block.labels) {
      std::string row(label);
      row.resize(kLabelWidth, ' ');
      rows.push_back(row + ":");
    }
  }
  return rows;
}

}  // namespace

const std::array<SummaryRows, kSectionCount> SummaryRowTable = [] {
  std::array<SummaryRows, kSectionCount> sectionRows{};
  LayOut(&sectionRows);
  return sectionRows;
}();

std::vector<std::string> SummaryTemplate() { return LayOut(nullptr); }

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
