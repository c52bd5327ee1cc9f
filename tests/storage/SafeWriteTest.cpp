// What a save keeps of the file it rewrites, route by route, and what it refuses.
// Cases about owners and permissions run in a child that takes an ordinary user's
// identity: root ignores permission bits, so they would prove nothing as root.
#include "storage/FileCalls.h"
#include "storage/Routes.h"
#include "storage/SafeWrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"
#include "storage/FaultInjection.h"
#include "storage/formats/MapWalks.h"
#include "storage/TestFiles.h"

namespace vossik::storage {
namespace {

using test::Call;
using test::FailureOf;
using test::FaultInjector;
using test::Identity;
using test::Pattern;
using test::ReadBytes;
using test::RunAs;
using test::TempDir;
using test::WriteBytes;

constexpr uid_t kOwner = 1001;
constexpr uid_t kSomeoneElse = 1002;
constexpr gid_t kSharedGroup = 2000;
constexpr uid_t kNobody = 65534;

#define NEEDS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users"

struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) ADD_FAILURE() << "no " << path;
  return st;
}

std::string Folder(const TempDir& dir, const char* name, uid_t uid, gid_t gid, mode_t mode) {
  const std::string path = dir.File(name);
  ::mkdir(path.c_str(), 0700);
  if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << path;
  return path;
}

void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
  if (::chown(path.c_str(), uid, gid) != 0 || ::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << path;
}

std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

TEST(RewriteFile, ReplacesContentsKeepsModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("map.pud");
  WriteBytes(path, Pattern(5000, 2));
  ::chmod(path.c_str(), 0640);
  const Bytes fresh = Pattern(7000, 3);
  RewriteFile(path, fresh);
  EXPECT_EQ(ReadBytes(path), fresh);
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.pud"});

  const mode_t mask = ::umask(022);
  RewriteFile(dir.File("new.vsk"), fresh);  // a name that did not exist yet
  ::umask(mask);
  EXPECT_EQ(ReadBytes(dir.File("new.vsk")), fresh);
  EXPECT_EQ(StatOf(dir.File("new.vsk")).st_mode & 07777, 0644u);
}

TEST(RewriteFile, FollowsSymbolicLinksAlsoToATargetNotYetThere) {
  TempDir dir;
  const std::string target = dir.File("real.pud");
  WriteBytes(target, Bytes(10, 1));
  ASSERT_EQ(::symlink(target.c_str(), dir.File("link.pud").c_str()), 0);
  RewriteFile(dir.File("link.pud"), Bytes(20, 2));
  EXPECT_TRUE(S_ISLNK(StatOf(dir.File("link.pud")).st_mode));
  EXPECT_EQ(ReadBytes(target), Bytes(20, 2));

  // A link whose target is gone, named relative to the link's folder.
  ASSERT_EQ(::symlink("made-by-save.vsk", dir.File("dangling.vsk").c_str()), 0);
  EXPECT_EQ(FailureOf([&] { WriteVskFile(dir.File("dangling.vsk"), Block{}); }), "");
  EXPECT_TRUE(S_ISLNK(StatOf(dir.File("dangling.vsk")).st_mode));
  EXPECT_EQ(ReadBytes(dir.File("made-by-save.vsk")), Bytes(384, 0));
}

TEST(RewriteFile, NeverReplacesADevice) {
  struct stat before = StatOf("/dev/full");
  EXPECT_EQ(FailureOf([] { RewriteFile("/dev/full", Bytes(100, 1)); }), "Disk full");
  struct stat after = StatOf("/dev/full");
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST(RewriteFile, APipeGetsAllOfItAlsoWhenItsReaderIsSlow) {
  TempDir dir;
  const std::string fifo = dir.File("game.sav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    std::uint8_t piece[16384];
    for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) > 0;) {
      received.insert(received.end(), piece, piece + n);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::close(fd);
  });
  // Held open until the save is done, so that the reader is there and sees the end only then.
  const int opened = ::open(fifo.c_str(), O_WRONLY);
  const Bytes game = Pattern(383294, 18);
  EXPECT_EQ(FailureOf([&] { RewriteFile(fifo, game); }), "");
  ::close(opened);
  reader.join();
  EXPECT_EQ(received.size(), game.size());
  EXPECT_TRUE(received == game);
}

TEST(RewriteFile, RefusesAReadOnlyFileWithoutReplacingIt) {
  TempDir dir;
  const std::string path = dir.File("locked.vsk");
  WriteBytes(path, Bytes(384, 7));
  ::chmod(path.c_str(), 0444);
  const int code = test::RunUnprivileged([&] {
    return FailureOf([&] { RewriteFile(path, Bytes(384, 8)); }) == "File access denied" ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(path), Bytes(384, 7));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"locked.vsk"});
}

TEST(RewriteFile, AFileWithTwoNamesIsWrittenInPlaceNeverCutAndPutBackAfterAFailure) {
  TempDir dir;
  const std::string path = dir.File("map.pud");
  const std::string backup = dir.File("snapshot.pud");
  const Bytes original = Pattern(6000, 4);
  WriteBytes(path, original);
  ASSERT_EQ(::link(path.c_str(), backup.c_str()), 0);
  const ino_t inode = StatOf(path).st_ino;

  FaultInjector injector;
  injector.Arm({Call::PWrite, 1, ENOSPC, true});  // half of it written, then the disk is full
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(9000, 5)); }), "Disk full");
  EXPECT_EQ(ReadBytes(backup), original);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"map.pud", "snapshot.pud"}));

  // When the original cannot be written back either, its copy stays and is named.
  injector.Arm({Call::Truncate, 1, EIO, false, true});
  const std::string message = FailureOf([&] { RewriteFile(path, Pattern(3000, 5)); });
  const std::string kept = dir.Path() + "/.vossik-original-" + std::to_string(inode) + "-";
  EXPECT_EQ(message.rfind("Input/output error: the disk or the connection to it failed. The file could not be put "
                          "back as it was; its original contents are in " + kept,
                          0),
            0u)
      << message;
  const std::string copy = message.substr(message.rfind(' ') + 1);
  EXPECT_EQ(ReadBytes(copy), original);
  injector.Disarm();
  KeepAfterInterruptedSave(path);
  EXPECT_FALSE(std::filesystem::exists(copy));

  WriteBytes(path, original);
  RewriteFile(path, Pattern(3000, 6));
  EXPECT_EQ(ReadBytes(backup), Pattern(3000, 6));
  EXPECT_EQ(StatOf(path).st_ino, inode);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"map.pud", "snapshot.pud"}));
}

