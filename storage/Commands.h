#pragma once

#include <functional>
#include <string>

#include "core/RestrictionSet.h"

namespace vossik::storage {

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
};

// The six dialogs the storage commands use, each remembering its last file name.
struct StorageDialogs {
  StorageDialogs();
  FileDialogSpec VSKOpenDialog, VSKSaveDialog;
  FileDialogSpec OpenDialog, SaveDialog;
  FileDialogSpec SGOpenDialog, SGSaveDialog;
};

// What the commands need from the window that runs them.
class StorageHost {
 public:
  virtual ~StorageHost() = default;
  // Shows the dialog; on OK stores the chosen name in it and returns true.
  virtual bool RunFileDialog(FileDialogSpec& dialog) = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowInformation(const std::string& text) = 0;
  // Shows the set in the check boxes without counting as an edit.
  virtual void Redisplay() = 0;
  // Sets the caption back to its unmodified form.
  virtual void MarkUnmodified() = 0;
  virtual void UpdateSummary(int section) = 0;
};

void OpenVskFile(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set);
void SaveVskFile(StorageHost& host, StorageDialogs& dialogs, const RestrictionSet& set);
void LoadFromPud(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set);
void SaveToPud(StorageHost& host, StorageDialogs& dialogs, const RestrictionSet& set);
void RemoveFromPud(StorageHost& host, StorageDialogs& dialogs);
void LoadFromSavedGame(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set);
void SaveToSavedGame(StorageHost& host, StorageDialogs& dialogs, const RestrictionSet& set);

// Each file operation of the commands, without any dialog or message.
Block ReadVskFile(const std::string& path);
void WriteVskFile(const std::string& path, const Block& block);
Block ReadSavedGameBlock(const std::string& path);
void WriteSavedGameBlock(const std::string& path, const Block& block);
void WriteRestrictionsIntoPud(const std::string& path, const Block& block);
void RemoveRestrictionsFromPud(const std::string& path);

constexpr std::uint64_t kSavedGameBlockOffset = 52;
constexpr std::uint64_t kSavedGameMinimumSize = kSavedGameBlockOffset + kBlockSize;  // 436

}  // namespace vossik::storage
