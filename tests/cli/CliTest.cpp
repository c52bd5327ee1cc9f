// The built vossik-cli, run as a process on files the tests make: what it prints,
// what it writes, and that it writes the same bytes as the window's commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/Summary.h"
#include "commands/Commands.h"
#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"
#include "storage/TestFiles.h"

// Handed to posix_spawn so each child runs with the test process's own environment.
extern char** environ;

namespace vossik::test {
namespace {

// `status` stays -1 when the child could not be started or waited for; a child killed by a signal
// is reported as 128 plus the signal number, the way shells report it.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Reads the whole file; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fixture that runs the CLI as a separate process. `dir` holds the files under test and `output_`
// holds the captured output, so `dir.Entries()` sees only the tests' own files.
class Cli : public ::testing::Test {
 protected:
  // Every plain run reuses the tag "run", so each run overwrites the previous one's capture files;
  // `Finish` reads them straight away.
  Outcome Run(const std::vector<std::string>& arguments) { return Finish(Start(arguments, "run"), "run"); }
  // Run as an ordinary user, whom permission bits stop, when the tests run as root.
  Outcome RunAsUser(std::vector<std::string> arguments) {
    // As root, the CLI runs under setpriv with an unprivileged user and group and no supplementary
    // groups, so file permission bits apply. setpriv's options come first, then the CLI's path.
    if (::geteuid() == 0)
      arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", VOSSIK_CLI});
    // setpriv is used only as root; otherwise the CLI is run directly.
    return Finish(Start(arguments, "run", ::geteuid() == 0 ? "/usr/bin/setpriv" : VOSSIK_CLI), "run");
  }

