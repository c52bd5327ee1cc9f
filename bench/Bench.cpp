// Times each command that reads or rewrites a map or a saved game against the floor
// for the same file in the same run: a copy of the file put on disk (as `cp` and
// `sync -f` do) for the writes, reading it whole (as `cat` does) for the load.
// Pairs of command and floor alternate and the medians are compared. Each case runs
// in a child process of its own, so its peak memory is its own. Last, vossik-cli
// saving a thousand maps at once, against `cp -r` and `sync -f` of their folder.
//
//   vossik-bench [--small] [FOLDER]
//
// FOLDER (default: the system's temporary folder) must have room for three copies
// of the largest map, 256 MiB; --small runs only the smallest maps, once. The exit
// status is 1 when any case failed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "savedgame/SavedGame.h"
#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"
#include "storage/FileIO.h"
#include "storage/Routes.h"
#include "storage/SafeWrite.h"

using namespace vossik;

namespace {

using Clock = std::chrono::steady_clock;

// A map of `size` bytes: TYPE, then sections of `sections` in all, a SIDE among the
// first, and `alows` ALOW sections spread through it.
void MakeMap(const std::string& path, std::uint64_t size, std::uint64_t sections, std::uint64_t alows) {
  FILE* out = std::fopen(path.c_str(), "wb");
  std::vector<std::uint8_t> data(1 << 20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const std::uint64_t each = std::max<std::uint64_t>(size / sections, 8) - 8;
  std::uint64_t written = 0;
  for (std::uint64_t n = 0; n < sections; ++n) {
    const bool alow = alows > 0 && n > 2 && (n % std::max<std::uint64_t>(sections / alows, 1)) == 0 && alows-- > 0;
    const char* name = n == 0 ? "TYPE" : n == 2 ? "SIDE" : alow ? "ALOW" : "UNIT";
    std::uint64_t length = alow ? 384 : n + 1 == sections ? size - written - 8 : each;
    const std::uint8_t header[8] = {static_cast<std::uint8_t>(name[0]), static_cast<std::uint8_t>(name[1]),
                                    static_cast<std::uint8_t>(name[2]), static_cast<std::uint8_t>(name[3]),
                                    static_cast<std::uint8_t>(length),  static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    std::fwrite(header, 1, 8, out);
    for (std::uint64_t left = length; left > 0;) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, data.size()));
      std::fwrite(data.data(), 1, piece, out);
      left -= piece;
    }
    written += 8 + length;
  }
  std::fclose(out);
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// The floor for a write: the file copied whole and its file system synced, as `cp`
// and `sync -f` do.
void CopyAndSync(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  struct stat st {};
  ::fstat(in, &st);
  for (off_t left = st.st_size; left > 0;) {
    const ssize_t moved = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
    if (moved <= 0) break;
    left -= moved;
  }
  ::syncfs(out);
  ::close(out);
  ::close(in);
}

// Puts what setting up a case wrote on disk, so that neither the command nor the
// floor pays for writing it.
void SyncAll(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ::syncfs(fd);
  ::close(fd);
}

// The floor for a load: the file read whole, as `cat`.
void ReadAll(const std::string& path) {
  static std::vector<char> buffer(128 * 1024);
  const int in = ::open(path.c_str(), O_RDONLY);
  while (::read(in, buffer.data(), buffer.size()) > 0) {
  }
  ::close(in);
}

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm && std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  if (statm) std::fclose(statm);
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct Result {
  double command = 0, floor = 0, peakMiB = 0;
};

// Runs the case in a child: `prepare` before each pair, then the command and the
// floor in turn, `pairs` times. Nothing when the command failed.
std::optional<Result> RunCase(int pairs, const std::function<void()>& prepare, const std::function<void()>& command,
                              const std::function<void()>& floor) {
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const long before = ResidentKiB();
    std::vector<double> commands, floors;
    try {
      for (int i = 0; i < pairs; ++i) {
        prepare();
        commands.push_back(Seconds(command));
        prepare();
        floors.push_back(Seconds(floor));
      }
    } catch (...) {
      std::fprintf(stderr, "the command failed: %s\n", storage::CurrentFailureMessage().c_str());
      ::_exit(1);
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    Result r{Median(commands), Median(floors), static_cast<double>(usage.ru_maxrss - before) / 1024.0};
    if (::write(channel[1], &r, sizeof r) != sizeof r) ::_exit(1);
    ::_exit(0);
  }
  ::close(channel[1]);
  Result r;
  const bool got = ::read(channel[0], &r, sizeof r) == sizeof r;
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return r;
}

// Runs a shell command line; a failure fails the case.
void Shell(const std::string& line) {
  if (std::system(line.c_str()) != 0) throw storage::StorageError("failed: " + line);
}

struct MapCase {
  const char* name;
  std::uint64_t size, sections, alows;
};

}  // namespace

