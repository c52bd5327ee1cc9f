#pragma once
// What the routes of both systems share.

#include <chrono>
#include <cstdint>
#include <string>

#include "storage/FileIO.h"
#include "storage/SafeWrite.h"

namespace vossik::storage {

// Writes the part [from, end) of the contents into `to`, each byte at its own place,
// the runs read from `source`, which holds the file as it was read.
void WriteContents(NativeFile source, std::uint64_t sourceSize, const Contents& contents, NativeFile to,
                   std::uint64_t from, std::uint64_t end);

// The failure's message ending in a full stop, for a sentence to follow.
std::string AsSentence(std::string text);

// How long a save waits for another Vossik's lock (`SetLockPatience`).
std::chrono::milliseconds LockPatience();

}  // namespace vossik::storage