  // Starts vossik-cli (or `program`) with its output going to files named after `tag`,
  // or its standard output to `out`.
  pid_t Start(std::vector<std::string> arguments, const std::string& tag, const char* program = VOSSIK_CLI,
              int out = -1) {
    // The program path becomes argv[0]. The `char*` pointers stay valid because `arguments` is a
    // local copy that lives until posix_spawn returns.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // With `out` given, the child's standard output is that descriptor, for example a pipe, and no
    // ".out" file is created, so `Finish` reads an empty `out`. Standard error always goes to a
    // file.
    if (out >= 0) posix_spawn_file_actions_adddup2(&files, out, 1);
    else posix_spawn_file_actions_addopen(&files, 1, output_.File(tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, output_.File(tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    // If the spawn fails, `child` stays -1, and `Finish` then reports a status of -1.
    if (posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ) != 0) child = -1;
    posix_spawn_file_actions_destroy(&files);
    return child;
  }

  // Waits for that one child, then reads both capture files whatever the status turned out to be.
  Outcome Finish(pid_t child, const std::string& tag) {
    Outcome outcome;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child)
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = Slurp(output_.File(tag + ".out"));
    outcome.err = Slurp(output_.File(tag + ".err"));
    return outcome;
  }

  // Writes the bytes under `dir` and returns the full path, for use as a command argument.
  std::string Make(const std::string& name, const Bytes& bytes) {
    WriteBytes(dir.File(name), bytes);
    return dir.File(name);
  }

  // A map with TYPE, ALOW, SIDE and UNIT sections whose contents come from the seed. ALOW is 384
  // bytes, the size of a block, and maps made from different seeds differ in every section.
  static Bytes Map(unsigned seed) {
    return Concat({Section("TYPE", 10, seed), Section("ALOW", 384, seed + 1), Section("SIDE", 16, seed + 2),
                   Section("UNIT", 200, seed + 3)});
  }

  // The default set with two changes: slot 1 (player 2) loses bit 3 of section 1, and slot 12 of
  // section 5 gets a word of its own. The tests below look for both.
  static RestrictionSet Edited() {
    RestrictionSet set;
    set.ResetAllSections();
    set.SetBit(1, 1, 1u << 3, false);
    set.SetBit(5, 12, 0x12345678u, true);  // upgrades in process
    return set;
  }

  TempDir dir;

 private:
  TempDir output_;
};

// The plain output must be exactly the summary rows, one per line. The JSON must carry all six
// sections, the word in section 5, slot 12, the player's display name, and an "allowed" list from
// which the name of the cleared bit 3 is missing.
TEST_F(Cli, ShowPrintsTheSummaryRowsAndJsonEveryWord) {
  const RestrictionSet set = Edited();
  const Block block = set.ToBlock();
  const std::string vsk = Make("set.vsk", Bytes(block.begin(), block.end()));
  const Outcome text = Run({"show", vsk});
  EXPECT_EQ(text.status, 0);
  std::string rows;
  for (const std::string& row : SummaryText(set)) rows += row + "\n";
  EXPECT_EQ(text.out, rows);

  const Outcome json = Run({"show", vsk, "--json"});
  ASSERT_EQ(json.status, 0);
  const auto parsed = nlohmann::json::parse(json.out);
  ASSERT_EQ(parsed["sections"].size(), 6u);
  EXPECT_EQ(parsed["sections"][5]["caption"], "Upgrades in process");
  EXPECT_EQ(parsed["sections"][5]["words"][12], 0x12345678u);
  EXPECT_EQ(parsed["sections"][1]["players"][1]["player"], "2 (Blue)");
  const auto& allowed = parsed["sections"][1]["players"][1]["allowed"];
  EXPECT_EQ(std::find(allowed.begin(), allowed.end(), Sections[1].names[3]), allowed.end());
}

// The twins receive the same block through the library's own write functions, so the CLI must
// produce the same bytes. The upper-case ".PUD" still counts as a map, and the 384-byte d.vsk is
// replaced by the block.
TEST_F(Cli, ExportApplyAndRemoveWriteWhatTheWindowCommandsWrite) {
  const Block block = Edited().ToBlock();
  const std::string source = Make("source.vsk", Bytes(block.begin(), block.end()));
  const Bytes game = Pattern(2000, 3);
  const std::vector<std::string> targets = {Make("a.pud", Map(10)), Make("b.PUD", Map(20)), Make("c.sav", game),
                                            Make("d.vsk", Bytes(384, 1))};
  const std::vector<std::string> twins = {Make("a2.pud", Map(10)), Make("b2.pud", Map(20)), Make("c2.sav", game)};
  storage::WriteRestrictionsIntoPud(twins[0], block);
  storage::WriteRestrictionsIntoPud(twins[1], block);
  storage::WriteSavedGameBlock(twins[2], block);

  const Outcome apply = Run({"apply", source, targets[0], targets[1], targets[2], targets[3]});
  EXPECT_EQ(apply.status, 0) << apply.err;
  EXPECT_EQ(apply.out, targets[0] + ": written\n" + targets[1] + ": written\n" + targets[2] + ": written\n" +
                           targets[3] + ": written\n");
  for (std::size_t i = 0; i < twins.size(); ++i) EXPECT_EQ(ReadBytes(targets[i]), ReadBytes(twins[i])) << targets[i];
  EXPECT_EQ(ReadBytes(targets[3]), Bytes(block.begin(), block.end()));
  // Applying the same set again finds the map already holds it and reports "no change".
  EXPECT_EQ(Run({"apply", source, targets[0]}).out, targets[0] + ": no change\n");

  // Exporting a saved game writes its block out as a .vsk file.
  EXPECT_EQ(Run({"export", targets[2], dir.File("out.vsk")}).status, 0);
  EXPECT_EQ(ReadBytes(dir.File("out.vsk")), Bytes(block.begin(), block.end()));

  // Named twice, a map is saved once, and the second time sees the first.
  storage::RemoveRestrictionsFromPud(twins[0]);
  // The first naming removes the restrictions; the second reads the result and finds nothing to
  // remove.
  EXPECT_EQ(Run({"remove", targets[0], targets[0]}).out, targets[0] + ": written\n" + targets[0] + ": no change\n");
  EXPECT_EQ(ReadBytes(targets[0]), ReadBytes(twins[0]));
}

// `expected` starts from the block already in the saved game, so only the edits below should
// differ from it.
TEST_F(Cli, EditDoesWhatTheSameClicksAndButtonsDo) {
  const Bytes game = Pattern(1000, 5);
  const std::string sav = Make("g.sav", game);
  RestrictionSet expected;
  expected.FromBlock(storage::ReadSavedGameBlock(sav));

  // A name is matched without case, surrounding blanks or the side's "H - " / "O - ".
  EXPECT_EQ(Run({"edit", sav, "--section", "allowed SPELLS", "--player", "3", "--allow", "h - exorcism", "fireball",
                 "--deny", Sections[1].names[4]})
                .status,
            0);
  // Player 3 is slot 2. The two allowed names must be bits 3 and 5 of section 1, and the denied
  // name, `Sections[1].names[4]`, is bit 4.
  expected.SetBit(1, 2, 1u << 3 | 1u << 5, true);
  expected.SetBit(1, 2, 1u << 4, false);
  EXPECT_TRUE(expected.ToBlock() == storage::ReadSavedGameBlock(sav));

  // Sections are numbered from 1 on the command line, so "4" is section index 3. "--copy-player 3"
  // copies slot 2 into every other slot, and "--clear" may come before "--section".
  EXPECT_EQ(Run({"edit", sav, "--section", "4", "--reset"}).status, 0);
  expected.ResetSection(3);
  EXPECT_EQ(Run({"edit", sav, "--copy-player", "3"}).status, 0);
  expected.DuplicateAllSections(2);
  EXPECT_EQ(Run({"edit", sav, "--clear", "--section", "Spells learned"}).status, 0);
  expected.ClearSection(2);
  EXPECT_TRUE(expected.ToBlock() == storage::ReadSavedGameBlock(sav));
  // Every byte outside offsets 52 to 435, where the block sits, must be untouched.
  for (std::size_t i = 0; i < game.size(); ++i)
    if (i < 52 || i >= 436) {
      ASSERT_EQ(ReadBytes(sav)[i], game[i]) << i;
    }
}

// One bad file must not stop the others. The files that succeed are listed on standard output in
// order, each failure goes to standard error with its own message, and the exit status is 1.
TEST_F(Cli, EachFileIsDoneOnItsOwnAndFailuresAreToldPerFile) {
  const Block block = Edited().ToBlock();
  const std::string source = Make("source.vsk", Bytes(block.begin(), block.end()));
  const std::string good = Make("good.pud", Map(1));
  const std::string broken = Make("broken.pud", Bytes{'T', 'Y', 'P', 'E', 200, 0, 0, 0, 1});
  const std::string missing = dir.File("missing.pud");
  const std::string text = Make("notes.txt", Bytes(10, 'x'));
  const std::string game = Make("game.sav", Pattern(600, 2));

  const Outcome run = Run({"apply", source, good, broken, missing, text, game});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, good + ": written\n" + game + ": written\n");
  EXPECT_EQ(run.err, broken + ": Invalid PUD file.\n" + missing + ": File not found\n" + text + ": " + text +
                         " is not a restriction set (.vsk), a map (.pud) or a saved game (.sav)\n");
  // The nine-byte file is not a valid map, and it must be left exactly as it was.
  EXPECT_EQ(ReadBytes(broken), (Bytes{'T', 'Y', 'P', 'E', 200, 0, 0, 0, 1}));
  EXPECT_TRUE(storage::ReadMapBlock(good) == block);
  // 383 bytes is one byte short of a .vsk file.
  EXPECT_EQ(Run({"show", Make("short.vsk", Bytes(383))}).err, dir.File("short.vsk") + ": Invalid .VSK file.\n");
}

// None of the three commands may change the bytes, the modification time, or the folder's list of
// entries.
TEST_F(Cli, DryRunSaysWhatWouldChangeAndWritesNothing) {
  const Block block = Edited().ToBlock();
  const std::string source = Make("source.vsk", Bytes(block.begin(), block.end()));
  const std::string map = Make("map.pud", Map(7));
  struct stat before {};
  ::stat(map.c_str(), &before);
  RestrictionSet inMap;
  inMap.FromBlock(*storage::ReadMapBlock(map));
  const Outcome apply = Run({"apply", source, map, "--dry-run"});
  EXPECT_EQ(apply.status, 0);
  // `rfind(..., 0) == 0` is a prefix test: the report must begin with the file's line, followed by
  // its first changed entry, indented.
  EXPECT_EQ(apply.out.rfind(map + ": would be written\n  Allowed Units/Buildings, player 1 (Red):", 0), 0u) << apply.out;
  EXPECT_EQ(Run({"remove", "--dry-run", map}).out, map + ": would be written\n");
  EXPECT_EQ(Run({"edit", map, "--set", "--dry-run"}).status, 0);
  EXPECT_EQ(ReadBytes(map), Map(7));
  struct stat after {};
  ::stat(map.c_str(), &after);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"map.pud", "source.vsk"}));
}