int main(int argc, char** argv) {
  // vossik-cli is built beside the benchmark.
  const std::string cli = (std::filesystem::path(argv[0]).parent_path() / "vossik-cli").string();
  bool small = false;
  std::string folder = std::filesystem::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--small") == 0) small = true;
    else folder = argv[i];
  }
  folder += "/vossik-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string original = folder + "/original.pud", map = folder + "/map.pud", second = folder + "/second.pud",
                    floorCopy = folder + "/floor.pud";
  constexpr std::uint64_t KB = 1000, MiB = 1024 * 1024;

  std::vector<MapCase> cases = {{"100 KB, 10 sections", 100 * KB, 10, 0}};
  if (!small) {
    cases.insert(cases.end(), {{"1 MiB, 10 sections", MiB, 10, 0},
                               {"16 MiB, 10 sections", 16 * MiB, 10, 0},
                               {"256 MiB, 10 sections", 256 * MiB, 10, 0},
                               {"16 MiB, 1,000 sections", 16 * MiB, 1000, 0},
                               {"16 MiB, 1,000,000 sections", 16 * MiB, 1000000, 0},
                               {"16 MiB, 10,000 ALOW sections", 16 * MiB, 20000, 10000}});
  }
  // A millisecond or less is easily thrown by the machine, so small files take more pairs.
  const auto pairsFor = [small](std::uint64_t size) { return small ? 1 : size <= MiB ? 21 : 5; };
  Block block{};
  block[0] = 0x5A;

  std::printf("| map | command | route | command ms | floor ms | ratio | peak MiB above start |\n");
  std::printf("|---|---|---|---:|---:|---:|---:|\n");
  bool failed = false;
  const auto report = [&failed](const char* what, const char* command, const char* route,
                                const std::optional<Result>& r) {
    if (!r) {
      std::printf("| %s | %s | %s | failed | | | |\n", what, command, route);
      failed = true;
    } else {
      std::printf("| %s | %s | %s | %.1f | %.1f | %.2f | %.1f |\n", what, command, route, r->command * 1e3,
                  r->floor * 1e3, r->command / r->floor, r->peakMiB);
    }
    std::fflush(stdout);
  };
  for (const MapCase& c : cases) {
    const int pairs = pairsFor(c.size);
    MakeMap(original, c.size, c.sections, c.alows);
    // Removal is timed on a map that has restrictions to remove.
    const auto fresh = [&](bool twoNames, bool restricted = false) {
      return [&, twoNames, restricted] {
        std::filesystem::remove(second);
        CopyFile(original, map);
        if (restricted && c.alows == 0) storage::WriteRestrictionsIntoPud(map, block);
        if (twoNames) std::filesystem::create_hard_link(map, second);
        SyncAll(map);
      };
    };
    const auto floor = [&] { CopyAndSync(map, floorCopy); };
    for (const bool twoNames : {false, true}) {
      const char* route = storage::RouteName(twoNames ? storage::Route::OverwriteInPlace : storage::Route::ReplaceByRename);
      report(c.name, "Save to PUD", route,
             RunCase(pairs, fresh(twoNames), [&] { storage::WriteRestrictionsIntoPud(map, block); }, floor));
      report(c.name, "Remove restrictions", route,
             RunCase(pairs, fresh(twoNames, true), [&] { storage::RemoveRestrictionsFromPud(map); }, floor));
      report(c.name, "Save to saved game", route,
             RunCase(pairs, fresh(twoNames), [&] { storage::WriteSavedGameBlock(map, block); }, floor));
    }
    report(c.name, "Load from PUD", "-",
           RunCase(pairs, fresh(false), [&] { storage::ReadMapBlock(map); }, [&] { ReadAll(map); }));
  }

  // The editor always writes a whole game of the one size there is.
  std::filesystem::resize_file(original, 0);
  std::filesystem::resize_file(original, savedgame::SavedGameSize);
  savedgame::SavedGameImage image;
  image.Load(original);
  for (const bool twoNames : {false, true}) {
    report("saved game, 383,294 bytes", "editor save",
           storage::RouteName(twoNames ? storage::Route::OverwriteInPlace : storage::Route::ReplaceByRename),
           RunCase(
               pairsFor(savedgame::SavedGameSize),
               [&] {
                 std::filesystem::remove(second);
                 CopyFile(original, map);
                 if (twoNames) std::filesystem::create_hard_link(map, second);
                 SyncAll(map);
                 image.Load(map);
                 image.SetSong(static_cast<std::uint16_t>(image.Song() + 1));
               },
               [&] { image.Save(map); }, [&] { CopyAndSync(map, floorCopy); }));
  }

  // Saved together by vossik-cli, many maps pay one sync of the file system and one
  // of their folder; the floor is copying their folder with `cp -r` and `sync -f`.
  const std::size_t many = small ? 100 : 1000;
  MakeMap(original, 100 * KB, 10, 0);
  const std::string mapsFolder = folder + "/maps", floorFolder = folder + "/floor", set = folder + "/set.vsk";
  storage::WriteVskFile(set, block);
  const std::string what = std::to_string(many) + " maps of 100 KB";
  const std::string together = std::string(storage::RouteName(storage::Route::ReplaceByRename)) + ", together";
  report(what.c_str(), "vossik-cli apply", together.c_str(),
         RunCase(
             small ? 1 : 5,
             [&] {
               std::filesystem::remove_all(mapsFolder);
               std::filesystem::remove_all(floorFolder);
               std::filesystem::create_directories(mapsFolder);
               for (std::size_t i = 0; i < many; ++i)
                 CopyFile(original, mapsFolder + "/map" + std::to_string(i) + ".pud");
               SyncAll(mapsFolder);
             },
             [&] { Shell("'" + cli + "' apply '" + set + "' '" + mapsFolder + "'/*.pud >/dev/null"); },
             [&] { Shell("cp -r '" + mapsFolder + "' '" + floorFolder + "' && sync -f '" + floorFolder + "'"); }));
  std::filesystem::remove_all(folder);
  return failed ? 1 : 0;
}
