#pragma once
// The saved-game editor's and the objective browser's own texts, for both faces of
// them: the windows on the desktop and the page in the browser.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vossik::savedgame {

// A window or a control that shows a text of its own: its name (the window's
// object name, the page's id), its caption or the text it starts with, with the
// '&' of its access key, and its hint.
struct ControlText {
  const char* name;
  const char* caption;
  const char* hint;  // empty for none
};

// Both windows and their controls, each window before its controls.
extern const std::span<const ControlText> EditorControls;
// The entry of that name, which must be one of the table's.
const ControlText& ControlNamed(std::string_view name);

// What an entry a box refuses shows: "%1" stands for what was typed.
extern const char* const kNotAWord;
extern const char* const kNotANumber;
extern const char* const kNotAVictoryWord;

extern const char* const kWarningCaption;
extern const char* const kNoGameLoaded;
extern const char* const kRescueReminder;

// The caption of the button that opens the browser, for a built-in objective
// shown (for any other it keeps the caption it starts with).
std::string BuiltinCaption(int objective);

// The items of the era list, by era.
extern const std::span<const char* const> EraNames;
// The 53 items of the level list: "  (none)", then "  1 Human" ... "X12 Orc".
std::vector<std::string> LevelItems();

}  // namespace vossik::savedgame
