#pragma once
// Every command of the File menu and every bulk button, once: what it is called,
// what it shows, where it stands and what it runs. The window builds its menu and
// buttons from this table, the page its toolbar and buttons, and each runs an entry
// by its name; a new command is a new entry here.

#include <span>
#include <string_view>

#include "commands/Commands.h"
#include "core/RestrictionSet.h"

namespace vossik::commands {

enum class CommandKind {
  Load,  // asks for a file and replaces the set by what it holds
  Save,  // asks for a file and writes the set into it, or takes the set out of it
  Bulk,  // changes the set for the section and the player shown, no file involved
};

struct Command {
  // The object name of its menu item or button, by which the page, the tests and
  // the shell find it too.
  const char* name;
  CommandKind kind;
  // A file command's submenu, or the label of a bulk action's row of buttons.
  const char* group;
  const char* caption;   // with the '&' of its access key, in a menu
  const char* hint;      // lines split by a carriage return; empty for none
  const char* shortcut;  // "Ctrl+O"; empty for none
  bool startsGroup;      // a separator in its menu sets it apart from the entry before
  bool needsPlayer;      // runs only while a player is shown
  // A file command: the dialog it asks, and the command.
  FileDialogSpec FileDialogs::*dialog;
  void (*runFile)(Host& host, FileDialogs& dialogs, RestrictionSet& set);
  // A bulk action: what it does to the set for the section and the player shown.
  void (*edit)(RestrictionSet& set, int section, int player);
};

// In the order of their menus and of the bulk buttons' tab order.
extern const std::span<const Command> CommandTable;

// The entry of that name, or none.
const Command* CommandNamed(std::string_view name);

// Whether a bulk action can run for the section and the player shown: a Duplicate
// button does nothing before a player is shown.
bool CanRun(const Command& bulk, int section, int player);

}  // namespace vossik::commands
