// The page's WebAssembly module: the restriction set, the formats and the commands of
// the desktop program, and its saved-game editor, with the windows' texts, for the
// page's own controls.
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
#include "savedgame/EditorTexts.h"
#include "savedgame/GameEditor.h"
#include "savedgame/Objectives.h"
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

// A message box, {caption, icon, text}, added to `messages`.
void Show(val& messages, const char* caption, const char* icon, const std::string& text) {
  val message = val::object();
  message.set("caption", caption);
  message.set("icon", icon);
  message.set("text", text);
  messages.call<void>("push", message);
}

// Runs `work` on the file `name`, holding `input` when given, in emscripten's file
// system; `output` gets the file's bytes afterwards. False when the file is not there
// then. The file keeps its own name in a folder of its own, so that messages name it
// as the user knows it.
bool RunOnFile(const std::string& name, const std::vector<std::uint8_t>* input,
               const std::function<void(const std::string& path)>& work, std::vector<std::uint8_t>& output) {
  namespace fs = std::filesystem;
  const fs::path folder = "/files";
  output.clear();
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  const std::string path = fs::path(name).filename().string();
  if (input) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(input->data()),
                                                         static_cast<std::streamsize>(input->size()));
  work(path);
  std::ifstream written(path, std::ios::binary);
  const bool there = static_cast<bool>(written);
  if (there) output.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
  written.close();
  fs::current_path("/");
  fs::remove_all(folder);
  return there;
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
  texts.set("extrasMenu", kExtrasMenuCaption);
  texts.set("editSavedGame", kEditSavedGameCaption);
  return texts;
}

// The saved-game editor's and the objective browser's texts, from the table the
// windows show them from.
val SavedGameTexts() {
  val texts = val::object();
  val controls = val::object();
  for (const savedgame::ControlText& control : savedgame::EditorControls) {
    val entry = val::object();
    entry.set("caption", control.caption);
    entry.set("hint", control.hint);
    controls.set(control.name, entry);
  }
  texts.set("controls", controls);
  val boxes = val::array();
  for (const savedgame::BoxField& field : savedgame::BoxFields) {
    val box = val::object();
    box.set("name", field.name);
    box.set("objective", field.objective);
    boxes.call<void>("push", box);
  }
  texts.set("boxes", boxes);
  texts.set("eras", ArrayOf(savedgame::EraNames));
  texts.set("levels", ArrayOf(savedgame::LevelItems()));
  texts.set("warningCaption", savedgame::kWarningCaption);
  texts.set("noGameLoaded", savedgame::kNoGameLoaded);
  texts.set("rescueReminder", savedgame::kRescueReminder);
  return texts;
}

// One built-in objective as the browser shows it.
val Objective(int number) {
  const int shown = savedgame::ClampObjective(number);
  val objective = val::object();
  objective.set("number", shown);
  objective.set("status", savedgame::ObjectiveStatusLine(shown));
  objective.set("lines", ArrayOf(savedgame::ObjectiveLines(shown)));
  objective.set("remindsOfRescue", savedgame::NeedsRescueCount(shown));
  objective.set("last", savedgame::kObjectiveCount - 1);
  return objective;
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
    return OnFile(name, withInput, [&](const std::string& path) {
      answer_ = path;
      if (entry && entry->runFile) entry->runFile(*this, dialogs_, set_);
    });
  }

  // Loads the file as the load command for its name's kind does, as `Run` runs a command.
  val Load(const std::string& name, bool withInput) {
    return OnFile(name, withInput, [&](const std::string& path) {
      answer_ = path;
      commands::LoadByName(*this, dialogs_, set_, path);
    });
  }

  val Output() const {
    if (!hasOutput_) return val::null();
    return val(emscripten::typed_memory_view(output_.size(), output_.data()));
  }

  bool RunFileDialog(commands::FileDialogSpec& dialog) override {
    dialog.fileName = answer_;
    return true;
  }
  void ShowError(const std::string& text) override { Show(messages_, kErrorCaption, "error", text); }
  void ShowInformation(const std::string& text) override {
    Show(messages_, kInformationCaption, "information", text);
  }
  void Redisplay() override {}  // the page shows the set anew after every command
  void MarkUnmodified() override { modified_ = false; }

 private:
  val OnFile(const std::string& name, bool withInput, const std::function<void(const std::string& path)>& work) {
    messages_ = val::array();
    hasOutput_ = RunOnFile(name, withInput ? &input_ : nullptr, work, output_);
    input_.clear();
    return messages_;
  }

  RestrictionSet set_;
  commands::FileDialogs dialogs_;
  bool modified_ = false;
  std::string answer_;  // the file the command's dialog is answered with
  std::vector<std::uint8_t> input_, output_;
  bool hasOutput_ = false;
  val messages_ = val::array();
};

