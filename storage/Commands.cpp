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

const char* const kNoRestrictionInfo = "PUD doesn't contain restriction info. Using default values.";
const char* const kKindsItOpens = "a restriction set (.vsk), a map (.pud) or a saved game (.sav)";

namespace {

// Opens a file to read a set from; a file an interrupted save left part old, part
// new is not read at all.
File OpenToRead(const std::string& path, Access access, FileStamp* stamp) {
  CheckNoInterruptedSave(path);
  File file = access == Access::ReadOnly ? File::OpenForReading(path) : File::OpenExisting(path);
  if (stamp) *stamp = file.Stamp();
  return file;
}

// The file to rewrite, opened under Vossik's lock: as it was read, when the caller
// read it (`readAs`).
File OpenToRewrite(const std::string& path, const std::optional<FileStamp>& readAs, FileStamp& stamp) {
  File file = File::OpenExisting(path);
  stamp = file.Stamp();
  if (readAs && !(stamp == *readAs)) throw StorageError(kChangedByAnotherProgram);
  return file;
}

}  // namespace

Block ReadVskFile(const std::string& path, Access access, FileStamp* stamp) {
  File file = OpenToRead(path, access, stamp);
  if (file.Size() != kBlockSize) throw StorageError("Invalid .VSK file.");
  Block block;
  file.Read(block.data(), block.size());
  file.Close();
  return block;
}

bool WriteVskFile(const std::string& path, const Block& block, WritePolicy policy, RewriteBatch* batch,
                  const std::optional<FileStamp>& readAs) {
  const Bytes bytes(block.begin(), block.end());
  return RewriteFile(path, Contents(bytes), readAs, policy, batch).changed;
}

Block ReadSavedGameBlock(const std::string& path, Access access, FileStamp* stamp) {
  File file = OpenToRead(path, access, stamp);
  if (file.Size() < kSavedGameMinimumSize) throw StorageError("Invalid saved game file.");
  file.Seek(kSavedGameBlockOffset);
  Block block;
  file.Read(block.data(), block.size());
  file.Close();
  return block;
}

bool WriteSavedGameBlock(const std::string& path, const Block& block, WritePolicy policy, RewriteBatch* batch,
                         const std::optional<FileStamp>& readAs) {
  const SaveLock lock(path);
  FileStamp stamp;
  File file = OpenToRewrite(path, readAs, stamp);
  const std::uint64_t size = stamp.size;
  if (size < kSavedGameMinimumSize) throw StorageError("Invalid saved game file.");
  file.Close();
  // The whole game goes through the safe rewrite: even a block written in place
  // can fail half-way and leave a game that is neither the old nor the new one.
  Contents game;
  game.Keep(0, kSavedGameBlockOffset);
  game.Add(block.data(), block.size());
  game.Keep(kSavedGameMinimumSize, size - kSavedGameMinimumSize);
  return RewriteFile(path, game, stamp, policy, batch).changed;
}

std::optional<Block> ReadMapBlock(const std::string& path, Access access, FileStamp* stamp) {
  File file = OpenToRead(path, access, stamp);
  Block block;
  const LoadWalkResult result = LoadRestrictionSection(file, block);
  file.Close();
  if (result == LoadWalkResult::NoRestrictionSection) return std::nullopt;
  return block;
}

namespace {

// Walks the map and writes it back; a map the walk refuses is left untouched. A map
// of the usual size is read once, whole, and written from memory; a larger one is
// told as runs of itself, which the rewrite copies in the kernel.
bool RewriteMap(const std::string& path, WritePolicy policy, const std::uint8_t* newSection, RewriteBatch* batch,
                const std::optional<FileStamp>& readAs) {
  // Locked before the map is read: another Vossik's save of it goes first or after.
  const SaveLock lock(path);
  FileStamp stamp;
  File file = OpenToRewrite(path, readAs, stamp);
  const std::uint64_t size = stamp.size;
  const bool inMemory = size <= kPieceSize;
  PieceBuffer whole;
  if (inMemory) {
    whole.Reserve(static_cast<std::size_t>(size));
    ReadFullyAt(file.Native(), whole.Data(), static_cast<std::size_t>(size), 0);
  }
  PieceReader map = inMemory ? PieceReader(whole.Data(), static_cast<std::size_t>(size)) : PieceReader(file.Native(), size);
  std::optional<Contents> contents = PlanMapRewrite(map, newSection);
  if (!contents) throw StorageError("Invalid PUD file.");
  if (inMemory) contents = contents->Borrowing(whole.Data());
  file.Close();
  return RewriteFile(path, *contents, stamp, policy, batch).changed;
}

}  // namespace

bool WriteRestrictionsIntoPud(const std::string& path, const Block& block, WritePolicy policy, RewriteBatch* batch,
                              const std::optional<FileStamp>& readAs) {
  const auto section = AlowSection(block);
  return RewriteMap(path, policy, section.data(), batch, readAs);
}

bool RemoveRestrictionsFromPud(const std::string& path, WritePolicy policy, RewriteBatch* batch,
                               const std::optional<FileStamp>& readAs) {
  return RewriteMap(path, policy, nullptr, batch, readAs);
}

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
    const std::optional<Block> block = ReadMapBlock(path);
    if (!block) {
      host.ShowInformation(kNoRestrictionInfo);
      return false;
    }
    set.FromBlock(*block);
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

namespace {

// Passes everything to the window, but answers the command's one dialog itself.
class AnsweringHost : public StorageHost {
 public:
  AnsweringHost(StorageHost& host, std::string path) : host_(host), path_(std::move(path)) {}
  bool RunFileDialog(FileDialogSpec& dialog) override {
    dialog.fileName = path_;
    return true;
  }
  void ShowError(const std::string& text) override { host_.ShowError(text); }
  void ShowInformation(const std::string& text) override { host_.ShowInformation(text); }
  void Redisplay() override { host_.Redisplay(); }
  void MarkUnmodified() override { host_.MarkUnmodified(); }
  void UpdateSummary(int section) override { host_.UpdateSummary(section); }

 private:
  StorageHost& host_;
  std::string path_;
};

}  // namespace

const SetFormat* FormatOfPath(const std::string& path) {
  static const SetFormat kFormats[] = {
      {"vsk", [](const std::string& p, Access a, FileStamp* s) { return std::optional<Block>(ReadVskFile(p, a, s)); },
       WriteVskFile, OpenVskFile},
      {"pud", ReadMapBlock, WriteRestrictionsIntoPud, LoadFromPud},
      {"sav",
       [](const std::string& p, Access a, FileStamp* s) { return std::optional<Block>(ReadSavedGameBlock(p, a, s)); },
       WriteSavedGameBlock, LoadFromSavedGame},
  };
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return nullptr;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const SetFormat& format : kFormats)
    if (extension == format.extension) return &format;
  return nullptr;
}

void LoadByName(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set, const std::string& path) {
  AnsweringHost answered(host, path);
  if (const SetFormat* format = FormatOfPath(path)) return format->load(answered, dialogs, set);
  host.ShowError("An error occured: " + path + " is not a file Vossik opens: it opens " + kKindsItOpens + ".");
}

void LoadFromArguments(StorageHost& host, StorageDialogs& dialogs, RestrictionSet& set,
                       const std::vector<std::string>& arguments) {
  if (arguments.empty()) return;
  if (arguments.size() == 1) return LoadByName(host, dialogs, set, arguments[0]);
  host.ShowError("An error occured: Vossik opens one file at a time, " + std::string(kKindsItOpens) + "; it was given " +
                 std::to_string(arguments.size()) + ".");
}

}  // namespace vossik::storage
