/*
 * Keeps a loaded saved-game image and moves values between it and the editor's text boxes, era
 * list, level list and objective radio buttons. `Enter` looks up the box in `BoxFields`, parses
 * its text against the field's limit, and writes the result into the image. After a box that
 * touches the objective, and after a level or objective is chosen, `Refill` rederives the level,
 * the hero flag, the built-in button caption and, when asked, the selected radio button from the
 * image's victory triple. The outcomes carry either a refusal message with false, or no message
 * with true once `Refill` has run.
 */
#include "savedgame/GameEditor.h"

#include <algorithm>

#include "savedgame/EditorTexts.h"
#include "savedgame/NumberEntry.h"
#include "savedgame/Objectives.h"

namespace vossik::savedgame {

namespace {

// The title's bytes are characters 0 to 255, as the game's own dialogs show them.
std::string Utf8FromBytes(const std::string& bytes) {
  // Each byte becomes one character from U+0000 to U+00FF. A byte of 0x80 or more takes two UTF-8
  // bytes, so 0xE9 becomes C3 A9.
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | byte >> 6);
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

// The inverse of `Utf8FromBytes`. The lead byte and the run of continuation bytes after it are
// consumed together. C3 A9 gives 0xE9, while C4 80 (U+0100) and three-byte characters such as E2
// 82 AC are dropped.
std::string BytesFromUtf8(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
      continue;
    }
    // A character of two bytes up to U+00FF is a byte of the title; any other is dropped whole.
    std::size_t following = 0;
    while (at + following < text.size() && (static_cast<unsigned char>(text[at + following]) & 0xC0) == 0x80)
      ++following;
    if ((lead & 0xE0) == 0xC0 && following == 1) {
      const unsigned code = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(text[at]) & 0x3Fu);
      if (code <= 0xFF) bytes += static_cast<char>(code);
    }
    at += following;
  }
  return bytes;
}

// "$" and four upper-case hexadecimal digits.
std::string Hex(std::uint16_t word) {
  // Works through the nibbles from the top down, shifting by 12, 8, 4 and 0. For example, 0x0100
  // gives "$0100".
  std::string text = "$";
  for (int shift = 12; shift >= 0; shift -= 4) text += "0123456789ABCDEF"[word >> shift & 0xF];
  return text;
}

// Only the first "%1" is replaced, and a message without one comes back unchanged.
std::string WithTyped(std::string message, std::string_view typed) {
  const std::size_t at = message.find("%1");
  if (at != std::string::npos) message.replace(at, 2, typed);
  return message;
}

}  // namespace

// `Enter` indexes this table by the `Box` value, so the rows must stay in enum order. A limit of 0
// means the text is not parsed as a number (the title). `objective` marks the five boxes whose
// entry ends in `Refill`.
const std::array<BoxField, kBoxCount> BoxFields = {{
    {Box::Title, "EdTitle", 0, "", false},
    {Box::MapNo, "EdMapNo", 0xFFFF, kNotAWord, false},
    {Box::Song, "EdSong", 0xFFFF, kNotAWord, false},
    {Box::NumBuiltin, "EdNumBuiltin", 0xFF, kNotANumber, true},
    {Box::NumRescue, "EdNumRescue", 0xFF, kNotANumber, true},
    {Box::VicCondition, "EdVicCondition", 0xFFFF, kNotAVictoryWord, true},
    {Box::VicRescue, "EdVicRescue", 0xFFFF, kNotAVictoryWord, true},
    {Box::VicRegion, "EdVicRegion", 0xFFFF, kNotAVictoryWord, true},
}};

// Returns nullptr for a name that is not in the table.
const BoxField* BoxNamed(std::string_view name) {
  const auto field = std::find_if(BoxFields.begin(), BoxFields.end(),
                                  [name](const BoxField& entry) { return name == entry.name; });
  return field == BoxFields.end() ? nullptr : &*field;
}

// The button starts with the table's caption until `Refill` finds a built-in objective.
GameEditor::GameEditor() : builtinCaption_(ControlNamed("BtBuiltin").caption) {}

// The title limit is `kTitleKept` or the loaded title's length, whichever is larger.
// `Refill(true)` then selects the radio button that matches the loaded victory.
void GameEditor::Load(const std::string& path) {
  image_.Load(path);
  titleLimit_ = std::max(kTitleKept, image_.Title().size());
  Refill(true);
}

// Only the level selection is reset; the image and the other state stay as they were.
void GameEditor::NothingLoaded() { level_ = 0; }

std::string GameEditor::TextOf(Box box) const {
  switch (box) {
    case Box::Title: return Utf8FromBytes(image_.Title());
    case Box::MapNo: return std::to_string(image_.MapNo());
    case Box::Song: return std::to_string(image_.Song());
    case Box::NumBuiltin:
    // Both boxes show only the low byte of the rescue word, so 0x0105 shows as "5".
    case Box::NumRescue: return std::to_string(image_.VicRescue() & 0xFF);
    case Box::VicCondition: return Hex(image_.VicCondition());
    case Box::VicRescue: return Hex(image_.VicRescue());
    case Box::VicRegion: return Hex(image_.VicRegion());
  }
  return "";
}

