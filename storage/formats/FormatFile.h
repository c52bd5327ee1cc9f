#pragma once
// How the three formats open the file they read or rewrite.

#include <optional>
#include <string>

#include "storage/FileIO.h"

namespace vossik::storage {

// How a command opens a file it reads: for reading and writing, as the window's load
// commands open it, or for reading only, as vossik-cli reads what it only reads.
enum class Access { ReadWrite, ReadOnly };

// Opens a file to read a set from, telling its stamp when asked; a file an
// interrupted save left part old, part new is not read at all.
File OpenToRead(const std::string& path, Access access, FileStamp* stamp);

// The file to rewrite, opened under Vossik's lock: as it was read, when the caller
// read it (`readAs`); `stamp` is the file as it is.
File OpenToRewrite(const std::string& path, const std::optional<FileStamp>& readAs, FileStamp& stamp);

}  // namespace vossik::storage
