#pragma once

#include <optional>
#include <string_view>

namespace vossik::savedgame {

// A number typed by the user: optional leading blanks, an optional sign, then
// decimal digits or "$" and hexadecimal digits, and nothing after. Nothing when
// the text is no such number or its value lies outside 0 to `max`; a value too
// large for any integer is outside, never wrapped.
std::optional<unsigned> ParseNumber(std::string_view text, unsigned max);

}  // namespace vossik::savedgame
