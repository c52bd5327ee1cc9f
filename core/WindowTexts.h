#pragma once
// The main window's own texts, for every front end that shows it: the window on the
// desktop and the page in the browser.

namespace vossik {

extern const char* const kWindowCaption;      // "Vossik v1.2 beta"
extern const char* const kModifiedMark;       // put after the caption by an edit
extern const char* const kOnlyForSavedGames;  // over the sections only saved games use
extern const char* const kPlayerLabel;
extern const char* const kShowSummary;
extern const char* const kSummaryCaption;
extern const char* const kErrorCaption;
extern const char* const kInformationCaption;

// The File menu; its commands stand in the table of commands.
extern const char* const kFileMenuCaption;
// The Extras menu and its one item, which opens the saved-game editor.
extern const char* const kExtrasMenuCaption;
extern const char* const kEditSavedGameCaption;

}  // namespace vossik
