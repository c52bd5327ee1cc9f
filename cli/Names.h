#pragma once
// The names a user types for sections and check boxes, matched as the shell
// companion takes them: without letter case or the blanks around them.

#include <optional>
#include <string>
#include <vector>

#include "core/RestrictionSet.h"

namespace vossik::cli {

// The bits of a section named `name`, matched without case; none for an unknown name.
Word BitsNamed(int section, const std::string& name);
// The section a caption (matched without case) or a number 1 to 6 names, or nothing.
std::optional<int> SectionNamed(const std::string& text);
// Up to three names of the section nearest to `name`, for a message.
std::vector<std::string> NearestNames(int section, const std::string& name);

}  // namespace vossik::cli
