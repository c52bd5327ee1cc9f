// Number entry takes exactly: blanks, a sign, decimal digits or "$" and hex
// digits, nothing after; the value in range, never wrapped.
#include <cctype>
#include <string>

#include "savedgame/NumberEntry.h"

using namespace vossik;

namespace {

// The value the text stands for, read the slow and obvious way; -1 for no
// number, -2 for a number above every range.
long long Expected(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return -1;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  const std::string digits = text.substr(i);
  if (digits.empty()) return -1;
  for (char c : digits)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c)))) return -1;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  const std::string significant = digits.substr(first);
  if (significant.size() > 8) return negative ? -3 : -2;
  const long long value = std::stoll(significant, nullptr, hex ? 16 : 10);
  return negative ? -3 : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned max = data[0] & 1 ? 0xFFFFu : 255u;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto got = savedgame::ParseNumber(text, max);
  const long long want = Expected(text);
  const bool valid = want >= 0 && want <= static_cast<long long>(max);
  if (got.has_value() != valid || (valid && *got != static_cast<unsigned>(want))) __builtin_trap();
  return 0;
}
