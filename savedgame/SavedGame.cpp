/*
 * Keeps one whole saved game as bytes and reads and writes its fields in place: the title as a
 * 32-byte field closed by an end mark, and the numbers as little-endian words at fixed offsets.
 * Load and Save remember the file's path and stamp, and the next Save hands that stamp to the
 * rewrite only when it saves to the same path. KindOf and LevelLookup judge victory words on their
 * own, apart from any image.
 */
#include "savedgame/SavedGame.h"

#include <algorithm>

#include "storage/FileIO.h"
#include "storage/SafeWrite.h"
#include "storage/formats/SavedGameBlock.h"

namespace vossik::savedgame {

namespace {

constexpr std::size_t kTitleSize = 32;
constexpr std::uint8_t kTitleEnd = 0x1A;

}  // namespace

const std::array<Triple, kLevelCount + 1> LevelObjectives = {{
    {0, 0, 0},  // no level
    // Human 1 to 14
    {0x0000, 0x0000, 0}, {0x0200, 0x0001, 0}, {0x0001, 0, 0}, {0x0100, 0, 0}, {0x0100, 0, 0},
    {0x0100, 0, 0}, {0x0002, 0, 0}, {0x0003, 0, 0}, {0x0200, 0x1001, 0}, {0x0200, 0x0004, 0},
    {0x0005, 0, 0}, {0x0006, 0, 0}, {0x0100, 0, 0}, {0x0008, 0, 0},
    // Orc 1 to 14
    {0x0000, 0x0000, 0}, {0x0200, 0x1001, 0}, {0x0001, 0, 0}, {0x0100, 0, 0}, {0x0100, 0, 0},
    {0x0200, 0x1001, 0}, {0x0100, 0, 0}, {0x0009, 0, 0}, {0x000A, 0, 0x4001}, {0x0100, 0, 0},
    {0x0100, 0, 0}, {0x0100, 0, 0}, {0x0100, 0, 0}, {0x0100, 0, 0},
    // Expansion Human 1 to 12
    {0x0014, 0x0003, 0}, {0x0015, 0, 0}, {0x0016, 0x0001, 0}, {0x0017, 0, 0}, {0x0018, 0, 0},
    {0x0019, 0x0002, 0}, {0x001A, 0, 0}, {0x0100, 0, 0}, {0x001B, 0, 0}, {0x001C, 0, 0},
    {0x001D, 0, 0}, {0x001E, 0, 0},
    // Expansion Orc 1 to 12
    {0x000B, 0, 0}, {0x000C, 0, 0}, {0x0100, 0, 0}, {0x000D, 0, 0}, {0x000E, 0, 0},
    {0x000D, 0, 0}, {0x000F, 0, 0}, {0x0100, 0, 0}, {0x0010, 0, 0}, {0x0011, 0, 0},
    {0x0012, 0, 0}, {0x0013, 0, 0},
}};

ObjectiveKind KindOf(std::uint16_t condition) {
  const unsigned low = condition & 0xFFu;
  // A built-in objective has a zero high byte and a low byte naming one of the 31 texts other than
  // 4 and 7. So 0x0005 is built-in, while 0x0004 and 0x1001 fall through to Manual.
  if ((condition >> 8) == 0 && low <= 30 && low != 4 && low != 7) return ObjectiveKind::Builtin;
  if (condition == kDestroyAll) return ObjectiveKind::DestroyAll;
  if (condition == kRescue) return ObjectiveKind::Rescue;
  return ObjectiveKind::Manual;
}

int LevelLookup(int current, const Triple& triple) {
  // Several levels share one triple; Human 1 and Orc 1, for example, are both all zero. The
  // current level is therefore kept while it fits, so the display doesn't jump to the first match.
  if (current >= 1 && current <= kLevelCount && LevelObjectives[static_cast<std::size_t>(current)] == triple) {
    return current;
  }
  for (int level = 1; level <= kLevelCount; ++level) {
    if (LevelObjectives[static_cast<std::size_t>(level)] == triple) return level;
  }
  return 0;
}

// Starts zeroed at full size, so every accessor reads inside the image even before a load.
SavedGameImage::SavedGameImage() : bytes_(SavedGameSize, 0) {}

void SavedGameImage::Load(const std::string& path) {
  storage::FileStamp stamp;
  storage::File file = storage::OpenToRead(path, storage::Access::ReadWrite, &stamp);
  if (stamp.size != SavedGameSize) throw storage::StorageError(storage::kInvalidSavedGame);
  storage::Bytes scratch(SavedGameSize);
  file.Read(scratch.data(), scratch.size());
  file.Close();
  // The file is read into scratch and then swapped in, so a read that throws leaves the image,
  // path and stamp as they were.
  bytes_.swap(scratch);
  path_ = path;
  stamp_ = stamp;
}

void SavedGameImage::Save(const std::string& path) {
  // Saved as another file, it is the user's choice to write over whatever that holds.
  const std::optional<storage::FileStamp> readAs = path == path_ ? stamp_ : std::nullopt;
  try {
    stamp_ = storage::RewriteFile(path, bytes_, readAs).stamp;
  } catch (const storage::NotConfirmedError& e) {
    // The game holds what was saved: a save after this one writes over it.
    stamp_ = e.stamp;
    path_ = path;
    throw;
  }
  path_ = path;
}

std::string SavedGameImage::Title() const {
  const auto begin = bytes_.begin();
  // Stops at the first 0 or end mark; 32 bytes with neither give a 32-character title.
  const auto end = std::find_if(begin, begin + kTitleSize, [](std::uint8_t b) { return b == 0 || b == kTitleEnd; });
  return std::string(begin, end);
}

void SavedGameImage::SetTitle(const std::string& title) {
  const std::size_t kept = std::min(title.size(), kTitleKept);
  std::fill_n(bytes_.begin(), kTitleSize, 0);
  std::copy_n(title.begin(), kept, bytes_.begin());
  // Since kept is at most 31, the end mark always lands inside the field: "Dun" fills bytes 0 to
  // 2, the mark goes at 3, and the rest stays zero.
  bytes_[kept] = kTitleEnd;
}

void SavedGameImage::SetVictory(const Triple& t) {
  SetVicCondition(t.condition);
  SetVicRescue(t.rescue);
  SetVicRegion(t.region);
}

std::uint16_t SavedGameImage::Word(std::size_t offset) const {
  // Low byte first, so the bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

void SavedGameImage::SetWord(std::size_t offset, std::uint16_t value) {
  bytes_[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace vossik::savedgame
