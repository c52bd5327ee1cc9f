#include "storage/formats/FormatFile.h"

#include "storage/SafeWrite.h"

namespace vossik::storage {

File OpenToRead(const std::string& path, Access access, FileStamp* stamp) {
  CheckNoInterruptedSave(path);
  File file = access == Access::ReadOnly ? File::OpenForReading(path) : File::OpenExisting(path);
  if (stamp) *stamp = file.Stamp();
  return file;
}

File OpenToRewrite(const std::string& path, const std::optional<FileStamp>& readAs, FileStamp& stamp) {
  File file = File::OpenExisting(path);
  stamp = file.Stamp();
  if (readAs && !(stamp == *readAs)) throw StorageError(kChangedByAnotherProgram);
  return file;
}

}  // namespace vossik::storage
