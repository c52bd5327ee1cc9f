#include "storage/Commands.h"

#include <algorithm>

#include "storage/FileIO.h"
#include "storage/PudFile.h"
#include "storage/SafeWrite.h"

namespace vossik::storage {

namespace {

const char* const kVskFilter = "Vossik files (*.vsk)|*.vsk|All files (*.*)|*.*";
const char* const kPudFilter = "WarCraft 2 custom scenarios (*.pud)|*.pud|All files (*.*)|*.*";
const char* const kSavFilter = "WarCraft2 saved games (*.sav)|*.sav|All files (*.*)|*.*";

const char* const kSaveToPudTitle = "Select a PUD to add restriction info to";
const char* const kRemoveFromPudTitle = "Select a PUD to remove restriction info from";

FileDialogSpec MakeDialog(FileDialogSpec::Kind kind, const char* title, const char* filter,
                          const char* defaultExt, bool mustExist) {
  FileDialogSpec d;
  d.kind = kind;
  d.title = title;
  d.filter = filter;
  d.defaultExt = defaultExt;
  d.fileMustExist = mustExist;
  d.overwritePrompt = !mustExist;
  return d;
}

// Runs the file work and turns any failure into the error box; true when it succeeded.
template <typename Work>
bool Guarded(StorageHost& host, Work work) {
  try {
    work();
    return true;
  } catch (...) {
    host.ShowError(CurrentFailureText());
    return false;
  }
}

// The common road of the three loads: dialog, defaults, guarded read, redisplay
// (also after a failure, so the boxes never show what the set no longer holds),
// then the name for the matching save dialog, the caption and the summary.
template <typename Read>
void RunLoad(StorageHost& host, FileDialogSpec& dialog, FileDialogSpec& saveDialog,
             RestrictionSet& set, Read read) {
  if (!host.RunFileDialog(dialog)) return;
  set.ResetAllSections();
  bool loaded = false;
  Guarded(host, [&] { loaded = read(dialog.fileName); });
  host.Redisplay();
  if (loaded) saveDialog.fileName = dialog.fileName;
  host.MarkUnmodified();
  host.UpdateSummary(-1);
}

template <typename Write>
void RunSave(StorageHost& host, FileDialogSpec& dialog, Write write) {
  if (!host.RunFileDialog(dialog)) return;
  // Only a save that wrote its file may drop the mark: after a failure the edits
  // are still unsaved, and the caption must keep saying so.
  if (Guarded(host, [&] { write(dialog.fileName); })) host.MarkUnmodified();
}

}  // namespace

StorageDialogs::StorageDialogs()
    : VSKOpenDialog(MakeDialog(FileDialogSpec::Kind::Open, "Select a .VSK file to open", kVskFilter, ".vsk", true)),
      VSKSaveDialog(MakeDialog(FileDialogSpec::Kind::Save, "Save .VSK file as", kVskFilter, "", false)),
      OpenDialog(MakeDialog(FileDialogSpec::Kind::Open, "Select a PUD to load restriction info from", kPudFilter,
                            ".pud", true)),
      SaveDialog(MakeDialog(FileDialogSpec::Kind::Save, kSaveToPudTitle, kPudFilter, "", true)),
      SGOpenDialog(MakeDialog(FileDialogSpec::Kind::Open, "Select saved game to load restriction info from",
                              kSavFilter, ".sav", true)),
      SGSaveDialog(MakeDialog(FileDialogSpec::Kind::Save, "Select a saved game to add restriction info to",
                              kSavFilter, "", true)) {}

Block ReadVskFile(const std::string& path) {
  File file = File::OpenExisting(path);
  if (file.Size() != kBlockSize) throw StorageError("Invalid .VSK file.");
  Block block;
  file.Read(block.data(), block.size());
  file.Close();
  return block;
}

void WriteVskFile(const std::string& path, const Block& block) {
  RewriteFile(path, Bytes(block.begin(), block.end()));
}

Block ReadSavedGameBlock(const std::string& path) {
  File file = File::OpenExisting(path);
  if (file.Size() < kSavedGameMinimumSize) throw StorageError("Invalid saved game file.");
  file.Seek(kSavedGameBlockOffset);
  Block block;
  file.Read(block.data(), block.size());
  file.Close();
  return block;
}

void WriteSavedGameBlock(const std::string& path, const Block& block) {
  File file = File::OpenExisting(path);
  if (file.Size() < kSavedGameMinimumSize) throw StorageError("Invalid saved game file.");
  // The whole game goes through the safe rewrite: even a block written in place
  // can fail half-way and leave a game that is neither the old nor the new one.
  const FileStamp stamp = file.Stamp();
  Bytes game = file.ReadAll();
  file.Close();
  std::copy(block.begin(), block.end(), game.begin() + static_cast<std::ptrdiff_t>(kSavedGameBlockOffset));
  RewriteFile(path, game, stamp);
}

namespace {

// Reads the whole map, runs a walk over it and writes the result back; a map the
// walk refuses is left untouched.
template <typename Walk>
void RewriteMap(const std::string& path, Walk walk) {
  FileStamp stamp;
  const auto result = walk(ReadWholeFile(path, &stamp));
  if (!result) throw StorageError("Invalid PUD file.");
  RewriteFile(path, *result, stamp);
}

}  // namespace

void WriteRestrictionsIntoPud(const std::string& path, const Block& block) {
  RewriteMap(path, [&](const Bytes& map) { return EditWalk(map, block); });
}

void RemoveRestrictionsFromPud(const std::string& path) { RewriteMap(path, RemovalWalk); }

void OpenVskFile(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set) {
  RunLoad(host, dialogs.VSKOpenDialog, dialogs.VSKSaveDialog, set, [&](const std::string& path) {
    set.FromBlock(ReadVskFile(path));
    return true;
  });
}

void SaveVskFile(StorageHost& host, StorageDialogs& dialogs, const RestrictionSet& set) {
  RunSave(host, dialogs.VSKSaveDialog, [&](const std::string& path) { WriteVskFile(path, set.ToBlock()); });
}

void LoadFromPud(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set) {
  RunLoad(host, dialogs.OpenDialog, dialogs.SaveDialog, set, [&](const std::string& path) {
    File file = File::OpenExisting(path);
    Block block;
    if (LoadRestrictionSection(file, block) == LoadWalkResult::NoRestrictionSection) {
      file.Close();
      host.ShowInformation("PUD doesn't contain restriction info. Using default values.");
      return false;
    }
    file.Close();
    set.FromBlock(block);
    return true;
  });
}

void SaveToPud(StorageHost& host, StorageDialogs& dialogs, const RestrictionSet& set) {
  dialogs.SaveDialog.title = kSaveToPudTitle;
  RunSave(host, dialogs.SaveDialog,
          [&](const std::string& path) { WriteRestrictionsIntoPud(path, set.ToBlock()); });
}

void RemoveFromPud(StorageHost& host, StorageDialogs& dialogs) {
  dialogs.SaveDialog.title = kRemoveFromPudTitle;
  if (!host.RunFileDialog(dialogs.SaveDialog)) return;
  Guarded(host, [&] { RemoveRestrictionsFromPud(dialogs.SaveDialog.fileName); });
}

void LoadFromSavedGame(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set) {
  RunLoad(host, dialogs.SGOpenDialog, dialogs.SGSaveDialog, set, [&](const std::string& path) {
    set.FromBlock(ReadSavedGameBlock(path));
    return true;
  });
}

void SaveToSavedGame(StorageHost& host, StorageDialogs& dialogs, const RestrictionSet& set) {
  RunSave(host, dialogs.SGSaveDialog,
          [&](const std::string& path) { WriteSavedGameBlock(path, set.ToBlock()); });
}

}  // namespace vossik::storage
