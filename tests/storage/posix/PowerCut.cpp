/*
 * Records, for a run of one command, every state its folders pass through, and later judges
 * whether a power cut at any of those states keeps the expected names whole. The constructor
 * snapshots every regular file as both current and synced. After each successful call that may
 * change something, Observe copies the last Step, snapshots again, and moves the synced contents,
 * marks and folder sync points according to fsync and syncfs. Files are tracked by ids rather than
 * inodes. Check treats every Step as a cut and, for each expected name, walks every folder state
 * since that folder's last sync.
 */
#include "storage/posix/PowerCut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <stdexcept>

namespace vossik::test {

namespace {

// Two null pointers count as the same, but an unreadable file never matches one that was read.
bool Same(const std::shared_ptr<const Bytes>& a, const std::shared_ptr<const Bytes>& b) {
  return a == b || (a && b && *a == *b);
}

// An expected absence (nullopt) never counts as held, and neither does an unreadable file.
bool Holds(const std::shared_ptr<const Bytes>& content, const std::optional<Bytes>& want) {
  return want && content && *content == *want;
}

// O_NOFOLLOW makes a symlink fail to open, which gives null. A read error ends the loop and keeps
// whatever had been read so far.
std::shared_ptr<const Bytes> ReadAt(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  auto bytes = std::make_shared<Bytes>();
  std::uint8_t piece[65536];
  for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) > 0;) bytes->insert(bytes->end(), piece, piece + n);
  ::close(fd);
  return bytes;
}

// The name of the copy a file's mark names, or "".
std::string MarkedCopy(int folder, const char* name) {
  // A missing attribute or one longer than the buffer gives n <= 0, and therefore "". Only the
  // part after the last '/' is kept; a value with no '/' is kept whole, because npos + 1 wraps to
  // 0.
  const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "";
  char mark[4096];
  const ssize_t n = ::fgetxattr(fd, "user.vossik.save-in-place", mark, sizeof mark);
  ::close(fd);
  if (n <= 0) return "";
  const std::string text(mark, static_cast<std::size_t>(n));
  return text.substr(text.rfind('/') + 1);
}

}  // namespace

PowerCutRecorder::PowerCutRecorder(FaultInjector& injector, std::vector<std::string> folders,
                                   FileSystemSync fileSystemSync)
    : injector_(injector), folders_(std::move(folders)), fileSystemSync_(fileSystemSync) {
  for (const std::string& folder : folders_) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) throw std::runtime_error("no folder " + folder);
    folderInodes_.push_back(st.st_ino);
  }
  // A save finds a copy through the file's mark where its file system keeps marks.
  const std::string probe = folders_.front() + "/.power-cut-probe";
  // O_EXCL means that when the probe cannot be created, for example because it already exists,
  // marksKept_ stays false.
  if (const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
    marksKept_ = ::fsetxattr(fd, "user.vossik.probe", "1", 1, 0) == 0;
    ::close(fd);
    ::unlink(probe.c_str());
  }
  // The starting state is taken as already on disk: every folder's last sync is step 0, and the
  // synced contents equal the current ones.
  Step start;
  start.call = "nothing yet";
  start.folderSynced.assign(folders_.size(), 0);
  Snapshot(start);
  start.synced = start.now;
  steps_.push_back(std::move(start));
  // The observer is registered only after step 0 exists, because Observe copies steps_.back().
  injector_.Observe([this](Call call, int fd, long result, int flags) { Observe(call, fd, result, flags); });
}

// The observer is cleared so the injector cannot call into a recorder that has been destroyed.
PowerCutRecorder::~PowerCutRecorder() { injector_.Observe(nullptr); }

// Ids start at 1, which leaves 0 free for Check to mean that no file is behind a name.
std::uint64_t PowerCutRecorder::IdOf(std::uint64_t inode) {
  const auto [at, fresh] = ids_.try_emplace(inode, nextId_);
  if (fresh) ++nextId_;
  return at->second;
}

std::size_t PowerCutRecorder::FolderIndex(const std::string& folder) const {
  for (std::size_t f = 0; f < folders_.size(); ++f)
    if (folders_[f] == folder) return f;
  throw std::logic_error("not a recorded folder: " + folder);
}

// Listings are rebuilt from nothing, but now and marks are written over the copied Step. A file
// that has since been unlinked therefore keeps its last known contents for the sync rules.
void PowerCutRecorder::Snapshot(Step& step) {
  step.listings.assign(folders_.size(), {});
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    const int folder = ::open(folders_[f].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Handing fdopendir a dup lets closedir close that copy, while folder stays open for fstatat
    // and openat.
    DIR* dir = folder < 0 ? nullptr : ::fdopendir(::dup(folder));
    for (const dirent* entry; dir && (entry = ::readdir(dir));) {
      struct stat st {};
      if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      const std::uint64_t id = IdOf(st.st_ino);
      step.listings[f][entry->d_name] = id;
      auto content = ReadAt(folder, entry->d_name);
      auto& now = step.now[id];
      // The old pointer is kept when the bytes are equal, so now and synced can share one pointer
      // and Same answers without comparing bytes.
      if (!Same(now, content)) now = std::move(content);
      step.marks[id] = MarkedCopy(folder, entry->d_name);
    }
    if (dir) ::closedir(dir);
    if (folder >= 0) ::close(folder);
  }
}

