#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/RestrictionSet.h"
#include "storage/SafeWrite.h"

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

// What a map without a restriction section gives on loading, and the kinds of file
// a set is read from, as messages name them.
extern const char* const kNoRestrictionInfo;
extern const char* const kKindsItOpens;

// Runs the load command for the file's kind as if its open dialog had been answered
// with `path`, closing steps and all; a name of another kind gets the error box.
void LoadByName(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set, const std::string& path);
// The files named when the program was started: none, one to load, or too many.
void LoadFromArguments(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set,
                       const std::vector<std::string>& arguments);

// How a command opens a file it reads: for reading and writing, as the window's load
// commands open it, or for reading only, as vossik-cli reads what it only reads.
enum class Access { ReadWrite, ReadOnly };

// Each file operation of the commands, without any dialog or message. A read tells
// the file's stamp as it read it, when asked; a write given that stamp leaves alone
// a file changed since. The writes return whether the file's bytes change; given a
// batch, a write that replaces its file is done when the batch is committed.
Block ReadVskFile(const std::string& path, Access access = Access::ReadWrite, FileStamp* stamp = nullptr);
bool WriteVskFile(const std::string& path, const Block& block, WritePolicy policy = WritePolicy::Write,
                  RewriteBatch* batch = nullptr, const std::optional<FileStamp>& readAs = std::nullopt);
Block ReadSavedGameBlock(const std::string& path, Access access = Access::ReadWrite, FileStamp* stamp = nullptr);
bool WriteSavedGameBlock(const std::string& path, const Block& block, WritePolicy policy = WritePolicy::Write,
                         RewriteBatch* batch = nullptr, const std::optional<FileStamp>& readAs = std::nullopt);
// The map's first restriction section, or nothing when it has none.
std::optional<Block> ReadMapBlock(const std::string& path, Access access = Access::ReadWrite,
                                  FileStamp* stamp = nullptr);
bool WriteRestrictionsIntoPud(const std::string& path, const Block& block, WritePolicy policy = WritePolicy::Write,
                              RewriteBatch* batch = nullptr, const std::optional<FileStamp>& readAs = std::nullopt);
bool RemoveRestrictionsFromPud(const std::string& path, WritePolicy policy = WritePolicy::Write,
                               RewriteBatch* batch = nullptr, const std::optional<FileStamp>& readAs = std::nullopt);

// The three kinds of file a restriction set is read from and written to, told by
// the name's extension in any letter case: how each is read and written, and the
// window's command that loads it.
struct SetFormat {
  const char* extension;
  // The block the file holds; nothing for a map without restrictions.
  std::optional<Block> (*read)(const std::string& path, Access access, FileStamp* stamp);
  bool (*write)(const std::string& path, const Block& block, WritePolicy policy, RewriteBatch* batch,
                const std::optional<FileStamp>& readAs);
  void (*load)(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set);
};
// The format a name stands for, or nothing for a name of another kind.
const SetFormat* FormatOfPath(const std::string& path);

constexpr std::uint64_t kSavedGameBlockOffset = 52;
constexpr std::uint64_t kSavedGameMinimumSize = kSavedGameBlockOffset + kBlockSize;  // 436

}  // namespace vossik::storage