// The saved-game editor: the page tells it what the user did, by the controls'
// names, and shows what it answers: what the controls show now, and the message of
// an entry it refused.
class GameEditor : public commands::FrameHost {
 public:
  val Input(std::size_t size) {
    input_.assign(size, 0);
    return val(emscripten::typed_memory_view(input_.size(), input_.data()));
  }

  // Loads the game whose bytes are in `Input`; the messages it showed, as the window's.
  val Load(const std::string& name) {
    messages_ = val::array();
    std::vector<std::uint8_t> unused;
    RunOnFile(name, &input_, [&](const std::string& path) { commands::RunGuarded(*this, [&] { model_.Load(path); }); },
              unused);
    input_.clear();
    return messages_;
  }

  // The whole game as the editor holds it, which is what a save writes.
  val Bytes() const {
    const storage::Bytes& bytes = model_.Image().Bytes();
    return val(emscripten::typed_memory_view(bytes.size(), bytes.data()));
  }

  // What every control shows, by its name.
  val Shown() const {
    val boxes = val::object();
    for (const savedgame::BoxField& field : savedgame::BoxFields) boxes.set(field.name, model_.TextOf(field.box));
    val shown = val::object();
    shown.set("boxes", boxes);
    shown.set("titleLimit", model_.TitleLimit());
    shown.set("era", model_.Era());
    shown.set("customGame", model_.Image().CustomGame());
    shown.set("fog", model_.Image().Fog());
    shown.set("level", model_.Level());
    shown.set("objective", kObjectiveRadios[static_cast<std::size_t>(model_.Objective())]);
    shown.set("heroesOnly", model_.HeroesOnly());
    shown.set("builtinCaption", model_.BuiltinButtonCaption());
    return shown;
  }

  val Enter(const std::string& box, const std::string& text) {
    const savedgame::BoxField* field = savedgame::BoxNamed(box);
    return field ? Told(model_.Enter(field->box, text)) : Told({});
  }
  void ChooseEra(int index) { model_.ChooseEra(index); }
  void SetCustomGame(bool on) { model_.SetCustomGame(on); }
  void SetFog(bool on) { model_.SetFog(on); }
  val ChooseLevel(int index) { return Told(model_.ChooseLevel(index)); }
  val ChooseObjective(const std::string& radio, const std::string& rescueText) {
    for (std::size_t kind = 0; kind < std::size(kObjectiveRadios); ++kind)
      if (radio == kObjectiveRadios[kind])
        return Told(model_.ChooseObjective(static_cast<savedgame::ObjectiveKind>(kind), rescueText));
    return Told({});
  }
  val ChooseHeroesOnly(bool heroesOnly, const std::string& rescueText) {
    return Told(model_.ChooseHeroesOnly(heroesOnly, rescueText));
  }
  int BrowserStart() const { return model_.BrowserStart(); }
  val ObjectiveChosen(int number) { return Told(model_.ObjectiveChosen(number)); }
  void NothingLoaded() { model_.NothingLoaded(); }

  // The page has picked the game before it asks for the load.
  bool RunFileDialog(commands::FileDialogSpec&) override { return true; }
  void ShowError(const std::string& text) override { Show(messages_, kErrorCaption, "error", text); }

 private:
  // The objective radio buttons, in the order of the kinds of objective.
  static constexpr const char* kObjectiveRadios[] = {"RbBuiltin", "RbDestroyAll", "RbRescue", "RbManual"};

  // {refused: the error box's text or null, refilled}
  static val Told(const savedgame::Outcome& outcome) {
    val told = val::object();
    told.set("refused", outcome.refused ? val(*outcome.refused) : val::null());
    told.set("refilled", outcome.refilled);
    return told;
  }

  savedgame::GameEditor model_;
  std::vector<std::uint8_t> input_;
  val messages_ = val::array();
};

EMSCRIPTEN_BINDINGS(vossik) {
  emscripten::function("texts", &Texts);
  emscripten::function("savedGameTexts", &SavedGameTexts);
  emscripten::function("objective", &Objective);
  emscripten::class_<GameEditor>("GameEditor")
      .constructor<>()
      .function("input", &GameEditor::Input)
      .function("load", &GameEditor::Load)
      .function("bytes", &GameEditor::Bytes)
      .function("shown", &GameEditor::Shown)
      .function("enter", &GameEditor::Enter)
      .function("chooseEra", &GameEditor::ChooseEra)
      .function("setCustomGame", &GameEditor::SetCustomGame)
      .function("setFog", &GameEditor::SetFog)
      .function("chooseLevel", &GameEditor::ChooseLevel)
      .function("chooseObjective", &GameEditor::ChooseObjective)
      .function("chooseHeroesOnly", &GameEditor::ChooseHeroesOnly)
      .function("browserStart", &GameEditor::BrowserStart)
      .function("objectiveChosen", &GameEditor::ObjectiveChosen)
      .function("nothingLoaded", &GameEditor::NothingLoaded);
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
