#include "core/WindowTexts.h"

namespace vossik {

const char* const kWindowCaption = "Vossik v1.2 beta";
const char* const kModifiedMark = " - modified";
const char* const kOnlyForSavedGames = "Only useful for saved games!";
const char* const kPlayerLabel = "Player";
const char* const kDuplicateLabel = "Duplicate current player's settings";
const char* const kShowSummary = "Show Summary";
const char* const kSummaryCaption = "Summary";
const char* const kErrorCaption = "Error";
const char* const kInformationCaption = "Information";

const std::array<BulkRow, 3> BulkRows = {{
    {"Reset to defaults",
     {"BtResetThis", "This", "Resets the current section to default values",
      [](RestrictionSet& set, int section, int) { set.ResetSection(section); }},
     {"BtResetAll", "All", "Resets all sections to default values",
      [](RestrictionSet& set, int, int) { set.ResetAllSections(); }}},
    {"Clear all fields",
     {"BtClearThis", "This", "Clears all fields in the current section",
      [](RestrictionSet& set, int section, int) { set.ClearSection(section); }},
     {"BtClearAll", "All", "Clears all fields in all sections",
      [](RestrictionSet& set, int, int) { set.ClearAllSections(); }}},
    {"Set all fields",
     {"BtSetThis", "This", "Sets all fields in the current section",
      [](RestrictionSet& set, int section, int) { set.SetSection(section); }},
     {"BtSetAll", "All", "Sets all fields in all sections", [](RestrictionSet& set, int, int) { set.SetAllSections(); }}},
}};

const BulkButton DuplicateThis = {
    "BtDupThis", "for this section",
    "Set the other player's values to\rthe same as the current player's.\r(Only for the selected section)",
    [](RestrictionSet& set, int section, int player) { set.DuplicateSection(section, player); }};
const BulkButton DuplicateAll = {
    "BtDupAll", "for all sections",
    "Set the other player's values to\rthe same as the current player's.\r(For all sections)",
    [](RestrictionSet& set, int, int player) { set.DuplicateAllSections(player); }};

const char* const kFileMenuCaption = "&File";
const std::array<MenuCommandText, 7> FileCommands = {{
    {"OpenVSKfile1", "&Open .VSK file..."},
    {"Open1", "Load from &PUD..."},
    {"Loadfromsavedgame1", "Load from saved &game..."},
    {"SaveVSKfile1", "&Save .VSK file..."},
    {"SaveAs1", "Save to &PUD..."},
    {"Savetosavedgame1", "Save to saved &game..."},
    {"RemoverestrictioninfofromPUD1", "&Remove restrictions from PUD.."},
}};

}  // namespace vossik
