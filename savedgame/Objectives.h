#pragma once

#include <array>
#include <string>
#include <vector>

namespace vossik::savedgame {

constexpr int kObjectiveCount = 31;

// Each entry: "!" (tested) or "?" (untested), the objective text, then
// optionally "#" and a note.
extern const std::array<const char*, kObjectiveCount> BuiltinObjectives;

// A number outside 0 to 30 stands for objective 0.
int ClampObjective(int number);

// "Objective #n  Status: Tested." or "... Untested."
std::string ObjectiveStatusLine(int number);
// The text as it is shown: the objective, then an empty line, "Notes:" and the note if it has one.
std::vector<std::string> ObjectiveLines(int number);
// The objectives whose note asks for the number of units to rescue.
bool NeedsRescueCount(int number);

}  // namespace vossik::savedgame