TEST(RewriteFile, CopiesTheUnchangedRunsOfAMapAlsoWhereTheKernelWillNot) {
  TempDir dir;
  // Runs long enough to go through the kernel, one each side of the restriction
  // section, which keeps its place and length, in a map too large to be read whole.
  const Bytes map = test::Concat({test::Section("TYPE", 600000, 1), test::Section("ALOW", 384, 4),
                                  test::Section("SIDE", 16, 2), test::Section("UNIT", 600000, 3)});
  const std::string path = dir.File("map.pud");
  WriteBytes(path, map);
  const Block block{};
  FaultInjector injector;
  injector.Arm({Call::CopyRange, 1, EXDEV, false, true});  // another file system, say
  EXPECT_EQ(FailureOf([&] { WriteRestrictionsIntoPud(path, block); }), "");
  EXPECT_EQ(ReadBytes(path), *EditWalk(map, block));
  EXPECT_EQ(injector.Count(Call::CopyRange), 2) << "asked once for each run, then copied by reading and writing";
}

TEST(RewriteFile, BothRoutesWriteAMapAsItsWalksInMemoryDoAndInPlaceOnlyWhatChanged) {
  // Long runs that the kernel copies, and many short ones between restriction
  // sections that are gathered into large writes.
  const Bytes alow = test::Section("ALOW", 384, 9);
  std::vector<Bytes> parts = {test::Section("TYPE", 300000, 1)};
  for (unsigned i = 0; i < 40; ++i) parts.insert(parts.end(), {alow, test::Section("UNIT", 100 + i, i)});
  parts.insert(parts.end(), {test::Section("SIDE", 16, 2), test::Section("MTXM", 800000, 3), alow});
  const Bytes map = test::Concat(parts);
  Block block{};
  block[5] = 0x42;
  const Bytes edited = *EditWalk(map, block);

  TempDir dir;
  const std::string path = dir.File("map.pud"), second = dir.File("second.pud");
  const auto check = [&](const Bytes& before, bool twoNames, void (*command)(const std::string&, const Block&),
                         const Bytes& expected) {
    WriteBytes(path, before);
    std::filesystem::remove(second);
    if (twoNames) {
      ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    }
    command(path, block);
    EXPECT_EQ(ReadBytes(path), expected) << RouteName(twoNames ? Route::OverwriteInPlace : Route::ReplaceByRename);
  };
  const auto save = [](const std::string& p, const Block& b) { WriteRestrictionsIntoPud(p, b); };
  const auto remove = [](const std::string& p, const Block&) { RemoveRestrictionsFromPud(p); };
  for (const bool twoNames : {false, true}) {
    check(map, twoNames, save, edited);
    check(map, twoNames, remove, *RemovalWalk(map));
  }

  // A map whose restriction section already stands where it goes: in place, only
  // the bytes of the set that differ are written.
  Block other = block;
  other[7] = 0x17;
  FaultInjector injector;
  check(edited, true, save, edited);
  EXPECT_TRUE(injector.PositionedWrites().empty()) << "the same set again writes nothing";
  block = other;
  check(edited, true, save, *EditWalk(map, other));
  std::uint64_t setAt = 300008 + 8;  // after TYPE and the ALOW header, the UNITs between them
  for (unsigned i = 0; i < 40; ++i) setAt += 8 + 100 + i;
  EXPECT_EQ(injector.PositionedWrites(), (std::vector<std::pair<std::uint64_t, std::size_t>>{{setAt + 7, 1}}));
}

