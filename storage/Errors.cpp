#include "storage/Errors.h"

#include <new>

namespace vossik::storage {

std::string CurrentFailureMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory.";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "I/O error 0";
  }
}

std::string AsSentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

namespace {

// The length of the UTF-8 sequence at `at`, or 0 where none starts: a byte that
// leads none, a sequence cut short, and the forms UTF-8 forbids (overlong ones,
// surrogates, and code points beyond U+10FFFF), which a terminal may still read.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  if (length == 1) return 1;
  const unsigned char second = byte(at + 1);
  const bool overlong = lead < 0xC2 || (lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90);
  const bool surrogate = lead == 0xED && second >= 0xA0;
  const bool beyond = lead > 0xF4 || (lead == 0xF4 && second >= 0x90);
  return overlong || surrogate || beyond ? 0 : length;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The code point of the UTF-8 sequence of `length` bytes at `at`.
char32_t CodePoint(const std::string& text, std::size_t at, std::size_t length) {
  static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t point = static_cast<unsigned char>(text[at]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return point;
}

// Characters that move, hide or stand for nothing in what a terminal shows: the C1
// controls, the line and paragraph separators, the marks that turn the direction of
// text, and those Unicode calls ignorable by default or format controls, which show
// no width.
bool MovesText(char32_t point) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x0080, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160},
      {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F},
      {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
  for (const Range& r : kRanges)
    if (point >= r.first && point <= r.last) return true;
  return false;
}

}  // namespace

std::string ShownName(const std::string& name) {
  bool plain = true;
  for (std::size_t at = 0; at < name.size() && plain;) {
    const std::size_t length = Utf8Length(name, at);
    plain = length > 0 && !IsControl(static_cast<unsigned char>(name[at])) && !MovesText(CodePoint(name, at, length));
    at += length;
  }
  if (plain) return name;
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (std::size_t at = 0; at < name.size();) {
    const auto c = static_cast<unsigned char>(name[at]);
    const std::size_t length = Utf8Length(name, at);
    if (length > 1) {
      if (const char32_t point = CodePoint(name, at, length); MovesText(point)) {
        quoted += point > 0xFFFF ? "\\U" : "\\u";
        for (int shift = point > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) quoted += kHex[(point >> shift) & 0xF];
      } else {
        quoted.append(name, at, length);
      }
      at += length;
      continue;
    }
    ++at;
    switch (c) {
      case '\n': quoted += "\\n"; continue;
      case '\t': quoted += "\\t"; continue;
      case '\r': quoted += "\\r"; continue;
      case '\\': quoted += "\\\\"; continue;
      case '\'': quoted += "\\'"; continue;
      default: break;
    }
    if (length == 1 && !IsControl(c)) {
      quoted += static_cast<char>(c);
    } else {
      quoted += "\\x";
      quoted += kHex[c >> 4];
      quoted += kHex[c & 0xF];
    }
  }
  return quoted + "'";
}

}  // namespace vossik::storage
