// vossik-lazyfs BACKING MOUNTPOINT: a FUSE file system for power-cut runs, in the
// manner of LazyFS. Names change in BACKING at once (a create, rename or removal is
// on "disk" as soon as it is made), but a file's bytes stay in this process's memory
// until the file is synced with fsync; a sync of the whole file system does not
// reach them, as it does not reach a FUSE server. So BACKING holds, at every moment,
// what a power cut would leave.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse3/fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::string gBacking;

std::string Backing(const char* path) { return gBacking + path; }

// The unsynced contents of each file that was written, by the backing file's inode.
std::map<ino_t, std::vector<char>> gUnsynced;

int Errno(int result) { return result < 0 ? -errno : result; }

ino_t InodeOf(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return st.st_ino;
}

// The file's contents as the programs using it see them, to change in memory.
std::vector<char>& Contents(int fd) {
  const auto [at, fresh] = gUnsynced.try_emplace(InodeOf(fd));
  if (fresh) {
    struct stat st {};
    ::fstat(fd, &st);
    at->second.resize(static_cast<std::size_t>(st.st_size));
    if (!at->second.empty() && ::pread(fd, at->second.data(), at->second.size(), 0) < 0) at->second.clear();
  }
  return at->second;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  if (::lstat(Backing(path).c_str(), st) != 0) return -errno;
  const auto unsynced = gUnsynced.find(st->st_ino);
  if (unsynced != gUnsynced.end()) st->st_size = static_cast<off_t>(unsynced->second.size());
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  const int fd = ::open(Backing(path).c_str(), (fi->flags & O_ACCMODE) == O_WRONLY ? O_RDWR : fi->flags & O_ACCMODE);
  if (fd < 0) return -errno;
  fi->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = ::open(Backing(path).c_str(), O_RDWR | O_CREAT | (fi->flags & O_EXCL), mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Read(const char*, char* into, std::size_t size, off_t at, fuse_file_info* fi) {
  const int fd = static_cast<int>(fi->fh);
  const auto unsynced = gUnsynced.find(InodeOf(fd));
  if (unsynced == gUnsynced.end()) return Errno(static_cast<int>(::pread(fd, into, size, at)));
  const std::vector<char>& data = unsynced->second;
  if (static_cast<std::size_t>(at) >= data.size()) return 0;
  const std::size_t n = std::min(size, data.size() - static_cast<std::size_t>(at));
  std::memcpy(into, data.data() + at, n);
  return static_cast<int>(n);
}

int Write(const char*, const char* from, std::size_t size, off_t at, fuse_file_info* fi) {
  std::vector<char>& data = Contents(static_cast<int>(fi->fh));
  if (data.size() < static_cast<std::size_t>(at) + size) data.resize(static_cast<std::size_t>(at) + size);
  std::memcpy(data.data() + at, from, size);
  return static_cast<int>(size);
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  const int fd = fi ? static_cast<int>(fi->fh) : ::open(Backing(path).c_str(), O_RDWR);
  if (fd < 0) return -errno;
  Contents(fd).resize(static_cast<std::size_t>(size));
  if (!fi) ::close(fd);
  return 0;
}

int Fsync(const char* path, int, fuse_file_info* fi) {
  const auto unsynced = gUnsynced.find(InodeOf(static_cast<int>(fi->fh)));
  if (unsynced == gUnsynced.end()) return 0;
  // Through a descriptor of its own: the file may have been opened for reading.
  const int fd = ::open(Backing(path).c_str(), O_WRONLY);
  const std::vector<char>& data = unsynced->second;
  const bool written = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 &&
                       (data.empty() || ::pwrite(fd, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size())) &&
                       ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!written) return -EIO;
  gUnsynced.erase(unsynced);
  return 0;
}

int Release(const char*, fuse_file_info* fi) { return Errno(::close(static_cast<int>(fi->fh))); }

int Rename(const char* from, const char* to, unsigned flags) {
  return Errno(::renameat2(AT_FDCWD, Backing(from).c_str(), AT_FDCWD, Backing(to).c_str(), flags));
}

int Link(const char* from, const char* to) { return Errno(::link(Backing(from).c_str(), Backing(to).c_str())); }
int Unlink(const char* path) { return Errno(::unlink(Backing(path).c_str())); }
int MakeFolder(const char* path, mode_t mode) { return Errno(::mkdir(Backing(path).c_str(), mode)); }
int RemoveFolder(const char* path) { return Errno(::rmdir(Backing(path).c_str())); }
int Chmod(const char* path, mode_t mode, fuse_file_info*) { return Errno(::chmod(Backing(path).c_str(), mode)); }
int Chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) {
  return Errno(::lchown(Backing(path).c_str(), uid, gid));
}
int Utimens(const char* path, const timespec times[2], fuse_file_info*) {
  return Errno(::utimensat(AT_FDCWD, Backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}
int Access(const char* path, int mode) { return Errno(::access(Backing(path).c_str(), mode)); }

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  DIR* dir = ::opendir(Backing(path).c_str());
  if (!dir) return -errno;
  for (const dirent* entry; (entry = ::readdir(dir));) fill(buffer, entry->d_name, nullptr, 0, FUSE_FILL_DIR_PLUS);
  ::closedir(dir);
  return 0;
}

// Nothing cached in the kernel: every read, write and look goes through here.
void* Init(fuse_conn_info*, fuse_config* config) {
  config->direct_io = 1;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->hard_remove = 1;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT [FUSE options]\n", argv[0]);
    return 2;
  }
  gBacking = argv[1];
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.truncate = Truncate;
  ops.fsync = Fsync;
  ops.release = Release;
  ops.rename = Rename;
  ops.link = Link;
  ops.unlink = Unlink;
  ops.mkdir = MakeFolder;
  ops.rmdir = RemoveFolder;
  ops.chmod = Chmod;
  ops.chown = Chown;
  ops.utimens = Utimens;
  ops.access = Access;
  ops.readdir = ReadFolder;
  // Single-threaded, in the foreground; every other argument goes to FUSE.
  std::vector<char*> args = {argv[0], argv[2], const_cast<char*>("-f"), const_cast<char*>("-s")};
  for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