// How a child that saves `path` in place (a file with two names, or in a folder the
// saver may not create in) ends when `signal` comes at its first write into it: the
// signal it died of, or 0.
int SignalAtFirstWriteInPlace(const std::string& path, const Bytes& fresh, int signal) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The test's own injector, where it has one, with what it makes fail.
    std::optional<FaultInjector> own;
    if (!test::gActive) own.emplace();
    test::gActive->Before(Call::PWrite, 1, [signal] { ::kill(::getpid(), signal); });
    RewriteFile(path, fresh);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(RewriteFile, AGroupMembersSaveWhereItMayNotCreateKeepsItsCopyWhereTheOwnerFindsAndRestoresIt) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string shared = Folder(dir, "var-tmp", 0, 0, 01777);
  os::UseSharedCopyFolder(shared);
  const std::string folder = Folder(dir, "team", kOwner, kSharedGroup, 0755);  // the member may not create here
  const std::string path = folder + "/map.pud";
  const Bytes original = Pattern(5000, 7), fresh = Pattern(4000, 8);
  WriteBytes(path, original);
  Own(path, kOwner, kSharedGroup, 0660);
  const Identity member{kSomeoneElse, kSomeoneElse, {kSharedGroup}}, owner{kOwner, kOwner, {}};

  EXPECT_EQ(RunAs(member, [&] {
              std::string wrong;
              {
                FaultInjector injector;
                injector.Arm({Call::PWrite, 1, ENOSPC, true});
                if (const std::string m = FailureOf([&] { RewriteFile(path, fresh); }); m != "Disk full")
                  wrong += "a full disk said '" + m + "'; ";
              }
              if (ReadBytes(path) != original) wrong += "the map changed on a full disk; ";
              if (SignalAtFirstWriteInPlace(path, fresh, SIGKILL) != SIGKILL) wrong += "the save was not killed; ";
              return wrong;
            }),
            "");
  const std::vector<std::string> copies = EntriesOf(shared);
  ASSERT_EQ(copies.size(), 1u);
  const std::string copy = shared + "/" + copies[0];

  // Another member is told where the copy is, though only its maker and the file's
  // owner may read it, and cannot keep the file as it is while the copy stays.
  EXPECT_EQ(RunAs({kNobody, kNobody, {kSharedGroup}}, [&] {
              const std::string read = FailureOf([&] { OpenForLoad(path, false); });
              if (read.find("Its contents from before that save are in " + copy) == std::string::npos)
                return "the load said '" + read + "'";
              const std::string kept = FailureOf([&] { KeepAfterInterruptedSave(path); });
              return kept.find("could not be removed") == std::string::npos ? "keep said '" + kept + "'" : "";
            }),
            "");
  const ino_t inode = StatOf(path).st_ino;

  // The owner, in another environment, learns of it, can read the copy, and restores it.
  EXPECT_EQ(RunAs(owner, [&] {
              ::unsetenv("HOME");
              ::setenv("XDG_CACHE_HOME", "/nonexistent", 1);
              const std::string read = FailureOf([&] { OpenForLoad(path, false); });
              if (read.rfind("An earlier save of the file was interrupted, so nothing was read", 0) != 0 ||
                  read.find(copy) == std::string::npos)
                return "the load said '" + read + "'";
              const std::string restored = FailureOf([&] { RestoreInterruptedSave(path); });
              // The member's copy in a folder where no one removes another's files stays.
              if (restored.find("could not be removed") == std::string::npos) return "restore said '" + restored + "'";
              return FailureOf([&] { OpenForLoad(path, false); });
            }),
            "");
  EXPECT_EQ(ReadBytes(path), original);
  EXPECT_EQ(StatOf(path).st_ino, inode) << "put back in place, the file keeps the identity its copies are named by";
  // Nor anyone else, in the map's group or not: a folder or an ACL may keep them from the map.
  EXPECT_EQ(RunAs({kNobody, kNobody, {kSharedGroup}},
                  [&] { return ::open(copy.c_str(), O_RDONLY) < 0 ? "" : std::string("another may read the copy"); }),
            "");

  // The member's next save takes its loose copy away; with nowhere every user would
  // find a copy, it writes nothing.
  EXPECT_EQ(RunAs(member, [&] { return FailureOf([&] { RewriteFile(path, fresh); }); }), "");
  EXPECT_EQ(ReadBytes(path), fresh);
  EXPECT_TRUE(EntriesOf(shared).empty());
  os::UseSharedCopyFolder(Folder(dir, "not-sticky", 0, 0, 0777));
  const std::string refused = RunAs(member, [&] { return FailureOf([&] { RewriteFile(path, original); }); });
  EXPECT_EQ(refused.rfind("No copy of the file could be kept before writing over it (", 0), 0u) << refused;
  EXPECT_EQ(ReadBytes(path), fresh);
  EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"map.pud"});
  os::UseSharedCopyFolder("/var/tmp");
}

TEST(RewriteFile, ASharedFileKeepsItsOwnerAndGroupWhenAGroupMemberSavesIt) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string folder = Folder(dir, "team", kOwner, kSharedGroup, 0770);
  const std::string path = folder + "/campaign.pud";
  WriteBytes(path, Pattern(3000, 9));
  Own(path, kOwner, kSharedGroup, 0660);
  const Bytes fresh = Pattern(3500, 10);
  EXPECT_EQ(RunAs({kSomeoneElse, kSomeoneElse, {kSharedGroup}}, [&] { return FailureOf([&] { RewriteFile(path, fresh); }); }),
            "");
  EXPECT_EQ(ReadBytes(path), fresh);
  const struct stat st = StatOf(path);
  EXPECT_EQ(st.st_uid, kOwner);
  EXPECT_EQ(st.st_gid, kSharedGroup);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"campaign.pud"});
}

TEST(RewriteFile, KeepsSetIdBitsAclsAndExtendedAttributes) {
  TempDir dir;
  const std::string path = dir.File("game.sav");
  WriteBytes(path, Pattern(2000, 11));
  // An access ACL that lets user 1003 read and write: version, then tag, permissions, id.
  const std::uint8_t acl[] = {2, 0, 0, 0,                                   //
                              0x01, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,       // owner rw
                              0x02, 0, 6, 0, 0xEB, 0x03, 0, 0,             // user 1003 rw
                              0x04, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,       // group r
                              0x10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,       // mask rw
                              0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};      // others nothing
  if (::setxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) != 0 ||
      ::setxattr(path.c_str(), "user.made-by", "map maker", 9, 0) != 0)
    GTEST_SKIP() << "this file system keeps no ACLs or extended attributes";
  ::chmod(path.c_str(), 06660);
  const std::string aclBefore = Attribute(path, "system.posix_acl_access");

  RewriteFile(path, Pattern(2500, 12));
  EXPECT_EQ(ReadBytes(path), Pattern(2500, 12));
  EXPECT_EQ(StatOf(path).st_mode & 07777, 06660u);
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), aclBefore);
  EXPECT_EQ(Attribute(path, "user.made-by"), "map maker");
}

