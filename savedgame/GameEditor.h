#pragma once
// The saved-game editor without a window: what each of its controls shows, what
// each thing the user does there does to the game, and what it refuses. The window
// on the desktop and the page in the browser are two faces of it, each laying out
// its own controls and telling it what the user did.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "savedgame/SavedGame.h"

namespace vossik::savedgame {

// The edit boxes.
enum class Box { Title, MapNo, Song, NumBuiltin, NumRescue, VicCondition, VicRescue, VicRegion };
constexpr std::size_t kBoxCount = 8;

struct BoxField {
  Box box;
  const char* name;     // the control's name
  unsigned limit;       // the largest number it takes; 0 for the title, which takes any text
  const char* message;  // what an entry it refuses shows
  bool objective;       // it shows a victory word and belongs to the objective's controls
};
extern const std::array<BoxField, kBoxCount> BoxFields;
const BoxField* BoxNamed(std::string_view name);

// What one thing the user did came to: an entry refused, with its message (the box
// keeps what was typed and takes the focus back), and whether the objective's
// controls now show the game anew.
struct Outcome {
  std::optional<std::string> refused;
  bool refilled = false;
};

class GameEditor {
 public:
  GameEditor();

  const SavedGameImage& Image() const { return image_; }

  // Loads the game and shows it; fails as the image's load does, and then changes nothing.
  void Load(const std::string& path);
  void Save(const std::string& path) { image_.Save(path); }
  // The level list shows its first item, when the editor opened and loaded nothing.
  void NothingLoaded();

  // What the controls show of the game, once loaded. Texts are UTF-8; the title's
  // characters are the game's bytes.
  std::string TextOf(Box box) const;
  // The characters the title box takes: 31, or all of a longer title read from the file.
  std::size_t TitleLimit() const { return titleLimit_; }
  int Era() const;  // the era list's item, -1 for a value that names no terrain
  int Level() const { return level_; }  // -1 before anything is shown
  ObjectiveKind Objective() const { return objective_; }  // the objective radio button selected
  bool HeroesOnly() const { return heroesOnly_; }         // "Units with hero flag" rather than "Units"
  const std::string& BuiltinButtonCaption() const { return builtinCaption_; }

  // What the user typed in a box, committed as the focus leaves it. A character of
  // the title that is no byte of the game is dropped.
  Outcome Enter(Box box, std::string_view text);
  void ChooseEra(int index);
  void SetCustomGame(bool on) { image_.SetCustomGame(on); }
  void SetFog(bool on) { image_.SetFog(on); }
  Outcome ChooseLevel(int index);
  // An objective radio button the user selects, or one of the two of the rescue;
  // `rescueText` is what the rescue box holds, which a rescue takes.
  Outcome ChooseObjective(ObjectiveKind kind, std::string_view rescueText);
  Outcome ChooseHeroesOnly(bool heroesOnly, std::string_view rescueText);
  // The built-in objective the browser opens at, and the one chosen there.
  int BrowserStart() const { return image_.VicCondition() & 0xFF; }
  Outcome ObjectiveChosen(int number);

 private:
  // Shows the victory words in the objective's controls: the level that fits, the
  // numbers, the words, the rescue buttons and the browser button's caption, and,
  // with `setRadio`, the radio button of the words' kind. That selection is no
  // choice of the user's: "Destroy all" selected so keeps the other two words.
  void Refill(bool setRadio);

  SavedGameImage image_;
  std::size_t titleLimit_ = kTitleKept;
  int level_ = -1;
  ObjectiveKind objective_ = ObjectiveKind::DestroyAll;
  bool heroesOnly_ = false;
  std::string builtinCaption_;
};

}  // namespace vossik::savedgame
