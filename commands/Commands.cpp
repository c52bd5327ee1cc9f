/*
 * Runs the File menu's loads and saves, and the reads and writes by path that the shell uses. The
 * menu commands go through RunLoad or RunSave: these ask the host for a file through a
 * FileDialogSpec kept in FileDialogs, run the storage call under RunGuarded, so any exception
 * becomes an error message, and then update the modified mark and the caption. LoadByName reuses
 * the menu's load commands without showing a dialog, by wrapping the host in AnsweringHost and
 * choosing the command from the command table. ReadSetFrom and WriteSetInto skip dialogs and
 * dispatch on the format found from the path.
 */
#include "commands/Commands.h"

#include <algorithm>

#include "commands/CommandTable.h"
#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"

namespace vossik::commands {

using storage::Access;
using storage::FileStamp;
using storage::RewriteBatch;
using storage::SetFormat;
using storage::WritePolicy;

namespace {

const char* const kVskFilter = "Vossik files (*.vsk)|*.vsk|All files (*.*)|*.*";
const char* const kPudFilter = "WarCraft 2 custom scenarios (*.pud)|*.pud|All files (*.*)|*.*";
const char* const kSavFilter = "WarCraft2 saved games (*.sav)|*.sav|All files (*.*)|*.*";

const char* const kSaveToPudTitle = "Select a PUD to add restriction info to";
const char* const kRemoveFromPudTitle = "Select a PUD to remove restriction info from";

// overwritePrompt is always the opposite of mustExist. A dialog that must pick an existing file,
// like mapSaveDialog, never asks to overwrite; one that may name a new file, like vskSaveDialog,
// does.
FileDialogSpec MakeDialog(FileDialogSpec::Kind kind, const char* title, const char* filter,
                          const char* defaultExt, bool mustExist, const char* fileType) {
  FileDialogSpec d;
  d.kind = kind;
  d.title = title;
  d.filter = filter;
  d.defaultExt = defaultExt;
  d.fileMustExist = mustExist;
  d.overwritePrompt = !mustExist;
  d.fileType = fileType;
  return d;
}

// The common road of the three loads: dialog, defaults, guarded read, redisplay
// (also after a failure, so the boxes never show what the set no longer holds),
// then the name for the matching save dialog and the caption. The summary hears of
// the new set from the set itself.
template <typename Read>
void RunLoad(Host& host, FileDialogSpec& dialog, FileDialogSpec& saveDialog,
             RestrictionSet& set, Read read) {
  if (!host.RunFileDialog(dialog)) return;
  // Defaults go in before the read, so a read that throws or finds no block leaves a default set,
  // not the previous one.
  set.ResetAllSections();
  bool loaded = false;
  // readIt means no exception escaped, and loaded further needs the read to report a block. A PUD
  // with no restrictions is read but not loaded: it is recorded as used, but the save dialog keeps
  // its old file name.
  const bool readIt = RunGuarded(host, [&] { loaded = read(dialog.fileName); });
  host.Redisplay();
  if (loaded) saveDialog.fileName = dialog.fileName;
  // After either outcome the set was replaced by defaults or by the file's contents, so no user
  // edits remain unsaved.
  host.MarkUnmodified();
  if (readIt) host.FileUsed(dialog.fileName);
}

template <typename Write>
void RunSave(Host& host, FileDialogSpec& dialog, Write write) {
  if (!host.RunFileDialog(dialog)) return;
  // Only a save that wrote its file may drop the mark: after a failure the edits
  // are still unsaved, and the caption must keep saying so.
  if (RunGuarded(host, [&] { write(dialog.fileName); })) {
    host.MarkUnmodified();
    host.FileUsed(dialog.fileName);
  }
}

}  // namespace

FileDialogs::FileDialogs()
    : vskOpenDialog(
          MakeDialog(FileDialogSpec::Kind::Open, "Select a .VSK file to open", kVskFilter, ".vsk", true, "vsk")),
      vskSaveDialog(MakeDialog(FileDialogSpec::Kind::Save, "Save .VSK file as", kVskFilter, "", false, "vsk")),
      mapOpenDialog(MakeDialog(FileDialogSpec::Kind::Open, "Select a PUD to load restriction info from", kPudFilter,
                            ".pud", true, "pud")),
      mapSaveDialog(MakeDialog(FileDialogSpec::Kind::Save, kSaveToPudTitle, kPudFilter, "", true, "pud")),
      savedGameOpenDialog(MakeDialog(FileDialogSpec::Kind::Open, "Select saved game to load restriction info from",
                              kSavFilter, ".sav", true, "sav")),
      savedGameSaveDialog(MakeDialog(FileDialogSpec::Kind::Save, "Select a saved game to add restriction info to",
                              kSavFilter, "", true, "sav")) {}

SavedGameEditorDialogs::SavedGameEditorDialogs()
    : openDialog(
          MakeDialog(FileDialogSpec::Kind::Open, "Select saved game to load", kSavFilter, ".sav", true, "sav")),
      saveDialog(MakeDialog(FileDialogSpec::Kind::Save, "Save saved game as", kSavFilter, "", false, "sav")) {}

// Catches every exception, shows CurrentFailureText and returns false. The callers use the result
// to decide whether to clear the modified mark or record the file.
bool RunGuarded(FrameHost& host, const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (...) {
    host.ShowError(CurrentFailureText());
    return false;
  }
}

const char* const kNoRestrictionInfo = "PUD doesn't contain restriction info. Using default values.";
const char* const kErrorPrefix = "An error occured: ";

// Called here only inside catch handlers, where there is a current exception for storage to
// describe.
std::string CurrentFailureText() { return kErrorPrefix + storage::CurrentFailureMessage(); }

void OpenVskFile(Host& host, FileDialogs& dialogs, RestrictionSet& set) {
  RunLoad(host, dialogs.vskOpenDialog, dialogs.vskSaveDialog, set, [&](const std::string& path) {
    set.FromBlock(storage::ReadVskFile(path));
    // The VSK read yields a block or throws, so reaching this line always counts as loaded.
    return true;
  });
}

void SaveVskFile(Host& host, FileDialogs& dialogs, const RestrictionSet& set) {
  RunSave(host, dialogs.vskSaveDialog,
          [&](const std::string& path) { storage::WriteVskFile(path, set.ToBlock()); });
}

void LoadFromPud(Host& host, FileDialogs& dialogs, RestrictionSet& set) {
  RunLoad(host, dialogs.mapOpenDialog, dialogs.mapSaveDialog, set, [&](const std::string& path) {
    const std::optional<Block> block = storage::ReadMapBlock(path);
    if (!block) {
      // An information message rather than an error; the set stays at the defaults RunLoad put in.
      host.ShowInformation(kNoRestrictionInfo);
      return false;
    }
    set.FromBlock(*block);
    return true;
  });
}

void SaveToPud(Host& host, FileDialogs& dialogs, const RestrictionSet& set) {
  // mapSaveDialog is shared with RemoveFromPud, so each sets its own title before the dialog is
  // shown.
  dialogs.mapSaveDialog.title = kSaveToPudTitle;
  RunSave(host, dialogs.mapSaveDialog,
          [&](const std::string& path) { storage::WriteRestrictionsIntoPud(path, set.ToBlock()); });
}

void RemoveFromPud(Host& host, FileDialogs& dialogs) {
  dialogs.mapSaveDialog.title = kRemoveFromPudTitle;
  if (!host.RunFileDialog(dialogs.mapSaveDialog)) return;
  // Neither the mark nor the recent file changes, since taking restrictions out of a map leaves
  // the set being edited as it was.
  RunGuarded(host, [&] { storage::RemoveRestrictionsFromPud(dialogs.mapSaveDialog.fileName); });
}

void LoadFromSavedGame(Host& host, FileDialogs& dialogs, RestrictionSet& set) {
  RunLoad(host, dialogs.savedGameOpenDialog, dialogs.savedGameSaveDialog, set, [&](const std::string& path) {
    set.FromBlock(storage::ReadSavedGameBlock(path));
    return true;
  });
}

void SaveToSavedGame(Host& host, FileDialogs& dialogs, const RestrictionSet& set) {
  RunSave(host, dialogs.savedGameSaveDialog,
          [&](const std::string& path) { storage::WriteSavedGameBlock(path, set.ToBlock()); });
}

namespace {

// Passes everything to the window, but answers the command's one dialog itself.
class AnsweringHost : public Host {
 public:
  // Every dialog asked through this host gets the stored path and a yes, without anything being
  // shown.
  AnsweringHost(Host& host, std::string path) : host_(host), path_(std::move(path)) {}
  bool RunFileDialog(FileDialogSpec& dialog) override {
    dialog.fileName = path_;
    return true;
  }
  void ShowError(const std::string& text) override { host_.ShowError(text); }
  void ShowInformation(const std::string& text) override { host_.ShowInformation(text); }
  void Redisplay() override { host_.Redisplay(); }
  void MarkUnmodified() override { host_.MarkUnmodified(); }
  void FileUsed(const std::string& path) override { host_.FileUsed(path); }