TEST(RewriteFile, AnOrdinaryOwnerKeepsTheSetIdBitsOnBothRoutes) {
  // The system clears set-id bits when anyone but root writes a file, after its mode was set.
  NEEDS_ROOT();
  TempDir dir;
  const std::string folder = Folder(dir, "maps", kOwner, kOwner, 0755);
  for (const bool twoNames : {false, true}) {
    for (const mode_t mode : {02775, 04755}) {
      SCOPED_TRACE(std::to_string(mode) + (twoNames ? ", written in place" : ", renamed into place"));
      const std::string path = folder + "/tool.pud", second = folder + "/second.pud";
      std::filesystem::remove(second);
      WriteBytes(path, Pattern(3000, 16));
      Own(path, kOwner, kSharedGroup, mode);
      if (twoNames) {
        ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
      }
      EXPECT_EQ(RunAs({kOwner, kOwner, {kSharedGroup}},
                      [&] { return FailureOf([&] { RewriteFile(path, Pattern(3100, 17)); }); }),
                "");
      EXPECT_EQ(ReadBytes(path), Pattern(3100, 17));
      EXPECT_EQ(StatOf(path).st_mode & 07777, mode);
      EXPECT_EQ(StatOf(path).st_gid, kSharedGroup);
    }
  }
}

TEST(RewriteFile, AWritableFileInAStickyFolderOrOnAMountPointIsSavedInPlace) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string folder = Folder(dir, "shared-tmp", 0, 0, 01777);
  const std::string path = folder + "/open-to-all.pud";
  WriteBytes(path, Pattern(1000, 13));
  Own(path, kOwner, kOwner, 0666);
  const Bytes fresh = Pattern(1200, 14);
  const FileStamp read = File::OpenForReading(path).Stamp();
  EXPECT_EQ(RunAs({kSomeoneElse, kSomeoneElse, {}},
                  [&] { return FailureOf([&] { RewriteFile(path, Contents(fresh), read); }); }),
            "");
  EXPECT_EQ(ReadBytes(path), fresh);
  EXPECT_EQ(StatOf(path).st_uid, kOwner);
  EXPECT_EQ(StatOf(path).st_mode & 07777, 0666u);

  // A file bind-mounted over another cannot be renamed over: EBUSY.
  const ino_t inode = StatOf(path).st_ino;
  FaultInjector injector;
  injector.Arm({Call::Rename, 1, EBUSY, false, true});
  const Bytes other = Pattern(900, 15);
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Contents(other), File::OpenForReading(path).Stamp()); }), "");
  EXPECT_EQ(ReadBytes(path), Pattern(900, 15));
  EXPECT_EQ(StatOf(path).st_ino, inode);
  EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"open-to-all.pud"});
}

TEST(RewriteFile, ANewFileInAFolderTheUserMayNotWriteIsFileAccessDenied) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string folder = Folder(dir, "not-mine", 0, 0, 0755);
  EXPECT_EQ(RunAs({kNobody, kNobody, {}}, [&] { return FailureOf([&] { WriteVskFile(folder + "/new.vsk", Block{}); }); }),
            "File access denied");
  EXPECT_TRUE(EntriesOf(folder).empty());
}

TEST(RewriteFile, SavesAMapWhosePathIsNearTheLongestAllowed) {
  TempDir dir;
  std::string path = dir.Path();
  while (path.size() + 1 + 250 + 1 + 40 < 4091) {
    path += "/" + std::string(250, 'd');
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  }
  path += "/" + std::string(4091 - path.size() - 1 - 4, 'm') + ".pud";
  ASSERT_EQ(path.size(), 4091u);
  const Bytes map = test::Concat({test::Section("TYPE", 10, 1), test::Section("SIDE", 16, 2)});
  WriteBytes(path, map);
  EXPECT_EQ(FailureOf([&] { WriteRestrictionsIntoPud(path, Block{}); }), "");
  EXPECT_EQ(ReadBytes(path).size(), map.size() + 392);
}

// A lock of `type` on the byte Vossik locks, through a file opened with `flags`, by
// `command` (an open file's own lock, or the process's): the file that holds it, or -1.
int LockTheByte(const std::string& path, int flags, short type, int command = F_OFD_SETLK) {
  const int fd = ::open(path.c_str(), flags);
  struct flock byte {};
  byte.l_type = type;
  byte.l_whence = SEEK_SET;
  byte.l_start = 0x7FFFFFFFFFFFFFFE;
  byte.l_len = 1;
  if (::fcntl(fd, command, &byte) == 0) return fd;
  ::close(fd);
  return -1;
}

TEST(RewriteFile, ASaveWaitsForAnotherVossikAndGivesUpAfterAWhileAndNoReaderCanStopIt) {
  TempDir dir;
  const std::string path = dir.File("map.pud");
  WriteBytes(path, Pattern(1000, 19));
  SetLockPatience(std::chrono::milliseconds(300));
  // Another Vossik's save, as far as this one can tell: a write lock through a file of its own.
  const int other = LockTheByte(path, O_RDWR, F_WRLCK);
  ASSERT_GE(other, 0);
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(1000, 20)); }), kBusyInAnotherVossik);
  EXPECT_EQ(FailureOf([&] { OpenForLoad(path, false); }), kBusyReading) << "a load never reads a file being saved";
  EXPECT_EQ(ReadBytes(path), Pattern(1000, 19));
  std::thread done([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(other);
  });
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(1000, 20)); }), "");
  done.join();

  // Whoever may only read the file: its flock is not Vossik's lock, a write lock needs
  // the file opened for writing, and a read lock held longer than any load holds it
  // is named in the message.
  const int reader = ::open(path.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(reader, LOCK_EX), 0);
  EXPECT_EQ(LockTheByte(path, O_RDONLY, F_WRLCK), -1);
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(1000, 21)); }), "");
  const int reading = LockTheByte(path, O_RDONLY, F_RDLCK, F_SETLK);
  ASSERT_GE(reading, 0);
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(1000, 22)); }),
            "Another program (process " + std::to_string(::getpid()) +
                ", storage_tests) kept a lock on the file for half a minute, so nothing was written.");
  ::close(reading);
  ::close(reader);
  SetLockPatience(std::chrono::seconds(30));
  EXPECT_EQ(ReadBytes(path), Pattern(1000, 21));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.pud"});
}

}  // namespace
}  // namespace vossik::storage

