#include "storage/FaultInjection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "storage/FileIO.h"

namespace vossik::test {

namespace {

FaultInjector* gActive = nullptr;

int FaultyOpen(const char* path, int flags, mode_t mode) {
  if (const Fault* f = gActive->Hit(Call::Open)) {
    errno = f->err;
    return -1;
  }
  return ::open(path, flags, mode);
}

ssize_t FaultyWrite(int fd, const void* buf, size_t n) {
  if (const Fault* f = gActive->Hit(Call::Write)) {
    if (f->partial) return ::write(fd, buf, n / 2);
    errno = f->err;
    return -1;
  }
  return ::write(fd, buf, n);
}

int FaultyFsync(int fd) {
  if (const Fault* f = gActive->Hit(Call::Fsync)) {
    errno = f->err;
    return -1;
  }
  return ::fsync(fd);
}

int FaultyClose(int fd) {
  const Fault* f = gActive->Hit(Call::Close);
  const int result = ::close(fd);  // a failed close still gives the descriptor back
  if (f) {
    errno = f->err;
    return -1;
  }
  return result;
}

int FaultyRename(const char* from, const char* to) {
  if (const Fault* f = gActive->Hit(Call::Rename)) {
    errno = f->err;
    return -1;
  }
  return ::rename(from, to);
}

}  // namespace

const char* Name(Call call) {
  switch (call) {
    case Call::Open: return "open";
    case Call::Write: return "write";
    case Call::Fsync: return "fsync";
    case Call::Close: return "close";
    case Call::Rename: return "rename";
  }
  return "?";
}

FaultInjector::FaultInjector() {
  if (gActive) throw std::logic_error("one fault injector at a time");
  gActive = this;
  storage::SysCalls& sys = storage::Sys();
  sys.open = FaultyOpen;
  sys.write = FaultyWrite;
  sys.fsync = FaultyFsync;
  sys.close = FaultyClose;
  sys.rename = FaultyRename;
}

FaultInjector::~FaultInjector() {
  storage::ResetSysCalls();
  gActive = nullptr;
}

void FaultInjector::Arm(const Fault& fault) {
  fault_ = fault;
  armed_ = true;
  ResetCounts();
}

void FaultInjector::Disarm() { armed_ = false; }

const Fault* FaultInjector::Hit(Call call) {
  const int n = ++counts_[static_cast<std::size_t>(call)];
  if (armed_ && fault_.call == call && fault_.nth == n) return &fault_;
  return nullptr;
}

std::vector<Fault> FaultInjector::AllFaults(bool rotateWriteErrors) const {
  constexpr std::array<int, 4> kErrors = {ENOSPC, EIO, EACCES, EROFS};
  std::vector<Fault> faults;
  for (Call call : kAllCalls) {
    for (int n = 1; n <= Count(call); ++n) {
      if (call == Call::Write && rotateWriteErrors) {
        const auto turn = static_cast<std::size_t>(n) % (kErrors.size() + 1);
        faults.push_back(turn == kErrors.size() ? Fault{call, n, 0, true} : Fault{call, n, kErrors[turn], false});
        continue;
      }
      for (int err : kErrors) faults.push_back({call, n, err, false});
      if (call == Call::Write) faults.push_back({call, n, 0, true});
    }
  }
  return faults;
}

std::string FaultInjector::MessageFor(const Fault& fault) {
  return fault.partial ? "Disk full" : storage::PlatformMessage(fault.err);
}

}  // namespace vossik::test
