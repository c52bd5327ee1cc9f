#pragma once
// The main window's own texts, for every front end that shows it: the window on the
// desktop and the page in the browser.

#include <array>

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

// One bulk button: its name, its caption and its hint, whose lines are split by a
// carriage return.
struct BulkButtonText {
  const char* name;
  const char* caption;
  const char* hint;
};
// Reset to defaults, Clear all fields and Set all fields: the row's label, then its
// buttons for this section and for all.
struct BulkRowText {
  const char* label;
  BulkButtonText thisSection, allSections;
};
extern const std::array<BulkRowText, 3> BulkRows;
// "for this section" and "for all sections", under kDuplicateLabel.
extern const BulkButtonText DuplicateThis, DuplicateAll;

// The File menu, and its commands on the restriction set by the names of their items.
extern const char* const kFileMenuCaption;
struct MenuCommandText {
  const char* name;
  const char* caption;  // with the '&' of its access key
};
extern const std::array<MenuCommandText, 7> FileCommands;

}  // namespace vossik