namespace vossik::storage {
namespace {


TEST(RewriteFile, ASaveInPlaceFinishesBeforeCtrlCAndAKilledOneIsFoundAndRestored) {
  TempDir dir;
  const std::string path = dir.File("m.pud");
  const Bytes original = test::Concat({test::Section("TYPE", 10, 1), test::Section("SIDE", 16, 2)});
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    WriteBytes(path, original);
    std::filesystem::remove(dir.File("second.pud"));
    ASSERT_EQ(::link(path.c_str(), dir.File("second.pud").c_str()), 0);
    EXPECT_EQ(SignalAtFirstWriteInPlace(path, Pattern(9000, 3), signal), signal);
    EXPECT_EQ(ReadBytes(path), Pattern(9000, 3)) << "the file is whole before the signal acts";
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"m.pud", "second.pud"}));
  }

  // Killed outright: the copy stays, and every load and save of the file names it.
  WriteBytes(path, original);
  EXPECT_EQ(SignalAtFirstWriteInPlace(path, Pattern(9000, 4), SIGKILL), SIGKILL);
  std::vector<std::string> left = dir.Entries();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].rfind(".vossik-original-" + std::to_string(StatOf(path).st_ino) + "-", 0), 0u);
  EXPECT_EQ(ReadBytes(dir.File(left[0])), original);
  // Found still where the folder that holds both was moved since, as after a crash a
  // disk may be mounted somewhere else.
  const std::string moved = dir.Path() + "-moved", copy = moved + "/" + left[0], file = moved + "/m.pud";
  ASSERT_EQ(::rename(dir.Path().c_str(), moved.c_str()), 0);
  for (const auto& use : std::vector<std::function<void()>>{[&] { ReadMapBlock(file); },
                                                            [&] { WriteRestrictionsIntoPud(file, Block{}); }}) {
    const std::string message = FailureOf(use);
    EXPECT_EQ(message.rfind("An earlier save of the file was interrupted, so nothing was ", 0), 0u) << message;
    EXPECT_NE(message.find(copy), std::string::npos) << message;
  }
  RestoreInterruptedSave(file);
  EXPECT_EQ(ReadBytes(file), original);
  EXPECT_EQ(EntriesOf(moved), (std::vector<std::string>{"m.pud", "second.pud"}));
  EXPECT_EQ(FailureOf([&] { RestoreInterruptedSave(file); }), kNothingToRestore);
  EXPECT_EQ(FailureOf([&] { WriteRestrictionsIntoPud(file, Block{}); }), "");
  ASSERT_EQ(::rename(moved.c_str(), dir.Path().c_str()), 0);
}

TEST(RewriteFile, ANewFileNeverTakesANameAnotherProgramTookMeanwhile) {
  TempDir dir;
  const std::string path = dir.File("new.vsk");
  FaultInjector injector;
  injector.Before(Call::Rename, 1, [&] { WriteBytes(path, Bytes(5, 9)); });
  EXPECT_EQ(FailureOf([&] { WriteVskFile(path, Block{}); }), kChangedByAnotherProgram);
  EXPECT_EQ(ReadBytes(path), Bytes(5, 9));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"new.vsk"});

  // A file system that takes no flag with a rename: linked to the name instead.
  std::filesystem::remove(path);
  injector.Arm({Call::Rename, 1, EINVAL});
  injector.Before(Call::Link, 1, [&] { WriteBytes(path, Bytes(5, 9)); });
  EXPECT_EQ(FailureOf([&] { WriteVskFile(path, Block{}); }), kChangedByAnotherProgram);
  EXPECT_EQ(ReadBytes(path), Bytes(5, 9));
  std::filesystem::remove(path);
  injector.Disarm();
  injector.Arm({Call::Rename, 1, EINVAL});
  EXPECT_EQ(FailureOf([&] { WriteVskFile(path, Block{}); }), "");
  EXPECT_EQ(ReadBytes(path), Bytes(384, 0));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"new.vsk"});
}

TEST(RewriteFile, AReadMapThatBecameAPipeIsLeftAlone) {
  TempDir dir;
  const std::string path = dir.File("m.pud");
  WriteBytes(path, Bytes(100, 1));
  FileStamp stamp;
  ReadMapBlock(path, Access::ReadOnly, &stamp);
  std::filesystem::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Contents(Bytes(100, 2)), stamp); }), kChangedByAnotherProgram);
}

TEST(RewriteFile, KeepsTheFlagsItsOwnerSet) {
  TempDir dir;
  const std::string path = dir.File("m.pud");
  WriteBytes(path, Bytes(100, 1));
  const int fd = ::open(path.c_str(), O_RDONLY);
  int flags = 0;
  const bool settable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_NODUMP_FL, true) &&
                        ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  if (!settable) GTEST_SKIP() << "this file system keeps no flags";
  const ino_t inode = StatOf(path).st_ino;
  RewriteFile(path, Bytes(120, 2));
  ASSERT_NE(StatOf(path).st_ino, inode) << "replaced by a rename";
  const int after = ::open(path.c_str(), O_RDONLY);
  flags = 0;
  EXPECT_EQ(::ioctl(after, FS_IOC_GETFLAGS, &flags), 0);
  ::close(after);
  EXPECT_TRUE(flags & FS_NODUMP_FL);
}

