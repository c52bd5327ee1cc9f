#include "storage/FileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/TestFiles.h"

namespace vossik::storage {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const StorageError& e) {
    return e.what();
  }
  return "";
}

TEST(PlatformMessage, NamesEachKindOfFailure) {
  EXPECT_EQ(PlatformMessage(ENOENT), "File not found");
  EXPECT_EQ(PlatformMessage(ENAMETOOLONG), "Invalid filename");
  EXPECT_EQ(PlatformMessage(EMFILE), "Too many open files");
  EXPECT_EQ(PlatformMessage(ENFILE), "Too many open files");
  EXPECT_EQ(PlatformMessage(EACCES), "File access denied");
  EXPECT_EQ(PlatformMessage(EPERM), "File access denied");
  EXPECT_EQ(PlatformMessage(EROFS), "File access denied");
  EXPECT_EQ(PlatformMessage(ENOSPC), "Disk full");
  EXPECT_EQ(PlatformMessage(EIO), "I/O error 5");
  EXPECT_EQ(PlatformMessage(EISDIR), "I/O error 21");
}

TEST(File, OpenExistingNeedsAFileThatCanBeWritten) {
  TempDir dir;
  EXPECT_EQ(MessageOf([&] { File::OpenExisting(dir.File("missing")); }), "File not found");
  EXPECT_EQ(MessageOf([&] { File::OpenExisting(dir.File(std::string(300, 'a'))); }), "Invalid filename");
  const std::string readOnly = dir.File("read-only.vsk");
  WriteBytes(readOnly, Bytes(384));
  ::chmod(readOnly.c_str(), 0444);
  // Root ignores permission bits; the check runs as a user they bind.
  const int code = test::RunUnprivileged([&] {
    return MessageOf([&] { File::OpenExisting(readOnly); }) == "File access denied" ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

TEST(File, ReadsInPiecesAndReportsShortReads) {
  TempDir dir;
  const Bytes data = test::Pattern(3000, 1);
  WriteBytes(dir.File("f"), data);
  File file = File::OpenExisting(dir.File("f"));
  EXPECT_EQ(file.Size(), 3000u);
  EXPECT_EQ(file.ReadAll(), data);
  file.Seek(2990);
  Bytes tail(11);
  EXPECT_EQ(MessageOf([&] { file.Read(tail.data(), tail.size()); }), "Read beyond end of file");
}

TEST(RewriteFile, ReplacesContentsKeepsModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.File("map.pud");
  WriteBytes(path, test::Pattern(5000, 2));
  ::chmod(path.c_str(), 0640);
  const Bytes fresh = test::Pattern(7000, 3);
  RewriteFile(path, fresh);
  EXPECT_EQ(ReadBytes(path), fresh);
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.pud"});

  RewriteFile(dir.File("new.vsk"), fresh);  // a name that did not exist yet
  EXPECT_EQ(ReadBytes(dir.File("new.vsk")), fresh);
}

TEST(RewriteFile, FollowsSymbolicLinksAndWritesHardLinkedFilesInPlace) {
  TempDir dir;
  const std::string target = dir.File("real.pud");
  const std::string link = dir.File("link.pud");
  WriteBytes(target, Bytes(10, 1));
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  RewriteFile(link, Bytes(20, 2));
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(target), Bytes(20, 2));

  const std::string second = dir.File("second-name.pud");
  ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
  RewriteFile(target, Bytes(5, 3));
  EXPECT_EQ(ReadBytes(second), Bytes(5, 3)) << "both names still share one file";
}

TEST(RewriteFile, NeverReplacesADevice) {
  struct stat before {};
  ASSERT_EQ(::stat("/dev/full", &before), 0);
  EXPECT_EQ(MessageOf([] { RewriteFile("/dev/full", Bytes(100, 1)); }), "Disk full");
  struct stat after {};
  ASSERT_EQ(::stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST(RewriteFile, RefusesAReadOnlyFileWithoutReplacingIt) {
  TempDir dir;
  const std::string path = dir.File("locked.vsk");
  WriteBytes(path, Bytes(384, 7));
  ::chmod(path.c_str(), 0444);
  const int code = test::RunUnprivileged([&] {
    return MessageOf([&] { RewriteFile(path, Bytes(384, 8)); }) == "File access denied" ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadBytes(path), Bytes(384, 7));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"locked.vsk"});
}

// Makes one chosen system call fail, for the test's lifetime.
class FailingCall {
 public:
  ~FailingCall() { ResetSysCalls(); }
};

TEST(RewriteFile, AFailureAtAnyStepLeavesTheOriginal) {
  TempDir dir;
  const std::string path = dir.File("map.pud");
  const Bytes original = test::Pattern(4000, 4);
  WriteBytes(path, original);
  FailingCall restore;

  static int writes;
  writes = 0;
  Sys().write = [](int fd, const void* buf, size_t n) -> ssize_t {
    if (++writes == 3) return static_cast<ssize_t>(n / 2);
    return ::write(fd, buf, n);
  };
  EXPECT_EQ(MessageOf([&] { RewriteFile(path, test::Pattern(9000, 5)); }), "Disk full");
  EXPECT_EQ(ReadBytes(path), original);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.pud"});

  ResetSysCalls();
  Sys().fsync = [](int) { errno = EIO; return -1; };
  EXPECT_EQ(MessageOf([&] { RewriteFile(path, test::Pattern(9000, 5)); }), "I/O error 5");
  EXPECT_EQ(ReadBytes(path), original);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.pud"});

  ResetSysCalls();
  Sys().rename = [](const char*, const char*) { errno = ENOSPC; return -1; };
  EXPECT_EQ(MessageOf([&] { RewriteFile(path, test::Pattern(9000, 5)); }), "Disk full");
  EXPECT_EQ(ReadBytes(path), original);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.pud"});
}

TEST(RewriteFile, WritesInPlaceWhenTheFolderRefusesNewFiles) {
  TempDir dir;
  const std::string path = dir.File("map.pud");
  WriteBytes(path, Bytes(50, 1));
  FailingCall restore;
  Sys().mkstemp = [](char*) { errno = EACCES; return -1; };
  RewriteFile(path, Bytes(30, 2));
  EXPECT_EQ(ReadBytes(path), Bytes(30, 2));
}

}  // namespace
}  // namespace vossik::storage
