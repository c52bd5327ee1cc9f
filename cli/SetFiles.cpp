/*
 * Does the shell companion's work on restriction sets and file lists: it names slots and bits,
 * lists differences between two sets, dumps a set as JSON, matches typed names and runs work over
 * files. Typed names are lowered and trimmed, and misspellings are ranked by edit distance to
 * offer up to three names. ForEachFile lets work queue rewrites in one RewriteBatch and records
 * the batch position each file took. It commits the batch before reporting whenever the batch is
 * full, already holds the next file, or the run ends. A signal stops the loop between files and
 * keeps the uncommitted batch out of the written list.
 */
#include "cli/SetFiles.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "storage/Errors.h"
#include "storage/SafeWrite.h"
#include "storage/Signals.h"

namespace vossik::cli {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A name as the user may type it: no case, no blanks around it.
std::string Plain(const std::string& name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return Lower(name.substr(first, name.find_last_not_of(' ') - first + 1));
}

// Slots below kShownPlayers take the player's name; the rest are numbered from 1, so slot index 9
// prints as "slot 10".
std::string SlotName(int slot) {
  return slot < kShownPlayers ? std::string("player ") + PlayerNames[static_cast<std::size_t>(slot)]
                              : "slot " + std::to_string(slot + 1);
}

std::string BitName(int section, int bit) {
  const SectionInfo& info = Sections[static_cast<std::size_t>(section)];
  // Bits past the section's last named bit are shown by number, as "bit 20".
  return bit <= info.lastNamedBit ? info.names[bit] : "bit " + std::to_string(bit);
}

std::string NamesOf(int section, Word bits) {
  std::string names;
  // Names come lowest bit first, joined by commas; a zero word gives an empty string.
  for (int bit = 0; bit < 32; ++bit) {
    if (!(bits >> bit & 1u)) continue;
    if (!names.empty()) names += ", ";
    names += BitName(section, bit);
  }
  return names;
}

// Edit distance with one row of b.size()+1 entries, where diagonal carries the previous row's
// value at j-1; "abc" against "abd" is 1.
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

// "written: a.pud, b.pud", or "written: none".
std::string Listed(const char* what, const std::vector<std::string>& files) {
  std::string line = std::string(what) + ":";
  if (files.empty()) return line + " none";
  for (std::size_t i = 0; i < files.size(); ++i) line += (i ? ", " : " ") + storage::ShownName(files[i]);
  return line;
}

}  // namespace

std::vector<std::string> Differences(const RestrictionSet& a, const RestrictionSet& b) {
  std::vector<std::string> lines;
  for (int section = 0; section < kSectionCount; ++section) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const Word wordA = a.SectionArray(section)[static_cast<std::size_t>(slot)];
      const Word wordB = b.SectionArray(section)[static_cast<std::size_t>(slot)];
      // Equal words are skipped, so identical sets give no lines; all kSlotCount slots are
      // compared, not only the shown players.
      if (wordA == wordB) continue;
      std::string line = std::string(Sections[static_cast<std::size_t>(section)].caption) + ", " + SlotName(slot) + ":";
      if (const Word onlyA = wordA & ~wordB) line += " only in A: " + NamesOf(section, onlyA);
      // With A = 0b011 and B = 0b110, onlyA is bit 0 and onlyB is bit 2. The semicolon goes in
      // only because an only-in-A part was written first.
      if (const Word onlyB = wordB & ~wordA) line += std::string(wordA & ~wordB ? ";" : "") + " only in B: " + NamesOf(section, onlyB);
      lines.push_back(line);
    }
  }
  return lines;
}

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
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> nearest;
  for (std::size_t i = 0; i < ranked.size() && i < 3; ++i) nearest.push_back(ranked[i].second);
  return nearest;
}

std::string ToJson(const RestrictionSet& set) {
  // ordered_json keeps keys in insertion order, so each section prints section, caption, words and
  // players in that order.
  nlohmann::ordered_json sections = nlohmann::ordered_json::array();
  for (int section = 0; section < kSectionCount; ++section) {
    const SlotArray& words = set.SectionArray(section);
    nlohmann::ordered_json players = nlohmann::ordered_json::array();
    // Only the first kShownPlayers slots get named lists; "words" below carries the raw word of
    // every slot.
    for (int player = 0; player < kShownPlayers; ++player) {
      nlohmann::ordered_json allowed = nlohmann::ordered_json::array();
      for (int bit = 0; bit < 32; ++bit)
        if (words[static_cast<std::size_t>(player)] >> bit & 1u) allowed.push_back(BitName(section, bit));
      players.push_back({{"player", PlayerNames[static_cast<std::size_t>(player)]}, {"allowed", allowed}});
    }
    sections.push_back({{"section", section + 1},
                        {"caption", Sections[static_cast<std::size_t>(section)].caption},
                        {"words", std::vector<Word>(words.begin(), words.end())},
                        {"players", players}});
  }
  return nlohmann::ordered_json{{"sections", sections}}.dump(2);
}

