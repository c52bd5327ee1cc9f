#pragma once

#include <optional>
#include <string>

#include "storage/FileIO.h"

namespace vossik::storage {

// Replaces the contents of the file at `path` with `data`, creating it when the name
// is free, so that no failure leaves the file other than it was, nor re-owned or
// stripped of its mode, ACLs or other extended attributes. Symbolic links are
// followed, also to a target that does not exist yet, and stay links. `readAs` is
// the stamp of the file as the caller read it: a file changed since is left alone.
void RewriteFile(const std::string& path, const Bytes& data, const std::optional<FileStamp>& readAs = std::nullopt);

// What a save says when another program changed its file after it was read.
extern const char* const kChangedByAnotherProgram;

// Where the copy of a file written in place goes when the file's own folder takes
// no new files: the user's cache folder for Vossik, or "" when there is none.
std::string SafetyCopyFolder();

}  // namespace vossik::storage
