// Encoding a title and decoding it again gives back its first 31 characters, for
// any text without 0x00 and 0x1A, and writes nothing past byte 31.
#include <algorithm>

#include "savedgame/SavedGame.h"

using namespace vossik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(data, data + size);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == 0 || c == 0x1A; }), text.end());
  static savedgame::SavedGameImage image;
  const std::uint8_t after = image.Bytes()[32];
  image.SetTitle(text);
  if (image.Title() != text.substr(0, 31) || image.Bytes()[32] != after) __builtin_trap();
  return 0;
}