int ForEachFile(const std::vector<std::string>& files, bool dryRun, const FileWork& work) {
  // Ctrl-C, a closed terminal or a logout stop the run between two files, never
  // with a file half written or a hidden one left beside it.
  const storage::EndingSignalsWait stopBetweenFiles;
  int status = 0;
  // Stdout is flushed first so the error follows the report lines already printed; any failure
  // makes the status 1.
  const auto fail = [&](const std::string& file, const std::string& message) {
    std::cout.flush();
    std::cerr << storage::ShownName(file) << ": " << message << '\n';
    status = 1;
  };
  struct Done {
    std::string file;
    bool changed;
    std::vector<std::string> details;
    std::optional<std::size_t> inBatch;
  };
  std::vector<Done> done;
  std::vector<std::string> written, unchanged, notWritten;
  storage::RewriteBatch batch;
  // Nothing is said written before it is on disk.
  const auto report = [&] {
    // Commit gives one message per queued rewrite, in the order the rewrites joined the batch; an
    // empty message is taken as success.
    const std::vector<std::string> failures = batch.Commit();
    for (const Done& d : done) {
      // inBatch indexes failures by the file's place in the batch, so a failed commit reports that
      // file as not written rather than written.
      if (d.inBatch && !failures[*d.inBatch].empty()) {
        fail(d.file, failures[*d.inBatch]);
        notWritten.push_back(d.file);
        continue;
      }
      // A dry run hands work a null batch, so nothing is queued; changed files then go to
      // unchanged and are listed as "not to be written".
      std::cout << storage::ShownName(d.file) << ": "
                << (!d.changed ? "no change" : dryRun ? "would be written" : "written") << '\n';
      for (const std::string& line : d.details) std::cout << "  " << line << '\n';
      (d.changed && !dryRun ? written : unchanged).push_back(d.file);
    }
    done.clear();
  };
  std::size_t next = 0;
  for (; next < files.size() && !storage::EndingSignalsWait::Came(); ++next) {
    const std::string& file = files[next];
    // Committing first means a second rewrite of a file already held waits until the first is
    // committed, and a full batch is emptied before more is added.
    if (batch.Full() || batch.Holds(file)) report();
    std::vector<std::string> details;
    // The size before work is the position the file's rewrite takes if work adds one; a larger
    // size afterwards marks the file as in the batch.
    const std::size_t waiting = batch.Size();
    try {
      const bool changed = work(file, details, dryRun ? nullptr : &batch);
      done.push_back({file, changed, std::move(details),
                      batch.Size() > waiting ? std::optional<std::size_t>(waiting) : std::nullopt});
    } catch (...) {
      fail(file, storage::CurrentFailureMessage());
      notWritten.push_back(file);
    }
  }
  const char* stoppedBy = storage::EndingSignalsWait::Came();
  if (stoppedBy) {
    // What waits for the batch is not written: its hidden files go with it.
    for (const Done& d : done) (d.inBatch ? notWritten : d.changed && !dryRun ? written : unchanged).push_back(d.file);
    done.clear();
    // next is the first file not started, so every file from there on is listed as not written.
    notWritten.insert(notWritten.end(), files.begin() + static_cast<std::ptrdiff_t>(next), files.end());
  } else {
    report();
  }
  std::cout.flush();
  // A closed pipe or a signal must not hide what was written.
  if (stoppedBy || !std::cout) {
    // The summary goes to stderr because stdout may be the closed pipe, and status 1 marks the run
    // as cut short.
    std::cerr << "vossik-cli: " << (stoppedBy ? std::string("stopped by ") + stoppedBy : "the report could not be written")
              << "; " << Listed("written", written) << "; " << Listed("not written", notWritten);
    if (!unchanged.empty()) std::cerr << "; " << Listed(dryRun ? "not to be written" : "no change", unchanged);
    std::cerr << '\n';
    status = 1;
  }
  return status;
}

}  // namespace vossik::cli