// For each format, sixteen edits run at the same moment, and every one of their single-bit changes
// must end up in the file, so no run's save may overwrite another's.
TEST_F(Cli, EditsOfOneFileRunAtOnceAreAllKept) {
  for (const char* name : {"map.pud", "game.sav", "set.vsk"}) {
    SCOPED_TRACE(name);
    // The contents are chosen by extension: a 2000-byte game, 384 zero bytes, or a seeded map.
    const std::string path = Make(name, std::string(name).ends_with(".sav") ? Pattern(2000, 4)
                                        : std::string(name).ends_with(".vsk") ? Bytes(384, 0)
                                                                              : Map(4));
    // Starting from a cleared section makes the sixteen bits the only ones that can be set.
    ASSERT_EQ(Run({"edit", path, "--clear"}).status, 0);
    // Each of sixteen runs started together allows one player one unit.
    std::vector<pid_t> runs;
    for (int player = 1; player <= kSlotCount; ++player)
      runs.push_back(Start(
          {"edit", path, "--section", "1", "--player", std::to_string(player), "--allow", UnitNames[player]},
          "edit" + std::to_string(player)));
    RestrictionSet expected;
    expected.ClearAllSections();
    for (int player = 1; player <= kSlotCount; ++player) {
      const Outcome edit = Finish(runs[static_cast<std::size_t>(player - 1)], "edit" + std::to_string(player));
      EXPECT_EQ(edit.status, 0) << edit.err;
      EXPECT_EQ(edit.out, path + ": written\n");
      // Player p is slot p - 1 and allows `UnitNames[p]`, which is bit p of section 0.
      expected.SetBit(0, player - 1, 1u << player, true);
    }
    const Outcome show = Run({"show", path, "--json"});
    RestrictionSet got;
    got.ClearAllSections();
    const auto words = nlohmann::json::parse(show.out)["sections"][0]["words"];
    // The words are rebuilt from the CLI's own JSON output, so this also checks what "show" reads
    // back from the file.
    for (int slot = 0; slot < kSlotCount; ++slot) got.SetBit(0, slot, words[slot].get<Word>(), true);
    EXPECT_TRUE(got.SectionArray(0) == expected.SectionArray(0)) << show.out;
    // Only the file itself may remain, with no hidden temporary file. It is then deleted so the
    // next format starts with an empty folder.
    EXPECT_EQ(dir.Entries().size(), 1u) << "no hidden file is left";
    std::filesystem::remove(path);
  }
}

