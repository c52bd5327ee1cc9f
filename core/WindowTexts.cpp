/*
 * Defines the main window's fixed texts declared in the header: its caption, the mark added after
 * an edit, labels, the message box captions, and menu captions in which '&' marks the access key.
 */
#include "core/WindowTexts.h"

namespace vossik {

const char* const kWindowCaption = "Vossik v1.2 beta";
const char* const kModifiedMark = " - modified";
const char* const kOnlyForSavedGames = "Only useful for saved games!";
const char* const kPlayerLabel = "Player";
const char* const kShowSummary = "Show Summary";
const char* const kSummaryCaption = "Summary";
const char* const kErrorCaption = "Error";
const char* const kInformationCaption = "Information";

const char* const kFileMenuCaption = "&File";
const char* const kExtrasMenuCaption = "&Extras";
const char* const kEditSavedGameCaption = "&Edit a saved game...";

}  // namespace vossik
