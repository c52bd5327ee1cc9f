#pragma once
// The main window's own texts, for every front end that shows it: the window on the
// desktop and the page in the browser.

#include <array>

#include "core/RestrictionSet.h"

namespace vossik {

extern const char* const kWindowCaption;      // "Vossik v1.2 beta"
extern const char* const kModifiedMark;       // put after the caption by an edit
extern const char* const kOnlyForSavedGames;  // over the last two sections
extern const char* const kPlayerLabel;
extern const char* const kDuplicateLabel;
extern const char* const kShowSummary;
extern const char* const kSummaryCaption;
extern const char* const kErrorCaption;
extern const char* const kInformationCaption;

// One bulk button: its name, its caption, its hint (lines split by a carriage
// return), and what it does to the set for the section and the player shown (the
// Duplicate buttons need a player).
struct BulkButton {
  const char* name;
  const char* caption;
  const char* hint;
  void (*apply)(RestrictionSet& set, int section, int player);
};
// Reset to defaults, Clear all fields and Set all fields: the row's label, then its
// buttons for this section and for all.
struct BulkRow {
  const char* label;
  BulkButton thisSection, allSections;
};
extern const std::array<BulkRow, 3> BulkRows;
// "for this section" and "for all sections", under kDuplicateLabel.
extern const BulkButton DuplicateThis, DuplicateAll;

// The File menu, and its commands on the restriction set by the names of their items.
extern const char* const kFileMenuCaption;
struct MenuCommandText {
  const char* name;
  const char* caption;  // with the '&' of its access key
};
extern const std::array<MenuCommandText, 7> FileCommands;

}  // namespace vossik