TEST_F(Cli, ReadsFilesItMayOnlyReadAndRestoresAFileWhoseSaveWasInterrupted) {
  const Block block = Edited().ToBlock();
  const std::string map = Make("map.pud", Map(5));
  const std::string set = Make("set.vsk", Bytes(block.begin(), block.end()));
  // The files become read-only while the folder stays writable, so any refusal comes from the
  // file's own permissions, not from the folder.
  for (const std::string& path : {map, set}) ::chmod(path.c_str(), 0444);
  ::chmod(dir.Path().c_str(), 0777);
  EXPECT_EQ(RunAsUser({"show", map}).status, 0);
  // Exit status 1 means the two sets differ, which shows both files were read.
  EXPECT_EQ(RunAsUser({"diff", set, map}).status, 1) << "read, and different";
  EXPECT_EQ(RunAsUser({"export", map, dir.File("out.vsk")}).status, 0);
  const Outcome apply = RunAsUser({"apply", set, map});
  EXPECT_EQ(apply.err, map + ": File access denied\n");
  EXPECT_EQ(ReadBytes(map), Map(5));

  // What a save in place that was killed leaves: the file part new, the copy whole.
  ::chmod(map.c_str(), 0644);
  // The hidden ".original" copy sitting next to the map holds the old contents in full, while the
  // map itself holds other bytes.
  Make(".map.pud.original", Map(5));
  WriteBytes(map, Concat({Map(6), Bytes(100, 1)}));
  const Outcome show = Run({"show", map});
  EXPECT_EQ(show.status, 1);
  EXPECT_NE(show.err.find("An earlier save of the file was interrupted, so nothing was read"), std::string::npos);
  EXPECT_NE(show.err.find(dir.File(".map.pud.original")), std::string::npos) << show.err;
  // Restore puts the copy's bytes back, after which "show" works again and a second restore exits
  // 1.
  EXPECT_EQ(Run({"restore", map}).out, map + ": restored\n");
  EXPECT_EQ(ReadBytes(map), Map(5));
  EXPECT_EQ(Run({"show", map}).status, 0);
  EXPECT_EQ(Run({"restore", map}).status, 1);
}