TEST(RewriteFile, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string shared = Folder(dir, "tmp", 0, 0, 01777);
  const std::string home = Folder(dir, "home", kOwner, kOwner, 0755);
  const std::string important = home + "/important.vsk";
  WriteBytes(important, Bytes(384, 7));
  Own(important, kOwner, kOwner, 0644);
  const std::string planted = shared + "/out.vsk";
  ASSERT_EQ(::symlink(important.c_str(), planted.c_str()), 0);
  ASSERT_EQ(::lchown(planted.c_str(), kSomeoneElse, kSomeoneElse), 0);
  EXPECT_EQ(RunAs({kOwner, kOwner, {}}, [&] { return FailureOf([&] { WriteVskFile(planted, Block{}); }); }),
            "File access denied");
  EXPECT_EQ(ReadBytes(important), Bytes(384, 7));
  // Nor one to a folder, in the middle of a path, also where the path ends in a link
  // that leads on.
  const std::string folderLink = shared + "/maps", theirs = Folder(dir, "theirs", kSomeoneElse, kSomeoneElse, 0755);
  ASSERT_EQ(::symlink(important.c_str(), (theirs + "/leads-on.vsk").c_str()), 0);
  for (const auto& [to, name] : {std::pair{home, "important.vsk"}, std::pair{theirs, "leads-on.vsk"}}) {
    std::filesystem::remove(folderLink);
    ASSERT_EQ(::symlink(to.c_str(), folderLink.c_str()), 0);
    ASSERT_EQ(::lchown(folderLink.c_str(), kSomeoneElse, kSomeoneElse), 0);
    EXPECT_EQ(RunAs({kOwner, kOwner, {}},
                    [&] { return FailureOf([&] { WriteVskFile(folderLink + "/" + name, Block{}); }); }),
              "File access denied");
  }
  EXPECT_EQ(ReadBytes(important), Bytes(384, 7));
  // The saver's own link there is followed.
  ASSERT_EQ(::lchown(planted.c_str(), kOwner, kOwner), 0);
  EXPECT_EQ(RunAs({kOwner, kOwner, {}}, [&] { return FailureOf([&] { WriteVskFile(planted, Block{}); }); }), "");
  EXPECT_EQ(ReadBytes(important), Bytes(384, 0));
}

TEST(RewriteFile, SetIdBitsOnlyTheOwnerMaySetAgainAreNeverWrittenAway) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string folder = Folder(dir, "maps", 0, 0, 0755);  // takes no new files: the save goes in place
  const std::string path = folder + "/m.vsk";
  WriteBytes(path, Bytes(384, 1));
  Own(path, kOwner, kSharedGroup, 06674);
  EXPECT_EQ(RunAs({kSomeoneElse, kSomeoneElse, {kSharedGroup}},
                  [&] { return FailureOf([&] { WriteVskFile(path, Block{}); }); }),
            kOwnerOnlyBits);
  // Nor by the owner outside the file's group, whom the system lets set no set-group-ID,
  // whether the group may run the file or not.
  Own(path, kOwner, kSharedGroup, 02664);
  EXPECT_EQ(RunAs({kOwner, kOwner, {}}, [&] { return FailureOf([&] { WriteVskFile(path, Block{}); }); }),
            kOwnerOnlyBits);
  Own(path, kOwner, kSharedGroup, 06674);
  EXPECT_EQ(ReadBytes(path), Bytes(384, 1));
  EXPECT_EQ(StatOf(path).st_mode & 07777, 06674u);
}

TEST(RewriteFile, AFolderThatCanBePassedButNotListedHasItsRenameSyncedOrTheSaveSaysSoAsWhenItsSyncFails) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string folder = Folder(dir, "drop", kNobody, kNobody, 0333);
  const std::string path = folder + "/m.vsk";
  WriteBytes(path, Bytes(384, 1));
  Own(path, kNobody, kNobody, 0644);
  Block last{};
  last[0] = 1;
  EXPECT_EQ(RunAs({kNobody, kNobody, {}},
                  [&] {
                    std::string wrong = FailureOf([&] { WriteVskFile(path, Block{}); });
                    FaultInjector injector;
                    injector.Arm({Call::SyncFs, 1, EIO});
                    try {
                      RewriteFile(path, Bytes(last.begin(), last.end()));
                      wrong += "unsynced, it said written; ";
                    } catch (const NotConfirmedError& e) {
                      struct stat st {};
                      ::stat(path.c_str(), &st);
                      if (e.stamp.inode != st.st_ino || e.stamp.size != 384) wrong += "unsynced, it gave another stamp; ";
                    }
                    return wrong;
                  }),
            "");
  EXPECT_EQ(ReadBytes(path), Bytes(last.begin(), last.end()));

  // A folder whose sync failed: no sync of its file system, which would not report a
  // failure met before it, stands in for it.
  FaultInjector injector;
  injector.Arm({Call::Fsync, 2, EIO});
  const std::string other = dir.File("other.vsk");
  EXPECT_EQ(FailureOf([&] { WriteVskFile(other, Block{}); }).rfind(kNotConfirmed, 0), 0u);
  EXPECT_EQ(injector.Count(Call::SyncFs), 0);
}