 private:
  Host& host_;
  std::string path_;
};

}  // namespace

void LoadByName(Host& host, FileDialogs& dialogs, RestrictionSet& set, const std::string& path) {
  if (const SetFormat* format = storage::FormatOfPath(path)) {
    // The load command whose dialog picks files of this kind.
    AnsweringHost answered(host, path);
    for (const Command& command : CommandTable)
      if (command.kind == CommandKind::Load && (dialogs.*command.dialog).fileType == format->extension)
        return command.runFile(answered, dialogs, set);
  }
  // Reached when the path has no known format, or when no load command takes its kind.
  host.ShowError(kErrorPrefix + storage::ShownName(path) + " is not a file Vossik opens: it opens " +
                 storage::kKindsItOpens + ".");
}

void LoadFromArguments(Host& host, FileDialogs& dialogs, RestrictionSet& set,
                       const std::vector<std::string>& arguments) {
  // No arguments open nothing and show nothing. More than one loads nothing and reports the count,
  // so two arguments end with "it was given 2.".
  if (arguments.empty()) return;
  if (arguments.size() == 1) return LoadByName(host, dialogs, set, arguments[0]);
  host.ShowError(kErrorPrefix + std::string("Vossik opens one file at a time, ") + storage::kKindsItOpens +
                 "; it was given " + std::to_string(arguments.size()) + ".");
}

namespace {

// Throws StorageError for an unknown kind, so the callers by path never see a null format.
const SetFormat& FormatOrRefusal(const std::string& path) {
  const SetFormat* format = storage::FormatOfPath(path);
  if (!format) throw storage::StorageError(storage::ShownName(path) + " is not " + storage::kKindsItOpens);
  return *format;
}

}  // namespace

RestrictionSet ReadSetFrom(const std::string& path, Access access, std::string* note, FileStamp* stamp) {
  const SetFormat& format = FormatOrRefusal(path);
  RestrictionSet set;
  // A file with no restriction block yields the default set. If note is given it is set to
  // kNoRestrictionInfo, and a null note leaves that unreported.
  set.ResetAllSections();
  if (const auto block = format.read(path, access, stamp)) set.FromBlock(*block);
  else if (note) *note = kNoRestrictionInfo;
  return set;
}

bool WriteSetInto(const std::string& path, const RestrictionSet& set, WritePolicy policy, RewriteBatch* batch,
                  const std::optional<FileStamp>& readAs) {
  // The block is rebuilt from the set; policy, batch and the read stamp pass to the format's write
  // unchanged, and its result is returned.
  return FormatOrRefusal(path).write(path, set.ToBlock(), policy, batch, readAs);
}

}  // namespace vossik::commands