// Set b lacks bit 0 of slot 0 in section 0, so the diff reports exactly that unit as "only in A".
// The exit status is 0 for equal sets, 1 for different ones, and 2 when a file cannot be read.
TEST_F(Cli, DiffListsWhatDiffersAndExitsOneWhenSetsDifferAndTwoWhenOneCannotBeRead) {
  RestrictionSet a = Edited(), b = Edited();
  b.SetBit(0, 0, 1u << 0, false);
  const Block blockA = a.ToBlock(), blockB = b.ToBlock();
  const std::string fileA = Make("a.vsk", Bytes(blockA.begin(), blockA.end()));
  const std::string fileB = Make("b.vsk", Bytes(blockB.begin(), blockB.end()));
  const Outcome same = Run({"diff", fileA, fileA});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "");
  const Outcome differ = Run({"diff", fileA, fileB});
  EXPECT_EQ(differ.status, 1);
  EXPECT_EQ(differ.out, std::string("Allowed Units/Buildings, player 1 (Red): only in A: ") + UnitNames[0] + "\n");
  const Outcome unreadable = Run({"diff", fileA, dir.File("missing.vsk")});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.err, dir.File("missing.vsk") + ": File not found\n");
}

TEST_F(Cli, NamesAreQuotedAndNoClosedPipeOrSignalDecidesWhatIsWrittenOrLeavesAHiddenFile) {
  const Block block = Edited().ToBlock();
  const std::string set = Make("set.vsk", Bytes(block.begin(), block.end()));
  // This name contains newlines and text that looks like a report line. It must be shown as one
  // quoted $'...' string with escapes, so it cannot add a fake line to the report.
  const std::string odd = Make("a\nfake.pud: written\n.pud", Map(1)), plain = Make("b.pud", Map(2));
  const std::string shown = "$'" + dir.File("a") + "\\nfake.pud: written\\n.pud'";

  // Standard output a pipe that nobody reads: every map is written all the same.
  int channel[2];
  // The read end is closed before the child starts, so every write to its standard output fails.
  // An exit status of 1 rather than a signal death shows the closed pipe did not kill it.
  ASSERT_EQ(::pipe(channel), 0);
  ::close(channel[0]);
  const Outcome closed = Finish(Start({"apply", set, odd, plain}, "closed", VOSSIK_CLI, channel[1]), "closed");
  ::close(channel[1]);
  EXPECT_EQ(closed.status, 1);
  // Standard error then lists what was and was not written, with the odd name in quoted form.
  EXPECT_EQ(closed.err, "vossik-cli: the report could not be written; written: " + shown + ", " + plain +
                            "; not written: none\n");
  EXPECT_TRUE(storage::ReadMapBlock(odd) == block && storage::ReadMapBlock(plain) == block);
  // A control character, a direction-changing mark, an overlong UTF-8 sequence and a zero-width
  // character are each shown as escapes, never as raw bytes.
  EXPECT_EQ(Run({"show", dir.File("missing\x01.vsk")}).err, "$'" + dir.File("missing") + "\\x01.vsk': File not found\n");
  EXPECT_EQ(Run({"show", dir.File("x\u202egpj.vsk")}).err, "$'" + dir.File("x") + "\\u202egpj.vsk': File not found\n")
      << "a mark that turns the text's direction";
  EXPECT_EQ(Run({"show", dir.File("x\xc0\x8a.vsk")}).err, "$'" + dir.File("x") + "\\xc0\\x8a.vsk': File not found\n")
      << "a newline written as UTF-8 forbids it";
  EXPECT_EQ(Run({"show", dir.File("x\U000E0041.vsk")}).err, "$'" + dir.File("x") + "\\U000e0041.vsk': File not found\n")
      << "a character of no width";

  // A signal while it waits for another Vossik's save of the second map: it stops
  // there, and the first, which waited to be saved with it, is not written either.
  const std::string first = Make("c.pud", Map(3)), busy = Make("d.pud", Map(4)), last = Make("e.pud", Map(5));
  // An open file description lock on one byte of `busy`, taken without waiting. The run then waits
  // for the map as it would for another Vossik's save.
  const int other = ::open(busy.c_str(), O_RDWR);
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_start = 0x7FFFFFFFFFFFFFFE;
  byte.l_len = 1;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &byte), 0);
  const pid_t child = Start({"apply", set, first, busy, last}, "stopped");
  // The hidden ".c.pud.new-" file appears once the run has prepared the first map's new contents
  // and moved on to `busy`.
  const auto waiting = [&] {
    for (const std::string& name : dir.Entries())
      if (name.rfind(".c.pud.new-", 0) == 0) return true;
    return false;
  };
  // Polls every 10 ms for up to 10 seconds before sending the signal.
  for (int i = 0; i < 1000 && !waiting(); ++i) ::usleep(10000);
  ::kill(child, SIGTERM);
  const Outcome stopped = Finish(child, "stopped");
  ::close(other);
  // The run dies by SIGTERM. Standard error lists `busy` first, then the other two as not written,
  // all three keep their bytes, and only the six files the test made remain.
  EXPECT_EQ(stopped.status, 128 + SIGTERM);
  EXPECT_EQ(stopped.err, busy + ": Stopped while another Vossik kept the file busy, so nothing was written.\n" +
                             "vossik-cli: stopped by SIGTERM; written: none; not written: " + busy + ", " + first + ", " +
                             last + "\n");
  for (const auto& [path, seed] : {std::pair{first, 3u}, std::pair{busy, 4u}, std::pair{last, 5u}})
    EXPECT_EQ(ReadBytes(path), Map(seed));
  EXPECT_EQ(dir.Entries().size(), 6u) << "no hidden file stays";
}

