/*
 * Holds the texts of the saved-game editor and the objective browser as one table of control name,
 * caption and hint, and looks entries up by name. It also supplies the messages for refused
 * entries, the caption for a chosen built-in objective, and the era and level list items.
 * `ControlNamed` has no not-found result, so every name passed to it must be in `kControls`.
 */
#include "savedgame/EditorTexts.h"

#include <algorithm>

namespace vossik::savedgame {

namespace {

// Each window's row comes before its controls' rows: "EdSavedForm" is followed by the editor's
// controls, and "BuiltinObjForm" by the browser's. An empty hint means the control shows none.
constexpr ControlText kControls[] = {
    {"EdSavedForm", "Edit saved game", ""},
    {"TabSheet1", "Settings", ""},
    {"Label9", "Title:", ""},
    {"EdTitle", "", "The name of the game as it appears in WarCraft's load/save dialog box"},
    {"Label1", "This level is entry", ""},
    {"EdMapNo", "000", "This determines what level is loaded when this one is finished."},
    {"Label2", "- 1000 of maindat.war", ""},
    {"Label3", "Era:", ""},
    {"EraCombo", "", "Terrain type used in game"},
    {"Label4", "(better don't touch this)", ""},
    {"Label5", "Map Song:", ""},
    {"EdSong", "000", "The song currently played in the game."},
    {"CbCustomGame", "Custom game", "If checked, no other level is loaded after victory."},
    {"CbFog", "Fog of War enabled", "Pretty obvious, eh ?"},
    {"GroupBox1", "Objectives", ""},
    {"Label6", "Same as in level", ""},
    {"ComboLevels", "", ""},
    {"RbBuiltin", "Built-in", "Select a built-in objective"},
    {"BtBuiltin", "Select...", "Select a built-in objective"},
    {"Label11", "#", ""},
    {"EdNumBuiltin", "0", "Some built-in objectives require to set a number of units to rescue"},
    {"RbDestroyAll", "Destroy all", ""},
    {"RbRescue", "Rescue", "A custom rescue objective"},
    {"EdNumRescue", "0", "Number of units to rescue"},
    {"RbRescueUnits", "Units", "any units"},
    {"RbRescueNPCs", "Units with hero flag",
     "The units to rescue must have the hero-flag set. By default only non-expansion NPCs have that."},
    {"RbManual", "Set manually", "Set the objective data manually"},
    {"Label7", "Cnd", ""},
    {"EdVicCondition", "$0100", ""},
    {"Label8", "Rsc", ""},
    {"EdVicRescue", "$0000", ""},
    {"Label10", "Reg", ""},
    {"EdVicRegion", "$0000", ""},
    {"BtLoad", "&Load", ""},
    {"BtSave", "&Save", ""},
    {"BtExit", "E&xit", ""},

    {"BuiltinObjForm", "BuiltinObjForm", ""},
    {"StatusPanel", "StatusPanel", ""},
    {"BtPrev", "&Previous", ""},
    {"BtNext", "&Next", ""},
    {"BtSelect", "&Select", ""},
    {"BtCancel", "&Cancel", ""},
};

// Indexed by the era value stored in the game. `GameEditor::Era` reports -1 for any value of 4 or
// more.
constexpr const char* kEras[] = {"Forest", "Winter", "Wasteland", "Swamp"};

}  // namespace

constexpr std::span<const ControlText> EditorControls(kControls);

// A linear search that compares each `const char*` name as a `string_view`. The first match is
// returned.
const ControlText& ControlNamed(std::string_view name) {
  return *std::find_if(std::begin(kControls), std::end(kControls),
                       [name](const ControlText& control) { return name == control.name; });
}

// Only this message holds "%1", which `GameEditor` replaces with the typed text. The two messages
// after it pass through unchanged.
const char* const kNotAWord = "\"%1\" is not a valid word value (0-65535).";
const char* const kNotANumber = "Invalid value (0-255).";
const char* const kNotAVictoryWord = "Invalid value (0-$FFFF).";

const char* const kWarningCaption = "Warning";
const char* const kNoGameLoaded = "No save file loaded. The editor may behave strangely.";
const char* const kRescueReminder = "Don't forget to set the number of units to rescue.";

// For example, objective 7 gives "Builtin #7 ...".
std::string BuiltinCaption(int objective) { return "Builtin #" + std::to_string(objective) + " ..."; }

constexpr std::span<const char* const> EraNames(kEras);

// Builds 1 + 2×14 + 2×12 = 53 items, with index 0 as "  (none)". Human levels come before Orc in
// each of the two groups.
std::vector<std::string> LevelItems() {
  // The number right-aligned in three characters, or after an "X" in two.
  const auto item = [](const char* prefix, int n, const char* side) {
    // A number below 10 gains a padding blank. So n=3 with prefix " " gives "  3 Human", n=3 with
    // "X" gives "X 3 Human", and n=12 gives "X12 Orc".
    return prefix + std::string(n < 10 ? " " : "") + std::to_string(n) + " " + side;
  };
  std::vector<std::string> items{"  (none)"};
  for (const char* side : {"Human", "Orc"})
    for (int n = 1; n <= 14; ++n) items.push_back(item(" ", n, side));
  for (const char* side : {"Human", "Orc"})
    for (int n = 1; n <= 12; ++n) items.push_back(item("X", n, side));
  return items;
}

}  // namespace vossik::savedgame
