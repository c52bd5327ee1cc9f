// The page's WebAssembly module: the restriction set, the formats and the commands of
// the desktop program, with the window's texts, for the page's own controls.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "commands/CommandTable.h"
#include "core/RestrictionSet.h"
#include "core/Summary.h"
#include "core/WindowTexts.h"
#include "storage/formats/Formats.h"

namespace vossik::web {

using emscripten::val;

namespace {

const char* KindName(commands::CommandKind kind) {
  switch (kind) {
    case commands::CommandKind::Load: return "load";
    case commands::CommandKind::Save: return "save";
    case commands::CommandKind::Bulk: return "bulk";
  }
  return "";
}

template <typename Strings>
val ArrayOf(const Strings& strings) {
  val array = val::array();
  for (const auto& text : strings) array.call<void>("push", std::string(text));
  return array;
}

}  // namespace

// Every text the page shows, from the tables the window shows them from.
val Texts() {
  val texts = val::object();
  texts.set("caption", kWindowCaption);
  texts.set("modifiedMark", kModifiedMark);
  texts.set("onlyForSavedGames", kOnlyForSavedGames);
  texts.set("playerLabel", kPlayerLabel);
  texts.set("showSummary", kShowSummary);
  texts.set("summaryCaption", kSummaryCaption);
  texts.set("errorCaption", kErrorCaption);
  texts.set("informationCaption", kInformationCaption);
  texts.set("kindsItOpens", storage::kKindsItOpens);
  texts.set("players", ArrayOf(PlayerNames));

  val sections = val::array();
  for (const SectionInfo& info : Sections) {
    // A box stands for each named bit; the rest are hidden, as in the window.
    std::vector<std::string> boxes;
    for (int bit = 0; bit < 32; ++bit)
      boxes.push_back(bit <= info.lastNamedBit && info.names[bit][0] != '\0' ? info.names[bit] : "");
    val section = val::object();
    section.set("caption", info.caption);
    section.set("boxes", ArrayOf(boxes));
    section.set("savedGameOnly", info.savedGameOnly);
    sections.call<void>("push", section);
  }
  texts.set("sections", sections);

  // The commands, each with what the page needs to offer it: a file command's kind
  // of file, and whether it makes a new file or writes into one that is there.
  const commands::FileDialogs dialogs;
  val commandList = val::array();
  for (const commands::Command& command : commands::CommandTable) {
    val item = val::object();
    item.set("name", command.name);
    item.set("kind", KindName(command.kind));
    item.set("group", command.group);
    item.set("caption", command.caption);
    item.set("hint", command.hint);
    item.set("needsPlayer", command.needsPlayer);
    if (command.dialog) {
      const commands::FileDialogSpec& dialog = dialogs.*command.dialog;
      item.set("fileType", dialog.fileType);
      item.set("newFile", !dialog.fileMustExist);
    }
    commandList.call<void>("push", item);
  }
  texts.set("commands", commandList);
  texts.set("fileMenu", kFileMenuCaption);
  return texts;
}

// The restriction set the page edits and the window's commands run on it. A command
// works on a file in emscripten's file system, put there from the bytes the page
// holds and read back from it when the command is done.
class Editor : public commands::Host {
 public:
  Editor() {
    // As the window does when it is first shown.
    set_.ResetAllSections();
  }

  unsigned WordOf(int section, int player) const {
    if (!IsSectionIndex(section) || !IsPlayerIndex(player)) return 0;
    return set_.SectionArray(section)[static_cast<std::size_t>(player)];
  }

  // A click on a check box: the one edit that marks the set modified.
  void SetBit(int section, int player, unsigned mask, bool on) {
    if (!IsSectionIndex(section) || !IsPlayerIndex(player)) return;
    set_.SetBit(section, player, mask, on);
    modified_ = true;
  }

  // A bulk button, by its name; they leave the mark as it is, as the window's do.
  void Bulk(const std::string& name, int section, int player) {
    const commands::Command* command = commands::CommandNamed(name);
    if (command && command->edit && commands::CanRun(*command, section, player)) command->edit(set_, section, player);
  }

