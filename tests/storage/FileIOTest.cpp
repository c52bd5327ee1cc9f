#include "storage/FileIO.h"
#include "storage/posix/System.h"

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
  EXPECT_EQ(test::FailureOf([&] { File::OpenExisting(dir.File("missing")); }), "File not found");
  EXPECT_EQ(test::FailureOf([&] { File::OpenExisting(dir.File(std::string(300, 'a'))); }), "Invalid filename");
  const std::string readOnly = dir.File("read-only.vsk");
  WriteBytes(readOnly, Bytes(384));
  ::chmod(readOnly.c_str(), 0444);
  // Root ignores permission bits; the check runs as a user they bind.
  const int code = test::RunUnprivileged([&] {
    return test::FailureOf([&] { File::OpenExisting(readOnly); }) == "File access denied" ? 0 : 1;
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
  EXPECT_EQ(test::FailureOf([&] { file.Read(tail.data(), tail.size()); }), "Read beyond end of file");
}

}  // namespace
}  // namespace vossik::storage