// Each usage error exits 2 without touching the map. Player 17 is one past the sixteen players,
// and an export whose output is the input map is refused.
TEST_F(Cli, WrongUsageExitsTwoAndWritesNothing) {
  const std::string map = Make("map.pud", Map(3));
  EXPECT_EQ(Run({}).status, 2);
  EXPECT_EQ(Run({"show"}).status, 2);
  EXPECT_EQ(Run({"edit", map, "--reset", "--clear"}).status, 2);
  EXPECT_EQ(Run({"edit", map, "--player", "1", "--allow", "Footman"}).status, 2) << "no section";
  EXPECT_EQ(Run({"edit", map, "--player", "17", "--section", "1", "--allow", "Footman"}).status, 2);
  EXPECT_EQ(Run({"export", map, map}).status, 2) << "a map given as OUT by a slip";
  // An escape sequence given as a section name is printed quoted and escaped, so it never reaches
  // the terminal as a control code.
  EXPECT_EQ(Run({"edit", map, "--section", "\x1b[2J", "--reset"}).err.rfind("--section: no section $'\"\\x1b[2J\"';", 0), 0u);
  // An unknown name is refused, and the message suggests the closest known name.
  const Outcome unknown = Run({"edit", map, "--section", "1", "--player", "1", "--deny", "Fotman"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("nearest: \"Footman\""), std::string::npos) << unknown.err;
  EXPECT_EQ(ReadBytes(map), Map(3));
  const Outcome version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // `VOSSIK_VERSION` is a string literal joined onto the expected line at compile time.
  EXPECT_EQ(version.out, "vossik-cli " VOSSIK_VERSION "\n");
}

}  // namespace
}  // namespace vossik::test