  bool Modified() const { return modified_; }
  std::string Caption() const { return std::string(kWindowCaption) + (modified_ ? kModifiedMark : ""); }

  std::string Summary() const {
    std::string text;
    for (const std::string& row : SummaryText(set_)) text += row + "\n";
    return text;
  }

  // Room in the module's memory for the bytes of the file the next command runs on.
  val Input(std::size_t size) {
    input_.assign(size, 0);
    return val(emscripten::typed_memory_view(input_.size(), input_.data()));
  }

  // Runs a File menu command, by its name in the table of commands, on the file
  // `name` whose bytes are in `Input` (none for a .vsk file being saved), as if its
  // dialog had been answered with that file. Returns the messages it showed, each
  // {caption, icon, text}, and the file's bytes afterwards (`Output`), or nothing
  // when the file is not there.
  val Run(const std::string& command, const std::string& name, bool withInput) {
    const commands::Command* entry = commands::CommandNamed(command);
    return OnFile(name, withInput, [&](const std::string&) {
      if (entry && entry->runFile) entry->runFile(*this, dialogs_, set_);
    });
  }

  // Loads the file as the load command for its name's kind does, as `Run` runs a command.
  val Load(const std::string& name, bool withInput) {
    return OnFile(name, withInput, [&](const std::string& path) { commands::LoadByName(*this, dialogs_, set_, path); });
  }

  val Output() const {
    if (!hasOutput_) return val::null();
    return val(emscripten::typed_memory_view(output_.size(), output_.data()));
  }

  bool RunFileDialog(commands::FileDialogSpec& dialog) override {
    dialog.fileName = answer_;
    return true;
  }
  void ShowError(const std::string& text) override { Show(kErrorCaption, "error", text); }
  void ShowInformation(const std::string& text) override { Show(kInformationCaption, "information", text); }
  void Redisplay() override {}  // the page shows the set anew after every command
  void MarkUnmodified() override { modified_ = false; }

 private:
  val OnFile(const std::string& name, bool withInput, const std::function<void(const std::string& path)>& work) {
    messages_ = val::array();
    output_.clear();
    hasOutput_ = false;
    namespace fs = std::filesystem;
    // The file keeps its own name in a folder of its own, so that messages name it
    // as the user knows it.
    const fs::path folder = "/files";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::current_path(folder);
    const std::string path = fs::path(name).filename().string();
    if (withInput) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(input_.data()),
                                                               static_cast<std::streamsize>(input_.size()));
    input_.clear();
    answer_ = path;
    work(path);
    std::ifstream written(path, std::ios::binary);
    if (written) {
      output_.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
      hasOutput_ = true;
    }
    fs::current_path("/");
    fs::remove_all(folder);
    return messages_;
  }

  void Show(const char* caption, const char* icon, const std::string& text) {
    val message = val::object();
    message.set("caption", caption);
    message.set("icon", icon);
    message.set("text", text);
    messages_.call<void>("push", message);
  }

  RestrictionSet set_;
  commands::FileDialogs dialogs_;
  bool modified_ = false;
  std::string answer_;
  std::vector<std::uint8_t> input_, output_;
  bool hasOutput_ = false;
  val messages_ = val::array();
};

EMSCRIPTEN_BINDINGS(vossik) {
  emscripten::function("texts", &Texts);
  emscripten::class_<Editor>("Editor")
      .constructor<>()
      .function("wordOf", &Editor::WordOf)
      .function("setBit", &Editor::SetBit)
      .function("bulk", &Editor::Bulk)
      .function("modified", &Editor::Modified)
      .function("caption", &Editor::Caption)
      .function("summary", &Editor::Summary)
      .function("input", &Editor::Input)
      .function("run", &Editor::Run)
      .function("load", &Editor::Load)
      .function("output", &Editor::Output);
}

}  // namespace vossik::web
