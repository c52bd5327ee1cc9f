#pragma once
// What the shell companion prints of restriction sets besides the summary: the
// differences between two, and a set as JSON.

#include <string>
#include <vector>

#include "core/RestrictionSet.h"

namespace vossik::cli {

// One line for each bit allowed in one set and not the other, per section and
// player slot: "Allowed Spells, player 2 (Blue): only in A: Blizzard; only in B: ...".
std::vector<std::string> Differences(const RestrictionSet& a, const RestrictionSet& b);

// The set as JSON: every section with the words of all sixteen slots and, for the
// eight players, the names of the allowed bits.
std::string ToJson(const RestrictionSet& set);

}  // namespace vossik::cli
