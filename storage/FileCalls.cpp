// What the file calls of every system share.
#include "storage/FileCalls.h"

#include <random>

namespace vossik::storage {

std::string HiddenName(const std::string& stem) {
  static std::mt19937 random(std::random_device{}());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = "." + stem + "-";
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace vossik::storage
