// vossik-cli: Vossik's restriction commands for the shell, for one file or a whole
// folder of maps at once. Exit status: 0 when every file was done, 1 when any
// failed, 2 for wrong usage. `diff` exits as diff(1) does: 0 for the same sets,
// 1 when they differ, 2 when a file cannot be read (or for wrong usage).
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "cli/EachFile.h"
#include "cli/Names.h"
#include "cli/SetText.h"
#include "commands/CommandTable.h"
#include "commands/Commands.h"
#include "core/Summary.h"
#include "storage/Errors.h"
#include "storage/SafeWrite.h"
#include "storage/Signals.h"
#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/Vsk.h"

using namespace vossik;

namespace {

// Exit statuses. `diff` uses them as diff(1) does: the same sets are done, sets
// that differ count as failed, and a file it cannot read as wrong usage.
enum Exit : int { kDone = 0, kFailed = 1, kWrongUsage = 2 };

storage::WritePolicy PolicyFor(bool dryRun) {
  return dryRun ? storage::WritePolicy::DryRun : storage::WritePolicy::Write;
}

// Reads the set a command starts from; a failure is reported as for any file.
std::optional<RestrictionSet> ReadInput(const std::string& path) {
  try {
    std::string note;
    RestrictionSet set = commands::ReadSetFrom(path, storage::Access::ReadOnly, &note);
    if (!note.empty()) std::cerr << storage::ShownName(path) << ": " << note << '\n';
    return set;
  } catch (...) {
    std::cerr << storage::ShownName(path) << ": " << storage::CurrentFailureMessage() << '\n';
    return std::nullopt;
  }
}

// The edit of `edit`, checked before any file is read.
struct Edit {
  std::string file;
  std::string section;
  int player = 0;
  std::vector<std::string> allow, deny;
  bool reset = false, clear = false, set = false;
  int copyPlayer = 0;
  bool dryRun = false;
};

// The window's bulk button each option of `edit` presses: the one for the section
// shown with --section, the one for all sections without.
struct BulkOption {
  bool Edit::*given;
  const char* thisSection;
  const char* allSections;
};
constexpr BulkOption kBulkOptions[] = {{&Edit::reset, "BtResetThis", "BtResetAll"},
                                       {&Edit::clear, "BtClearThis", "BtClearAll"},
                                       {&Edit::set, "BtSetThis", "BtSetAll"}};

void Press(const char* thisSection, const char* allSections, std::optional<int> section, int player,
           RestrictionSet& set) {
  commands::CommandNamed(section ? thisSection : allSections)->edit(set, section.value_or(0), player);
}

// Applies the edit to the set as the window's boxes and buttons do.
void ApplyEdit(const Edit& edit, std::optional<int> section, RestrictionSet& set) {
  for (const BulkOption& option : kBulkOptions)
    if (edit.*option.given) Press(option.thisSection, option.allSections, section, 0, set);
  if (edit.copyPlayer > 0) Press("BtDupThis", "BtDupAll", section, edit.copyPlayer - 1, set);
  for (const std::string& name : edit.allow) set.SetBit(*section, edit.player - 1, cli::BitsNamed(*section, name), true);
  for (const std::string& name : edit.deny) set.SetBit(*section, edit.player - 1, cli::BitsNamed(*section, name), false);
}

// Checks what the parser cannot: the section, the names, and one action at a time.
Exit CheckEdit(const Edit& edit, std::optional<int>& section) {
  if (!edit.section.empty()) {
    section = cli::SectionNamed(edit.section);
    if (!section) {
      std::cerr << "--section: no section " << storage::ShownName("\"" + edit.section + "\"")
                << "; give a tab caption or a number from 1 to 6:";
      for (const SectionInfo& info : Sections) std::cerr << " \"" << info.caption << "\"";
      std::cerr << '\n';
      return kWrongUsage;
    }
  }
  const int actions = (!edit.allow.empty() || !edit.deny.empty()) + edit.reset + edit.clear + edit.set +
                      (edit.copyPlayer > 0);
  if (actions != 1) {
    std::cerr << "edit: give one of --allow/--deny (with --player), --reset, --clear, --set or --copy-player\n";
    return kWrongUsage;
  }
  if (!edit.allow.empty() || !edit.deny.empty()) {
    if (!section || edit.player == 0) {
      std::cerr << "edit: --allow and --deny need --section and --player\n";
      return kWrongUsage;
    }
    for (const auto* names : {&edit.allow, &edit.deny}) {
      for (const std::string& name : *names) {
        if (cli::BitsNamed(*section, name) != 0) continue;
        std::cerr << "edit: " << storage::ShownName("\"" + name + "\"") << " is no name in "
                  << Sections[static_cast<std::size_t>(*section)].caption
                  << "; nearest:";
        for (const std::string& near : cli::NearestNames(*section, name)) std::cerr << " \"" << near << "\"";
        std::cerr << '\n';
        return kWrongUsage;
      }
    }
  } else if (edit.player != 0) {
    std::cerr << "edit: --player goes with --allow or --deny\n";
    return kWrongUsage;
  }
  return kDone;
}

// Each subcommand is set up by a function of its own, which owns its options; the
// command's callback leaves its exit status in `status`.

void AddShow(CLI::App& app, int& status) {
  struct Options {
    std::string file;
    bool json = false;
  };
  const auto o = std::make_shared<Options>();
  auto* show = app.add_subcommand("show", "Prints the restriction set of a .vsk, .pud or .sav as the summary window shows it");
  show->add_option("FILE", o->file, "the file to read")->required();
  show->add_flag("--json", o->json, "every section with the words of all sixteen slots and the names each player may use");
  show->callback([o, &status] {
    const auto set = ReadInput(o->file);
    if (!set) return void(status = kFailed);
    if (o->json) {
      std::cout << cli::ToJson(*set) << '\n';
      return;
    }
    for (const std::string& row : SummaryText(*set)) std::cout << row << '\n';
  });
}

void AddExport(CLI::App& app, int& status) {
  struct Options {
    std::string file, out;
  };
  const auto o = std::make_shared<Options>();
  auto* exportSet = app.add_subcommand("export", "Writes the restriction set of a .vsk, .pud or .sav as a .vsk file");
  exportSet->add_option("FILE", o->file, "the file to read")->required();
  exportSet->add_option("OUT", o->out, "the .vsk file to write")->required();
  exportSet->callback([o, &status] {
    // A map or a saved game given as OUT by a slip would lose all it holds to 384 bytes.
    const storage::SetFormat* out = storage::FormatOfPath(o->out);
    if (!out || std::string(out->extension) != "vsk") {
      std::cerr << "export: OUT must be a .vsk file, not " << storage::ShownName(o->out) << '\n';
      return void(status = kWrongUsage);
    }
    const auto set = ReadInput(o->file);
    if (!set) return void(status = kFailed);
    status = cli::ForEachFile({o->out}, false, [&](const std::string& path, std::vector<std::string>&,
                                                   storage::RewriteBatch* batch) {
      return storage::WriteVskFile(path, set->ToBlock(), storage::WritePolicy::Write, batch);
    });
  });
}

void AddApply(CLI::App& app, int& status) {
  struct Options {
    std::string set;
    std::vector<std::string> files;
    bool dryRun = false;
  };
  const auto o = std::make_shared<Options>();
  auto* apply = app.add_subcommand("apply", "Writes the restriction set read from SET into each FILE");
  apply->add_option("SET", o->set, "a .vsk, .pud or .sav to take the set from")->required();
  apply->add_option("FILE", o->files, "maps, saved games or .vsk files to write it into")->required();
  apply->add_flag("--dry-run", o->dryRun, "tell what would change and write nothing");
  apply->callback([o, &status] {
    const auto set = ReadInput(o->set);
    if (!set) return void(status = kFailed);
    status = cli::ForEachFile(o->files, o->dryRun, [&](const std::string& path, std::vector<std::string>& details,
                                                       storage::RewriteBatch* batch) {
      if (o->dryRun) details = cli::Differences(commands::ReadSetFrom(path, storage::Access::ReadOnly), *set);
      return commands::WriteSetInto(path, *set, PolicyFor(o->dryRun), batch);
    });
  });
}

void AddRemove(CLI::App& app, int& status) {
  struct Options {
    std::vector<std::string> maps;
    bool dryRun = false;
  };
  const auto o = std::make_shared<Options>();
  auto* remove = app.add_subcommand("remove", "Takes the restrictions out of each map");
  remove->add_option("MAP", o->maps, "the maps")->required();
  remove->add_flag("--dry-run", o->dryRun, "tell which maps would change and write nothing");
  remove->callback([o, &status] {
    status = cli::ForEachFile(o->maps, o->dryRun, [&](const std::string& path, std::vector<std::string>&,
                                                      storage::RewriteBatch* batch) {
      return storage::RemoveRestrictionsFromPud(path, PolicyFor(o->dryRun), batch);
    });
  });
}

void AddEdit(CLI::App& app, int& status) {
  const auto edit = std::make_shared<Edit>();
  auto* command = app.add_subcommand(
      "edit", "Edits the set in FILE as the main window's check boxes and buttons do, and writes it back");
  command->add_option("FILE", edit->file, "a .vsk, .pud or .sav")->required();
  command->add_option("--section", edit->section, "a tab caption such as \"Allowed Spells\", or its number 1 to 6; "
                                                  "without it, --reset, --clear, --set and --copy-player act on all six");
  command->add_option("--player", edit->player, "the player slot, 1 to 16, for --allow and --deny")
      ->check(CLI::Range(1, kSlotCount));
  command->add_option("--allow", edit->allow, "names to allow the player, as the check boxes name them");
  command->add_option("--deny", edit->deny, "names to take from the player");
  command->add_flag("--reset", edit->reset, "the defaults for all sixteen slots");
  command->add_flag("--clear", edit->clear, "nothing allowed for all sixteen slots");
  command->add_flag("--set", edit->set, "everything allowed for all sixteen slots");
  command->add_option("--copy-player", edit->copyPlayer, "copies this player's settings, 1 to 16, to every slot")
      ->check(CLI::Range(1, kSlotCount));
  command->add_flag("--dry-run", edit->dryRun, "tell what would change and write nothing");
  command->callback([edit, &status] {
    std::optional<int> section;
    if ((status = CheckEdit(*edit, section)) != kDone) return;
    status = cli::ForEachFile({edit->file}, edit->dryRun, [&](const std::string& path, std::vector<std::string>& details,
                                                             storage::RewriteBatch* batch) {
      // Read and written under one lock, so that edits of one file run at once all
      // land, each on what the one before it wrote.
      std::optional<storage::SaveLock> lock;
      if (!edit->dryRun) lock.emplace(path);
      // Written only over the file it was computed from: the stamp of that one read.
      storage::FileStamp read;
      const RestrictionSet before = commands::ReadSetFrom(path, storage::Access::ReadOnly, nullptr, &read);
      RestrictionSet after = before;
      ApplyEdit(*edit, section, after);
      if (edit->dryRun) details = cli::Differences(before, after);
      return commands::WriteSetInto(path, after, PolicyFor(edit->dryRun), batch, read);
    });
  });
}

void AddDiff(CLI::App& app, int& status) {
  struct Options {
    std::string a, b;
  };
  const auto o = std::make_shared<Options>();
  auto* diff = app.add_subcommand("diff", "Lists, per section and player, the names allowed in one set and not the other");
  diff->add_option("A", o->a, "a .vsk, .pud or .sav")->required();
  diff->add_option("B", o->b, "another")->required();
  diff->callback([o, &status] {
    const auto a = ReadInput(o->a);
    const auto b = ReadInput(o->b);
    if (!a || !b) return void(status = kWrongUsage);
    const std::vector<std::string> lines = cli::Differences(*a, *b);
    for (const std::string& line : lines) std::cout << line << '\n';
    status = lines.empty() ? kDone : kFailed;
  });
}

void AddRestore(CLI::App& app, int& status) {
  struct Options {
    std::vector<std::string> files;
    bool keep = false;
  };
  const auto o = std::make_shared<Options>();
  auto* restore = app.add_subcommand(
      "restore", "Puts back the contents a file had before a save of it was interrupted, from the copy that save kept");
  restore->add_option("FILE", o->files, "files whose save was interrupted")->required();
  restore->add_flag("--keep", o->keep, "keep each file as it is instead, and remove the copy");
  restore->callback([o, &status] {
    const storage::EndingSignalsWait stopBetweenFiles;
    for (const std::string& file : o->files) {
      if (storage::EndingSignalsWait::Came()) break;
      try {
        if (o->keep) storage::KeepAfterInterruptedSave(file);
        else storage::RestoreInterruptedSave(file);
        std::cout << storage::ShownName(file) << (o->keep ? ": kept as it is\n" : ": restored\n");
      } catch (...) {
        std::cout.flush();
        std::cerr << storage::ShownName(file) << ": " << storage::CurrentFailureMessage() << '\n';
        status = kFailed;
      }
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
  // A closed pipe on standard output fails the report, never the saves.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  CLI::App app{"Reads and writes the unit, spell and upgrade restrictions of WarCraft II maps (.pud), saved "
               "games (.sav) and Vossik's own restriction sets (.vsk).",
               "vossik-cli"};
  app.set_version_flag("--version", std::string("vossik-cli ") + VOSSIK_VERSION);
  app.require_subcommand(1);
  // A name the parser refuses (one that looks like an option) comes quoted too.
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    std::string text = CLI::FailureMessage::simple(failed, e);
    const std::string what = e.what();
    if (text.rfind(what, 0) == 0) text = storage::ShownName(what) + text.substr(what.size());
    return text;
  });
  int status = kDone;
  for (const auto add : {AddShow, AddExport, AddApply, AddRemove, AddEdit, AddDiff, AddRestore}) add(app, status);
  // The names as UTF-8, which every storage call takes, on Windows too.
  const std::vector<std::string> arguments = cli::ProgramArguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kWrongUsage;
  }
  return status;
}
