/*
 * Matches the names a user types against the captions and bit names in Sections, and ranks near
 * misses for messages. Plain and Lower fold letter case byte by byte. Distance is an edit
 * distance, which NearestNames uses to order a section's distinct names.
 */
#include "cli/Names.h"

#include <algorithm>

namespace vossik::cli {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A name as the user may type it: no case, no blanks around it.
std::string Plain(const std::string& name) {
  // Only spaces are trimmed; an empty name, or one of spaces alone, becomes empty.
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return Lower(name.substr(first, name.find_last_not_of(' ') - first + 1));
}

// Edit distance where insertion, deletion and substitution each cost 1, kept in one row: diagonal
// holds the previous row's value at j-1 before it is overwritten. "blizard" against "blizzard"
// gives 1.
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

Word BitsNamed(int section, const std::string& name) {
  const SectionInfo& info = Sections[static_cast<std::size_t>(section)];
  const std::string wanted = Plain(name);
  Word bits = 0;
  for (int bit = 0; bit <= info.lastNamedBit; ++bit) {
    const std::string candidate = Plain(info.names[bit]);
    // Spells are named with their side, "H - Blizzard"; "Blizzard" names it too.
    const bool sided = candidate.size() > 4 && candidate.compare(1, 3, " - ") == 0;
    if (candidate == wanted || (sided && candidate.substr(4) == wanted)) bits |= Word{1} << bit;
  }
  return bits;
}

std::optional<int> SectionNamed(const std::string& text) {
  // A number is compared exactly as typed, so " 2" names no section; captions are compared without
  // case but are not trimmed.
  for (int section = 0; section < kSectionCount; ++section) {
    if (Lower(Sections[static_cast<std::size_t>(section)].caption) == Lower(text) || text == std::to_string(section + 1))
      return section;
  }
  return std::nullopt;
}

std::vector<std::string> NearestNames(int section, const std::string& name) {
  const SectionInfo& info = Sections[static_cast<std::size_t>(section)];
  std::vector<std::pair<std::size_t, std::string>> ranked;
  for (int bit = 0; bit <= info.lastNamedBit; ++bit) {
    const std::string candidate = info.names[bit];
    const bool known = std::any_of(ranked.begin(), ranked.end(), [&](const auto& r) { return r.second == candidate; });
    if (!known) ranked.emplace_back(Distance(Lower(name), Lower(candidate)), candidate);
  }
  // The stable sort keeps bit order among equal distances, and the check above lists each name
  // once.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> nearest;
  for (std::size_t i = 0; i < ranked.size() && i < 3; ++i) nearest.push_back(ranked[i].second);
  return nearest;
}

}  // namespace vossik::cli