TEST(RewriteFile, ACopyAnotherUserPlantsNeitherStopsTheFileNorIsEverRestored) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string shared = Folder(dir, "tmp", 0, 0, 01777);
  const std::string path = shared + "/map.pud";
  const Bytes map = test::Concat({test::Section("TYPE", 10, 1), test::Section("SIDE", 16, 2)});
  const std::string inode = [&] {
    WriteBytes(path, map);
    Own(path, kOwner, kOwner, 0644);
    return std::to_string(StatOf(path).st_ino);
  }();
  // Under the name Vossik 1.2.0 gave a copy, and the names a copy has now.
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> plants = {
      {".map.pud.original", [](const std::string& p) { WriteBytes(p, Pattern(500, 3)); }},
      {".vossik-original-" + inode, [](const std::string& p) { ::mkfifo(p.c_str(), 0666); }},
      {".vossik-original-" + inode + "-abcdef", [](const std::string& p) { ::symlink("/etc/passwd", p.c_str()); }},
      {".map.pud.original", [](const std::string& p) { ::mkdir(p.c_str(), 0777); }},
  };
  for (const auto& [name, plant] : plants) {
    SCOPED_TRACE(name);
    const std::string planted = shared + "/" + name;
    plant(planted);
    ASSERT_EQ(::lchown(planted.c_str(), kSomeoneElse, kSomeoneElse), 0);
    EXPECT_EQ(RunAs({kOwner, kOwner, {}}, [&] {
                const std::string restored = FailureOf([&] { RestoreInterruptedSave(path); });
                if (restored.rfind(kNothingToRestore, 0) != 0) return "restore said '" + restored + "'";
                if (ReadBytes(path) != map) return std::string("restore wrote the planted bytes");
                return FailureOf([&] { ReadMapBlock(path); }) + FailureOf([&] { WriteRestrictionsIntoPud(path, Block{}); });
              }),
              "");
    std::filesystem::remove_all(planted);
    WriteBytes(path, map);
  }
}

TEST(RewriteFile, WhereTheFileSystemKeepsNoMarksACopyIsFoundByItsNameAndOnlyTheOwnerWritesInPlace) {
  TempDir dir;
  const std::string path = dir.File("m.pud");
  const Bytes original = Pattern(3000, 1);
  WriteBytes(path, original);
  ASSERT_EQ(::link(path.c_str(), dir.File("second.pud").c_str()), 0);
  FaultInjector injector;
  injector.Arm({Call::GetXattr, 1, ENOTSUP, false, true});  // as FUSE, NFS or FAT answer
  EXPECT_EQ(SignalAtFirstWriteInPlace(path, Pattern(3500, 2), SIGKILL), SIGKILL);
  const std::string message = FailureOf([&] { OpenForLoad(path, false); });
  EXPECT_NE(message.find(dir.File(".m.pud.original")), std::string::npos) << message;
  RestoreInterruptedSave(path);
  EXPECT_EQ(ReadBytes(path), original);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"m.pud", "second.pud"}));
  if (::geteuid() != 0) return;
  // Its copy would be a file its owner has no reason to trust.
  Own(path, kOwner, kSharedGroup, 0664);
  EXPECT_EQ(RunAs({kSomeoneElse, kSomeoneElse, {kSharedGroup}},
                  [&] { return FailureOf([&] { RewriteFile(path, Pattern(10, 3)); }); }),
            kOnlyTheOwnerInPlace);
  EXPECT_EQ(ReadBytes(path), original);
}

TEST(RewriteFile, AMarkCountsOnlyForACopyASaveOfTheFileMadeAndLeftAsItWas) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string shared = Folder(dir, "tmp", 0, 0, 01777), home = Folder(dir, "home", kOwner, kOwner, 0755);
  const std::string path = shared + "/gift.pud", secret = home + "/campaign.pud";
  WriteBytes(path, Pattern(500, 1));
  Own(path, kSomeoneElse, kSomeoneElse, 0666);
  WriteBytes(secret, Pattern(600, 2));
  Own(secret, kOwner, kOwner, 0600);
  // Whoever may write a file may mark it: here with a mark that names another user's
  // file, or the file itself, as its copy, in every other respect as a save would.
  for (const std::string& named : {secret, path}) {
    struct stat st = StatOf(named);
    const std::string mark = "1 " + std::to_string(st.st_ino) + " " + std::to_string(st.st_uid) + " " +
                             std::to_string(st.st_ctim.tv_sec) + " " + std::to_string(st.st_ctim.tv_nsec) + " " +
                             std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
                             std::to_string(st.st_mtim.tv_nsec) + " " + named;
    ASSERT_EQ(::setxattr(path.c_str(), "user.vossik.save-in-place", mark.data(), mark.size(), 0), 0);
    EXPECT_EQ(RunAs({kOwner, kOwner, {}}, [&] {
                const std::string restored = FailureOf([&] { RestoreInterruptedSave(path); });
                // Nor does a message repeat what such a mark says.
                if (restored.find("is gone or is no longer that copy") == std::string::npos ||
                    restored.find(named) != std::string::npos)
                  return "restore said '" + restored + "'";
                return FailureOf([&] { KeepAfterInterruptedSave(path); });
              }),
              "");
    EXPECT_EQ(ReadBytes(path), Pattern(500, 1));
    EXPECT_EQ(ReadBytes(secret), Pattern(600, 2));
  }
}

TEST(RewriteFile, MapsWhoseLongNamesAgreeKeepCopiesOfTheirOwnWithMarksOrWithout) {
  // A name as long as a copy's name may keep whole, and a longer one cut to the same start.
  const std::string shortName = std::string(196, 's') + ".pud", longName = shortName + std::string(40, 'x') + ".pud";
  for (const bool marks : {true, false}) {
    SCOPED_TRACE(marks ? "with marks" : "without");
    TempDir dir;
    const std::string first = dir.File(longName), second = dir.File(shortName);
    const Bytes one = Pattern(700, 1), two = Pattern(800, 2);
    for (const auto& [path, bytes] : {std::pair{first, one}, std::pair{second, two}}) {
      WriteBytes(path, bytes);
      ASSERT_EQ(::link(path.c_str(), (path.substr(0, path.size() - 4) + ".lnk").c_str()), 0);  // so written in place
    }
    FaultInjector injector;
    if (!marks) injector.Arm({Call::GetXattr, 1, ENOTSUP, false, true});
    EXPECT_EQ(SignalAtFirstWriteInPlace(first, Pattern(900, 3), SIGKILL), SIGKILL);
    EXPECT_EQ(FailureOf([&] { OpenForLoad(second, false); }), "");
    EXPECT_EQ(FailureOf([&] { RestoreInterruptedSave(second); }).rfind(kNothingToRestore, 0), 0u);
    EXPECT_EQ(ReadBytes(second), two);
    RestoreInterruptedSave(first);
    EXPECT_EQ(ReadBytes(first), one);
    EXPECT_EQ(dir.Entries().size(), 4u);
  }
}

