/*
 * Turns what the user typed into a bounded number: ParseNumber walks the text once, asking
 * DigitValue for each character in the base that a leading "$" chose.
 */
#include "savedgame/NumberEntry.h"

#include <cstdint>

namespace vossik::savedgame {

namespace {

int DigitValue(char c, unsigned base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // Letters count only below the base, so in decimal 'a' gives 10 and is refused.
  return v >= 0 && static_cast<unsigned>(v) < base ? v : -1;
}

}  // namespace

std::optional<unsigned> ParseNumber(std::string_view text, unsigned max) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  unsigned base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  }
  if (at == text.size()) return std::nullopt;
  // Anything above `max` is refused, so the value never needs to grow past it.
  std::uint64_t value = 0;
  bool tooLarge = false;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], base);
    if (digit < 0) return std::nullopt;
    // Once past max the value is frozen, yet later characters are still checked, so "999x" is
    // refused as text and not as too large.
    if (!tooLarge) {
      value = value * base + static_cast<unsigned>(digit);
      tooLarge = value > max;
    }
  }
  if (tooLarge) return std::nullopt;
  // Of the signed texts, only a minus zero such as "-0" survives, as 0.
  if (negative && value != 0) return std::nullopt;
  return static_cast<unsigned>(value);
}

}  // namespace vossik::savedgame