// Returns -1 when the stored era has no entry in the era list.
int GameEditor::Era() const { return image_.Era() < EraNames.size() ? image_.Era() : -1; }

// A refused number returns its message with the typed text filled in, and nothing is written. For
// the title box nothing is parsed and `value` stays 0.
Outcome GameEditor::Enter(Box box, std::string_view text) {
  const BoxField& field = BoxFields[static_cast<std::size_t>(box)];
  std::uint16_t value = 0;
  if (field.limit > 0) {
    const std::optional<unsigned> number = ParseNumber(text, field.limit);
    if (!number) return {WithTyped(field.message, text), false};
    value = static_cast<std::uint16_t>(*number);
  }
  switch (box) {
    case Box::Title: image_.SetTitle(BytesFromUtf8(text)); break;
    case Box::MapNo: image_.SetMapNo(value); break;
    case Box::Song: image_.SetSong(value); break;
    // The number of units, as the whole word: the hero flag goes with anything else.
    case Box::NumBuiltin: image_.SetVicRescue(value); break;
    // Whatever the objective was, it becomes a rescue of that many.
    case Box::NumRescue:
      // The rescue count is written with `RescueHeroFlag` added when heroes-only is on. The stored
      // region is kept.
      image_.SetVictory({kRescue, static_cast<std::uint16_t>(heroesOnly_ ? value | RescueHeroFlag : value),
                         image_.VicRegion()});
      break;
    case Box::VicCondition: image_.SetVicCondition(value); break;
    case Box::VicRescue: image_.SetVicRescue(value); break;
    case Box::VicRegion: image_.SetVicRegion(value); break;
  }
  // Boxes that do not touch the objective skip `Refill` and return an empty outcome.
  if (!field.objective) return {};
  // A number of units selects the kind's radio button; a word typed keeps the one selected.
  Refill(box == Box::NumBuiltin || box == Box::NumRescue);
  return {std::nullopt, true};
}

// An index outside the era list leaves the image untouched.
void GameEditor::ChooseEra(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < EraNames.size()) image_.SetEra(static_cast<std::uint16_t>(index));
}

// Index 0 ("(none)") only records the choice. Any other index from 1 to `kLevelCount` copies that
// level's victory triple into the image.
Outcome GameEditor::ChooseLevel(int index) {
  if (index < 0 || index > kLevelCount) return {};
  level_ = index;
  if (index == 0) return {};
  image_.SetVictory(LevelObjectives[static_cast<std::size_t>(index)]);
  Refill(true);
  return {std::nullopt, true};
}

Outcome GameEditor::ChooseObjective(ObjectiveKind kind, std::string_view rescueText) {
  // Choosing the kind that is already selected does nothing. Built-in keeps only the condition's
  // low byte, so 0x0305 becomes 0x0005.
  if (kind == objective_) return {};
  objective_ = kind;
  switch (kind) {
    case ObjectiveKind::Builtin:
      image_.SetVicCondition(image_.VicCondition() & 0x00FF);
      Refill(true);
      return {std::nullopt, true};
    case ObjectiveKind::DestroyAll:
      image_.SetVictory({kDestroyAll, 0, 0});
      Refill(false);
      return {std::nullopt, true};
    // The rescue count comes from the box's text, so a refused number returns its message here.
    case ObjectiveKind::Rescue: return Enter(Box::NumRescue, rescueText);
    // Manual only records the choice; the victory words are left as they are.
    case ObjectiveKind::Manual: return {};
  }
  return {};
}

// The rescue is written again from the box's text so that the hero flag is added or removed.
Outcome GameEditor::ChooseHeroesOnly(bool heroesOnly, std::string_view rescueText) {
  if (heroesOnly == heroesOnly_) return {};
  heroesOnly_ = heroesOnly;
  return Enter(Box::NumRescue, rescueText);
}

Outcome GameEditor::ObjectiveChosen(int number) {
  // The browser's number is passed through `ClampObjective` before it becomes the condition word.
  image_.SetVicCondition(static_cast<std::uint16_t>(ClampObjective(number)));
  Refill(true);
  return {std::nullopt, true};
}

// Everything is derived from the image's victory triple. The radio button is changed only when
// `setRadio` is true, so typing a raw word keeps the current choice.
void GameEditor::Refill(bool setRadio) {
  const Triple victory = image_.Victory();
  // The lookup is given the previous level as well as the triple.
  level_ = LevelLookup(level_, victory);
  heroesOnly_ = (victory.rescue & RescueHeroFlag) != 0;
  const ObjectiveKind kind = KindOf(victory.condition);
  builtinCaption_ = kind == ObjectiveKind::Builtin ? BuiltinCaption(victory.condition)
                                                   : ControlNamed("BtBuiltin").caption;
  if (setRadio) objective_ = kind;
}

}  // namespace vossik::savedgame
