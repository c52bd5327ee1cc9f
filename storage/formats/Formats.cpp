/*
 * Maps a path's extension to one of three read/write pairs. The two wrappers turn the .vsk and
 * saved-game readers, which return a plain Block, into the table's optional-returning form.
 */
#include "storage/formats/Formats.h"

#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"

namespace vossik::storage {

const char* const kKindsItOpens = "a restriction set (.vsk), a map (.pud) or a saved game (.sav)";

namespace {

std::optional<Block> ReadVsk(const std::string& path, Access access, FileStamp* stamp) {
  return ReadVskFile(path, access, stamp);
}

std::optional<Block> ReadSavedGame(const std::string& path, Access access, FileStamp* stamp) {
  return ReadSavedGameBlock(path, access, stamp);
}

const SetFormat kFormats[] = {
    {"vsk", ReadVsk, WriteVskFile},
    {"pud", ReadMapBlock, WriteRestrictionsIntoPud},
    {"sav", ReadSavedGame, WriteSavedGameBlock},
};

}  // namespace

const SetFormat* FormatOfPath(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  // A dot inside a folder name, as in "a.b/set", leaves the name with no extension.
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return nullptr;
  std::string extension = path.substr(dot + 1);
  // Lowers ASCII letters only, so "MAP.PUD" matches "pud".
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const SetFormat& format : kFormats)
    if (extension == format.extension) return &format;
  return nullptr;
}

}  // namespace vossik::storage
