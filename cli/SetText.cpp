/*
 * Turns restriction sets into text for the shell: a list of per-slot differences between two sets,
 * and a JSON dump of one set. Both walk every section and every slot. The helpers label a slot
 * with its player name, or a number past the named players, and a bit with the section's name, or
 * a number past its last named bit.
 */
#include "cli/SetText.h"

#include <nlohmann/json.hpp>

namespace vossik::cli {

namespace {

// Slots below kShownPlayers get "player " and their name; a later slot is numbered from one, so
// index 9 reads "slot 10".
std::string SlotName(int slot) {
  return slot < kShownPlayers ? std::string("player ") + PlayerNames[static_cast<std::size_t>(slot)]
                              : "slot " + std::to_string(slot + 1);
}

// A bit up to and including lastNamedBit takes the section's name for it; any later bit reads "bit
// " and its index, such as "bit 31".
std::string BitName(int section, int bit) {
  const SectionInfo& info = Sections[static_cast<std::size_t>(section)];
  return bit <= info.lastNamedBit ? info.names[bit] : "bit " + std::to_string(bit);
}

// Joins the labels of the set bits, lowest first, with ", "; a zero mask gives an empty string.
std::string NamesOf(int section, Word bits) {
  std::string names;
  for (int bit = 0; bit < 32; ++bit) {
    if (!(bits >> bit & 1u)) continue;
    if (!names.empty()) names += ", ";
    names += BitName(section, bit);
  }
  return names;
}

}  // namespace

std::vector<std::string> Differences(const RestrictionSet& a, const RestrictionSet& b) {
  std::vector<std::string> lines;
  for (int section = 0; section < kSectionCount; ++section) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const Word wordA = a.SectionArray(section)[static_cast<std::size_t>(slot)];
      const Word wordB = b.SectionArray(section)[static_cast<std::size_t>(slot)];
      // Equal words add no line, so identical sets give an empty vector.
      if (wordA == wordB) continue;
      std::string line = std::string(Sections[static_cast<std::size_t>(section)].caption) + ", " + SlotName(slot) + ":";
      if (const Word onlyA = wordA & ~wordB) line += " only in A: " + NamesOf(section, onlyA);
      // The semicolon appears only when an A part was written. For example, A = 0b0110 and B =
      // 0b0011 give "only in A: " with bit 2's label and "; only in B: " with bit 0's label.
      if (const Word onlyB = wordB & ~wordA) line += std::string(wordA & ~wordB ? ";" : "") + " only in B: " + NamesOf(section, onlyB);
      lines.push_back(line);
    }
  }
  return lines;
}

std::string ToJson(const RestrictionSet& set) {
  // ordered_json keeps keys in insertion order, so each section's keys come out in the order
  // pushed below.
  nlohmann::ordered_json sections = nlohmann::ordered_json::array();
  for (int section = 0; section < kSectionCount; ++section) {
    const SlotArray& words = set.SectionArray(section);
    nlohmann::ordered_json players = nlohmann::ordered_json::array();
    for (int player = 0; player < kShownPlayers; ++player) {
      nlohmann::ordered_json allowed = nlohmann::ordered_json::array();
      for (int bit = 0; bit < 32; ++bit)
        if (words[static_cast<std::size_t>(player)] >> bit & 1u) allowed.push_back(BitName(section, bit));
      players.push_back({{"player", PlayerNames[static_cast<std::size_t>(player)]}, {"allowed", allowed}});
    }
    // "words" holds the raw word of every slot, while "players" names bits only for the first
    // kShownPlayers slots.
    sections.push_back({{"section", section + 1},
                        {"caption", Sections[static_cast<std::size_t>(section)].caption},
                        {"words", std::vector<Word>(words.begin(), words.end())},
                        {"players", players}});
  }
  // dump(2) indents each level by two spaces.
  return nlohmann::ordered_json{{"sections", sections}}.dump(2);
}

}  // namespace vossik::cli
