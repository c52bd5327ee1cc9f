/*
 * Builds the one constant table of File menu commands and bulk buttons, and the lookups over it.
 * Two constexpr helpers fill the many Command fields, so each entry states only what sets it
 * apart. File commands get a dialog member and a run function, with no hint and no edit. Bulk
 * actions get a row label, a hint and an edit function, with no dialog and no shortcut.
 * CommandNamed finds an entry by its object name, and CanRun decides whether a bulk entry may run
 * for the indices given.
 */
#include "commands/CommandTable.h"

namespace vossik::commands {

namespace {

// Each group string is written once, so every entry of one submenu or one row of buttons carries
// identical text.
constexpr const char* kLoadMenu = "&Load";
constexpr const char* kSaveMenu = "&Save";
constexpr const char* kResetRow = "Reset to defaults";
constexpr const char* kClearRow = "Clear all fields";
constexpr const char* kSetRow = "Set all fields";
constexpr const char* kDuplicateRow = "Duplicate current player's settings";

constexpr Command FileCommand(const char* name, CommandKind kind, const char* group, const char* caption,
                              const char* shortcut, bool startsGroup, FileDialogSpec FileDialogs::*dialog,
                              void (*run)(Host&, FileDialogs&, RestrictionSet&)) {
  // The fields follow the order of Command's declaration. The hint is empty, needsPlayer is false
  // and edit is null, so only runFile is set on a file command.
  return {name, kind, group, caption, "", shortcut, startsGroup, false, dialog, run, nullptr};
}

constexpr Command BulkAction(const char* name, const char* row, const char* caption, const char* hint,
                             bool needsPlayer, void (*edit)(RestrictionSet&, int, int)) {
  // Bulk actions have no shortcut, never start a menu group, and leave dialog and runFile null;
  // only edit is set.
  return {name, CommandKind::Bulk, row, caption, hint, "", false, needsPlayer, nullptr, nullptr, edit};
}

// Order matters: it is the menu order and the bulk buttons' tab order, and LoadByName runs the
// first Load entry whose dialog's file type matches. The save entries wrap their functions in
// captureless lambdas, which convert to the runFile pointer type even though the wrapped functions
// take the set as const. The remove entry ignores the set.
constexpr Command kCommands[] = {
    FileCommand("OpenVSKfile1", CommandKind::Load, kLoadMenu, "&Open .VSK file...", "Ctrl+O", false,
                &FileDialogs::vskOpenDialog, OpenVskFile),
    FileCommand("Open1", CommandKind::Load, kLoadMenu, "Load from &PUD...", "", true, &FileDialogs::mapOpenDialog,
                LoadFromPud),
    FileCommand("Loadfromsavedgame1", CommandKind::Load, kLoadMenu, "Load from saved &game...", "", false,
                &FileDialogs::savedGameOpenDialog, LoadFromSavedGame),
    FileCommand("SaveVSKfile1", CommandKind::Save, kSaveMenu, "&Save .VSK file...", "Ctrl+S", false,
                &FileDialogs::vskSaveDialog,
                [](Host& host, FileDialogs& dialogs, RestrictionSet& set) { SaveVskFile(host, dialogs, set); }),
    FileCommand("SaveAs1", CommandKind::Save, kSaveMenu, "Save to &PUD...", "", true, &FileDialogs::mapSaveDialog,
                [](Host& host, FileDialogs& dialogs, RestrictionSet& set) { SaveToPud(host, dialogs, set); }),
    FileCommand("Savetosavedgame1", CommandKind::Save, kSaveMenu, "Save to saved &game...", "", false,
                &FileDialogs::savedGameSaveDialog,
                [](Host& host, FileDialogs& dialogs, RestrictionSet& set) { SaveToSavedGame(host, dialogs, set); }),
    FileCommand("RemoverestrictioninfofromPUD1", CommandKind::Save, kSaveMenu, "&Remove restrictions from PUD..", "",
                true, &FileDialogs::mapSaveDialog,
                [](Host& host, FileDialogs& dialogs, RestrictionSet&) { RemoveFromPud(host, dialogs); }),

    BulkAction("BtResetThis", kResetRow, "This", "Resets the current section to default values", false,
               [](RestrictionSet& set, int section, int) { set.ResetSection(section); }),
    BulkAction("BtResetAll", kResetRow, "All", "Resets all sections to default values", false,
               [](RestrictionSet& set, int, int) { set.ResetAllSections(); }),
    BulkAction("BtClearThis", kClearRow, "This", "Clears all fields in the current section", false,
               [](RestrictionSet& set, int section, int) { set.ClearSection(section); }),
    BulkAction("BtClearAll", kClearRow, "All", "Clears all fields in all sections", false,
               [](RestrictionSet& set, int, int) { set.ClearAllSections(); }),
    BulkAction("BtSetThis", kSetRow, "This", "Sets all fields in the current section", false,
               [](RestrictionSet& set, int section, int) { set.SetSection(section); }),
    BulkAction("BtSetAll", kSetRow, "All", "Sets all fields in all sections", false,
               [](RestrictionSet& set, int, int) { set.SetAllSections(); }),
    BulkAction("BtDupThis", kDuplicateRow, "for this section",
               "Set the other player's values to\rthe same as the current player's.\r(Only for the selected section)",
               true, [](RestrictionSet& set, int section, int player) { set.DuplicateSection(section, player); }),
    BulkAction("BtDupAll", kDuplicateRow, "for all sections",
               "Set the other player's values to\rthe same as the current player's.\r(For all sections)", true,
               [](RestrictionSet& set, int, int player) { set.DuplicateAllSections(player); }),
};

}  // namespace

// Exposes the array as a span whose length is fixed at compile time.
constexpr std::span<const Command> CommandTable(kCommands);

// A linear search by string content, not by pointer. The first entry of that name wins, and an
// unknown name gives nullptr.
const Command* CommandNamed(std::string_view name) {
  for (const Command& command : CommandTable)
    if (name == command.name) return &command;
  return nullptr;
}

// The section must always be valid, even for an "All" button, which ignores it. The player is
// checked only for entries with needsPlayer, so a Reset runs whatever player value is passed,
// while a Duplicate needs both indices to pass.
bool CanRun(const Command& bulk, int section, int player) {
  return IsSectionIndex(section) && (!bulk.needsPlayer || IsPlayerIndex(player));
}

}  // namespace vossik::commands
