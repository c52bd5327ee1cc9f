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

// The length of the UTF-8 sequence at `at`, or 0 where none starts.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The code point of the UTF-8 sequence of `length` bytes at `at`.
char32_t CodePoint(const std::string& text, std::size_t at, std::size_t length) {
  static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t point = static_cast<unsigned char>(text[at]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return point;
}

// Characters that move or hide what a terminal shows after them: the C1 controls,
// the line and paragraph separators and the marks that turn the direction of text.
bool MovesText(char32_t point) {
  return (point >= 0x80 && point <= 0x9F) || point == 0x2028 || point == 0x2029 || (point >= 0x200E && point <= 0x200F) ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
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
        quoted += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) quoted += kHex[(point >> shift) & 0xF];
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
