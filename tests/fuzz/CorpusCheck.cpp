// Runs real players' maps, cut short and with bytes flipped, through the loading
// walk, Save to PUD and Remove restrictions, and checks every result against the
// map properties. The commands run on a file with one name, which is replaced, and
// on one with two, which is written in place. Usage: CorpusCheck FOLDER-OF-MAPS
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "MapProperties.h"
#include "MemFile.h"
#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"
#include "storage/SafeWrite.h"

using namespace vossik;

namespace {

// Counted over every variant; main's exit status depends on it.
int failures = 0;

// An empty problem means the check passed, so callers pass "" on success.
void Report(const std::string& what, const std::string& problem) {
  if (problem.empty()) return;
  ++failures;
  std::printf("FAIL %s: %s\n", what.c_str(), problem.c_str());
}

// What a command did to the file: its bytes afterwards, or its error.
std::string RunOnFile(const std::string& path, const storage::Bytes& map, const std::function<void()>& command,
                      storage::Bytes& after) {
  // The file is rewritten with the original map before each command, and read back even after an
  // error, so a refusal can be checked for leaving the bytes unchanged.
  storage::RewriteFile(path, map);
  std::string error;
  try {
    command();
  } catch (const storage::StorageError& e) {
    error = e.what();
  }
  after = storage::ReadWholeFile(path);
  return error;
}

void CheckVariant(const std::string& what, const storage::Bytes& map, const std::vector<std::string>& scratches) {
  // One reused in-memory file; Put replaces its contents for each variant.
  static fuzz::MemFile memory;
  fuzz::LoadOutcome got;
  try {
    storage::File file = storage::File::OpenExisting(memory.Put(map.data(), map.size()));
    Block block{};
    // The outcome is either a loaded block, no section, or the error text, compared as a whole
    // against ExpectedLoad.
    if (storage::LoadRestrictionSection(file, block) == storage::LoadWalkResult::Loaded) got.block = block;
    else got.none = true;
  } catch (const storage::StorageError& e) {
    got.error = e.what();
  }
  Report(what + " load", got == fuzz::ExpectedLoad(map) ? "" : "unexpected outcome '" + got.error + "'");

  Block block;
  // A fixed block with bytes that vary by position, used both for the walk check and for Save to
  // PUD.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  Report(what + " edit walk", fuzz::CheckEditWalk(map, block));
  Report(what + " removal walk", fuzz::CheckRemovalWalk(map));

  storage::Bytes after;
  // An empty result means the walk refuses the map; the command must then leave the file unchanged
  // and fail with "Invalid PUD file.".
  const auto edited = storage::EditWalk(map, block);
  const auto cleaned = storage::RemovalWalk(map);
  for (const std::string& scratch : scratches) {
    std::string error = RunOnFile(scratch, map, [&] { storage::WriteRestrictionsIntoPud(scratch, block); }, after);
    Report(what + " Save to PUD", edited ? (after == *edited && error.empty() ? "" : "file differs from the walk")
                                         : (after == map && error == "Invalid PUD file." ? "" : "refusal wrote"));
    error = RunOnFile(scratch, map, [&] { storage::RemoveRestrictionsFromPud(scratch); }, after);
    Report(what + " Remove", cleaned ? (after == *cleaned && error.empty() ? "" : "file differs from the walk")
                                     : (after == map && error == "Invalid PUD file." ? "" : "refusal wrote"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER-OF-MAPS\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // mkstemp creates each file; only the names are needed, so the descriptors are closed at once.
  char scratchName[] = "/tmp/vossik-corpus-XXXXXX", twoNames[] = "/tmp/vossik-corpus-XXXXXX";
  ::close(::mkstemp(scratchName));
  ::close(::mkstemp(twoNames));
  const std::string secondName = std::string(twoNames) + ".second";
  // A hard link gives the second scratch file two names.
  if (::link(twoNames, secondName.c_str()) != 0) {
    std::perror(secondName.c_str());
    return 2;
  }
  const std::vector<std::string> scratches = {scratchName, twoNames};
  // A fixed seed makes every run flip the same bytes.
  std::mt19937 random(20261207);
  int variants = 0, maps = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    std::perror(folder.c_str());
    return 2;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Only names ending in ".pud" are taken, matched case-sensitively.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".pud") continue;
    ++maps;
    const storage::Bytes map = storage::ReadWholeFile(folder + "/" + name);
    CheckVariant(name, map, scratches);
    ++variants;
    // Cuts fall every 997 bytes starting at 0, so a 2500-byte map gives cuts of 0, 997 and 1994
    // bytes.
    for (std::size_t cut = 0; cut < map.size(); cut += 997, ++variants) {
      CheckVariant(name + " cut at " + std::to_string(cut), storage::Bytes(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(cut)), scratches);
    }
    for (int v = 0; v < 300; ++v, ++variants) {
      storage::Bytes flipped = map;
      // One to eight single-bit flips per variant.
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int f = 0; f < flips; ++f) {
        // Headers matter most: flip a length or name byte half of the time.
        const std::size_t at = random() % 2 ? random() % std::min<std::size_t>(map.size(), 400) : random() % map.size();
        flipped[at] = static_cast<std::uint8_t>(flipped[at] ^ (1u << (random() % 8)));
      }
      CheckVariant(name + " flip variant " + std::to_string(v), flipped, scratches);
    }
  }
  ::closedir(dir);
  ::unlink(scratchName);
  ::unlink(twoNames);
  ::unlink(secondName.c_str());
  std::printf("corpus: %d maps, %d variants, %d failures\n", maps, variants, failures);
  // An empty folder fails too, since zero maps would otherwise pass.
  return failures == 0 && maps > 0 ? 0 : 1;
}