TEST(RewriteFile, AFileWithCapabilitiesIsNeverWrittenWhereTheyWouldBeLost) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string folder = Folder(dir, "tools", kOwner, kOwner, 0755);
  const std::string path = folder + "/tool.pud";
  WriteBytes(path, Pattern(1000, 1));
  Own(path, kOwner, kOwner, 0755);
  // cap_net_raw, effective and permitted: revision 2, then permitted and inheritable words.
  const std::uint8_t capability[] = {0x01, 0x00, 0x00, 0x02, 0x00, 0x20, 0, 0, 0, 0, 0, 0,
                                     0,    0,    0,    0,    0,    0,    0, 0};
  if (::setxattr(path.c_str(), "security.capability", capability, sizeof capability, 0) != 0)
    GTEST_SKIP() << "this file system keeps no capabilities";
  EXPECT_EQ(RunAs({kOwner, kOwner, {}},
                  [&] {
                    return FailureOf([&] { RewriteFile(path, Pattern(1000, 2)); }) + "|" + FailureOf([&] {
                             RewriteFile(path, Contents(Pattern(1000, 2)), std::nullopt, WritePolicy::DryRun);
                           });
                  }),
            std::string(kCapabilities) + "|" + kCapabilities);
  EXPECT_EQ(ReadBytes(path), Pattern(1000, 1));
  EXPECT_EQ(Attribute(path, "security.capability").size(), sizeof capability);
  RewriteFile(path, Pattern(1000, 2));  // root gives the new file the capabilities
  EXPECT_EQ(Attribute(path, "security.capability").size(), sizeof capability);
  // With another name it is written in place, where not even root keeps them: a dry run says so too.
  ASSERT_EQ(::link(path.c_str(), (folder + "/second.pud").c_str()), 0);
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Contents(Pattern(1000, 3)), std::nullopt, WritePolicy::DryRun); }),
            kCapabilities);
}

TEST(RewriteFile, AnAppendOnlyFolderKeepsNoHiddenFileAndAnImmutableFileSaysWhy) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string shared = Folder(dir, "var-tmp", 0, 0, 01777);
  os::UseSharedCopyFolder(shared);
  const std::string folder = Folder(dir, "append-only", 0, 0, 0755);
  const std::string path = folder + "/a.pud";
  WriteBytes(path, Pattern(1000, 1));
  const auto setFlag = [](const std::string& p, int flag, bool on) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    int flags = 0;
    const bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags = on ? flags | flag : flags & ~flag, true) &&
                      ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  };
  if (!setFlag(folder, FS_APPEND_FL, true)) GTEST_SKIP() << "this file system keeps no flags";
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(1200, 2)); }), "");
  EXPECT_EQ(ReadBytes(path), Pattern(1200, 2));
  EXPECT_EQ(FailureOf([&] { WriteVskFile(folder + "/new.vsk", Block{}); }), "File access denied");
  EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"a.pud"});
  EXPECT_TRUE(EntriesOf(shared).empty());
  setFlag(folder, FS_APPEND_FL, false);
  ASSERT_TRUE(setFlag(path, FS_IMMUTABLE_FL, true));
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(1000, 3)); }), "File access denied: the file is immutable (chattr +i)");
  setFlag(path, FS_IMMUTABLE_FL, false);
  // Its owner may pass it but not list it, so its flags cannot be read through it.
  ::chown(folder.c_str(), kOwner, kOwner);
  Own(path, kOwner, kOwner, 0644);
  ASSERT_TRUE(setFlag(folder, FS_APPEND_FL, true));
  ::chmod(folder.c_str(), 0300);
  EXPECT_EQ(RunAs({kOwner, kOwner, {}}, [&] { return FailureOf([&] { RewriteFile(path, Pattern(800, 4)); }); }), "");
  ::chmod(folder.c_str(), 0755);
  setFlag(folder, FS_APPEND_FL, false);
  EXPECT_EQ(ReadBytes(path), Pattern(800, 4));
  EXPECT_EQ(EntriesOf(folder), std::vector<std::string>{"a.pud"});
  EXPECT_TRUE(EntriesOf(shared).empty());
  os::UseSharedCopyFolder("/var/tmp");
}

TEST(RewriteFile, ANewFileIsNotWrittenIntoOneAnotherUserPutUnderItsNameInASharedFolder) {
  NEEDS_ROOT();
  TempDir dir;
  const std::string shared = Folder(dir, "tmp", 0, 0, 01777);
  const std::string file = shared + "/out.vsk", pipe = shared + "/pipe.vsk", mine = shared + "/mine.vsk";
  WriteBytes(file, Bytes(10, 1));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  WriteBytes(mine, Bytes(10, 1));
  Own(file, kSomeoneElse, kSomeoneElse, 0666);
  Own(pipe, kSomeoneElse, kSomeoneElse, 0666);
  Own(mine, kOwner, kOwner, 0644);
  EXPECT_EQ(RunAs({kOwner, kOwner, {}}, [&] {
              return FailureOf([&] { WriteVskFile(file, Block{}); }) + "|" +
                     FailureOf([&] { WriteVskFile(pipe, Block{}); }) + "|" + FailureOf([&] { WriteVskFile(mine, Block{}); });
            }),
            std::string(kPlantedByAnotherUser) + "|" + kPlantedByAnotherUser + "|");
  EXPECT_EQ(ReadBytes(file), Bytes(10, 1));
  EXPECT_EQ(ReadBytes(mine), Bytes(384, 0));
}

}  // namespace
}  // namespace vossik::storage
