#pragma once
// The commands that load and save a restriction set, as the window, vossik-cli and
// the page in the browser run them: the file dialogs each command asks, what the
// user is told, and the steps that close each command. Plain functions over a small
// host interface, so that anything that can answer a dialog and show a message can
// drive them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/RestrictionSet.h"
#include "storage/SafeWrite.h"
#include "storage/formats/FormatFile.h"

namespace vossik::commands {

// A file dialog as the commands describe it; the window layer shows it.
struct FileDialogSpec {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string title;
  std::string filter;  // "description|patterns|description|patterns"
  std::string defaultExt;
  bool fileMustExist = false;
  bool overwritePrompt = false;
  std::string fileName;  // offered when it opens; the last name chosen in it
  std::string fileType;  // the kind of file it picks, by extension: "pud", "sav" or "vsk"
  std::string folder;    // where it opens when it offers no name
};

// The six dialogs of the file commands, each remembering its last file name.
struct FileDialogs {
  FileDialogs();
  FileDialogSpec vskOpenDialog, vskSaveDialog;
  FileDialogSpec mapOpenDialog, mapSaveDialog;
  FileDialogSpec savedGameOpenDialog, savedGameSaveDialog;
};

// The saved-game editor's two dialogs, for the whole game.
struct SavedGameEditorDialogs {
  SavedGameEditorDialogs();
  FileDialogSpec openDialog, saveDialog;
};

// What every file command needs from the window that runs it, the saved-game
// editor's too: a dialog answered, and a failure told.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  // Shows the dialog; on OK stores the chosen name in it and returns true.
  virtual bool RunFileDialog(FileDialogSpec& dialog) = 0;
  virtual void ShowError(const std::string& text) = 0;
};

// The frame's one guard: runs the work on a file and turns any failure into the
// error box. True when the work was done.
bool RunGuarded(FrameHost& host, const std::function<void()>& work);

// What the commands on the restriction set need from the window besides.
class Host : public FrameHost {
 public:
  virtual void ShowInformation(const std::string& text) = 0;
  // Shows the set in the check boxes without counting as an edit.
  virtual void Redisplay() = 0;
  // Sets the caption back to its unmodified form.
  virtual void MarkUnmodified() = 0;
  // A load read this file, or a save wrote it.
  virtual void FileUsed(const std::string& path) { static_cast<void>(path); }
};

void OpenVskFile(Host& host, FileDialogs& dialogs, RestrictionSet& set);
void SaveVskFile(Host& host, FileDialogs& dialogs, const RestrictionSet& set);
void LoadFromPud(Host& host, FileDialogs& dialogs, RestrictionSet& set);
void SaveToPud(Host& host, FileDialogs& dialogs, const RestrictionSet& set);
void RemoveFromPud(Host& host, FileDialogs& dialogs);
void LoadFromSavedGame(Host& host, FileDialogs& dialogs, RestrictionSet& set);
void SaveToSavedGame(Host& host, FileDialogs& dialogs, const RestrictionSet& set);

// Runs the load command for the file's kind as if its open dialog had been answered
// with `path`, closing steps and all; a name of another kind gets the error box.
void LoadByName(Host& host, FileDialogs& dialogs, RestrictionSet& set, const std::string& path);
// The files named when the program was started: none, one to load, or too many.
void LoadFromArguments(Host& host, FileDialogs& dialogs, RestrictionSet& set,
                       const std::vector<std::string>& arguments);

// The set a file of any of the three kinds holds, without a dialog or a box: the
// defaults, replaced by the file's block. `note` tells of a map without
// restrictions, whose set is the defaults; `stamp`, the file as it was read.
RestrictionSet ReadSetFrom(const std::string& path, storage::Access access, std::string* note = nullptr,
                           storage::FileStamp* stamp = nullptr);
// Writes the set into a file of any kind as the save commands do; true when the
// file's bytes change. Given the stamp of the file as the set was read from it, a
// file changed since is left alone.
bool WriteSetInto(const std::string& path, const RestrictionSet& set, storage::WritePolicy policy,
                  storage::RewriteBatch* batch = nullptr,
                  const std::optional<storage::FileStamp>& readAs = std::nullopt);

// What a map without a restriction section gives on loading.
extern const char* const kNoRestrictionInfo;

// The start of every error box a failed command shows; "occured" is spelled as
// users of the program have always seen it.
extern const char* const kErrorPrefix;
// Inside a catch block: the whole text of the error box that reports the failure.
std::string CurrentFailureText();

}  // namespace vossik::commands