void PowerCutRecorder::Observe(Call call, int fd, long result, int flags) {
  if (result < 0 || OnlyLooks(call)) return;  // it changed nothing
  // Copying the previous Step carries the synced contents, marks and folder sync points forward
  // unchanged.
  Step step = steps_.back();
  step.call = std::string(Name(call)) + " #" + std::to_string(injector_.Count(call));
  struct stat st {};
  // A file made anew may take the inode of one removed before: it is another file,
  // on disk empty until it is synced.
  if (call == Call::Open && (flags & O_CREAT) && (flags & O_EXCL) && ::fstat(fd, &st) == 0) {
    // The id is assigned fresh even when the inode was seen before, and the file counts as synced
    // empty with no mark.
    ids_[st.st_ino] = nextId_;
    step.marksSynced[nextId_] = "";
    step.synced[nextId_++] = std::make_shared<Bytes>();
  }
  Snapshot(step);
  // steps_.size() is the index this Step will take, so with 4 Steps recorded a folder fsync marks
  // the folder synced at step 4.
  if (call == Call::Fsync && ::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      for (std::size_t f = 0; f < folders_.size(); ++f)
        if (folderInodes_[f] == st.st_ino) step.folderSynced[f] = steps_.size();
    } else {
      const std::uint64_t id = IdOf(st.st_ino);
      if (!step.now.count(id)) throw std::logic_error("a file synced outside the recorded folders");
      step.synced[id] = step.now[id];
      step.marksSynced[id] = step.marks[id];
    }
  }
  // Under FlushesNothing a syncfs changes nothing, so files stay at their last fsync.
  if (call == Call::SyncFs && fileSystemSync_ == FileSystemSync::FlushesAll) {
    step.synced = step.now;
    step.marksSynced = step.marks;
    step.folderSynced.assign(folders_.size(), steps_.size());
  }
  steps_.push_back(std::move(step));
}

bool PowerCutRecorder::MayDiffer(const Step& step, std::uint64_t file, const std::optional<Bytes>& want) const {
  const auto synced = step.synced.find(file), now = step.now.find(file);
  // A file that was never seen, or never synced, may hold anything. Otherwise it is fixed only
  // when its synced and current contents agree and both equal want.
  if (synced == step.synced.end() || now == step.now.end()) return true;
  return !Same(synced->second, now->second) || !Holds(synced->second, want);
}

bool PowerCutRecorder::CopyStands(std::size_t k, const std::string& copyPrefix, const Bytes& old,
                                  const std::string& named) const {
  if (copyPrefix.empty()) return false;
  const Step& cut = steps_[k];
  for (std::size_t f = 0; f < folders_.size(); ++f) {
    bool everywhere = true;
    // The folder may be in any state from its last sync up to the cut, so the copy must stand in
    // every one of them.
    for (std::size_t j = cut.folderSynced[f]; j <= k && everywhere; ++j) {
      bool found = false;
      for (const auto& [name, file] : steps_[j].listings[f])
        found = found || (name.rfind(copyPrefix, 0) == 0 && (named.empty() || name == named) &&
                          !MayDiffer(cut, file, old));
      everywhere = found;
    }
    if (everywhere) return true;
  }
  return false;
}

std::string PowerCutRecorder::Check(const std::vector<Expected>& names, const std::string& copyPrefix) const {
  std::string failures;
  int shown = 0;
  // Only at the last Step has the command finished, so only the new contents are allowed there.
  const std::size_t last = steps_.size() - 1;
  // The walk stops once three cuts have failed.
  for (std::size_t k = 0; k <= last && shown < 3; ++k) {
    const Step& cut = steps_[k];
    for (const Expected& e : names) {
      const std::size_t f = FolderIndex(e.folder);
      // The name may stand for what any state of its folder since its last sync gave
      // it; in each, the file must hold one of the contents allowed.
      const auto allowed = [&](const Listing& listing, const std::optional<Bytes>& want) {
        const auto at = listing.find(e.name);
        return at == listing.end() ? !want : !MayDiffer(cut, at->second, want);
      };
      bool holds = true;
      for (std::size_t j = cut.folderSynced[f]; j <= k && holds; ++j) {
        const Listing& listing = steps_[j].listings[f];
        // For example, with the folder last synced at step 2 and a cut at step 5, listings 2 to 5
        // must each give the name allowed contents.
        holds = allowed(listing, e.fresh) || (k < last && allowed(listing, e.old));
      }
      if (!holds && k < last && e.old) {
        // The file the name stands for, and the copy its mark names in each state the cut may leave.
        const auto at = cut.listings[f].find(e.name);
        // 0 is never an id, so it finds no mark and stands for a missing file.
        const std::uint64_t file = at == cut.listings[f].end() ? 0 : at->second;
        const auto markOf = [&](const std::map<std::uint64_t, std::string>& marks) {
          const auto m = marks.find(file);
          return m == marks.end() ? std::string() : m->second;
        };
        const std::string marked = markOf(cut.marks), synced = markOf(cut.marksSynced);
        // Without marks, any standing copy is enough. With marks, either the current mark or the
        // synced one may survive, so the copy counts only when both name it. An empty or changed
        // mark leaves holds false.
        if (!marksKept_) holds = CopyStands(k, copyPrefix, *e.old, "");
        else if (!marked.empty() && marked == synced) holds = CopyStands(k, copyPrefix, *e.old, marked);
      }
      if (holds) continue;
      failures += "cut after " + cut.call + " (call " + std::to_string(k) + " of " + std::to_string(last) + "): " +
                  e.name + (k == last ? " may not hold its new contents once the save said it was done"
                                      : " may hold neither its old nor its new contents, and no copy stands") +
                  "\n";
      ++shown;
      // Only the first failing name is reported for each cut.
      break;
    }
  }
  return failures;
}

}  // namespace vossik::test
