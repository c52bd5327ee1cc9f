#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/Errors.h"

namespace vossik::savedgame {

constexpr std::size_t SavedGameSize = 383294;
// The title keeps this many characters, then its end mark.
constexpr std::size_t kTitleKept = 31;

// The three victory words, compared and copied together.
struct Triple {
  std::uint16_t condition = 0;
  std::uint16_t rescue = 0;
  std::uint16_t region = 0;
  bool operator==(const Triple&) const = default;
};

constexpr std::uint16_t kDestroyAll = 0x0100;
constexpr std::uint16_t kRescue = 0x0200;
constexpr std::uint16_t RescueHeroFlag = 0x1000;

enum class ObjectiveKind { Builtin, DestroyAll, Rescue, Manual };
ObjectiveKind KindOf(std::uint16_t condition);

constexpr int kLevelCount = 52;
// Indexed by level number 1 to 52; entry 0 stands for no level.
extern const std::array<Triple, kLevelCount + 1> LevelObjectives;

// The level to show for `triple`: `current` if it still fits, else the first that
// does, else 0. `current` may be -1 for none.
int LevelLookup(int current, const Triple& triple);

// One whole saved game as bytes; its fields are read and written in place.
class SavedGameImage {
 public:
  SavedGameImage();

  // Replaces the image only when the whole file was read.
  void Load(const std::string& path);
  // Rewrites the file so that a failure leaves it as it was. The file the image
  // was last loaded from or saved to is left alone if another program changed it
  // since.
  void Save(const std::string& path);

  // Bytes, one character each (Latin-1).
  std::string Title() const;
  void SetTitle(const std::string& title);

  std::uint16_t MapNo() const { return Word(48); }
  void SetMapNo(std::uint16_t v) { SetWord(48, v); }
  std::uint16_t Era() const { return Word(772); }
  void SetEra(std::uint16_t v) { SetWord(772, v); }
  std::uint16_t Song() const { return Word(774); }
  void SetSong(std::uint16_t v) { SetWord(774, v); }
  std::uint16_t VicCondition() const { return Word(776); }
  void SetVicCondition(std::uint16_t v) { SetWord(776, v); }
  std::uint16_t VicRescue() const { return Word(778); }
  void SetVicRescue(std::uint16_t v) { SetWord(778, v); }
  std::uint16_t VicRegion() const { return Word(780); }
  void SetVicRegion(std::uint16_t v) { SetWord(780, v); }
  Triple Victory() const { return {VicCondition(), VicRescue(), VicRegion()}; }
  void SetVictory(const Triple& t);

  bool Fog() const { return bytes_[852] != 0; }
  void SetFog(bool on) { bytes_[852] = on ? 1 : 0; }
  bool CustomGame() const { return bytes_[861] != 0; }
  void SetCustomGame(bool on) { bytes_[861] = on ? 1 : 0; }

  const storage::Bytes& Bytes() const { return bytes_; }

 private:
  std::uint16_t Word(std::size_t offset) const;
  void SetWord(std::size_t offset, std::uint16_t value);

  storage::Bytes bytes_;
  std::string path_;  // the file the image holds, as it was then
  std::optional<storage::FileStamp> stamp_;
};

}  // namespace vossik::savedgame
