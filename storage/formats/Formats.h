#pragma once
// The three kinds of file a restriction set is read from and written to, told by
// the name's extension in any letter case.

#include <optional>
#include <string>

#include "core/RestrictionSet.h"
#include "storage/SafeWrite.h"
#include "storage/formats/FormatFile.h"

namespace vossik::storage {

struct SetFormat {
  const char* extension;  // without the dot, in lower case
  // The block the file holds; nothing for a map without restrictions.
  std::optional<Block> (*read)(const std::string& path, Access access, FileStamp* stamp);
  bool (*write)(const std::string& path, const Block& block, WritePolicy policy, RewriteBatch* batch,
                const std::optional<FileStamp>& readAs);
};

// The format a name stands for, or nothing for a name of another kind.
const SetFormat* FormatOfPath(const std::string& path);

// The kinds of file a set is read from, as messages name them.
extern const char* const kKindsItOpens;

}  // namespace vossik::storage
