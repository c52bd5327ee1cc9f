/*
 * Holds the texts of the 31 built-in objectives and turns one, picked by number, into the lines
 * shown for it. Each lookup clamps its number first, so any int is taken. An entry's first
 * character gives its tested status, and an optional "#" splits the objective from its note.
 * NeedsRescueCount singles out the three objectives whose note carries the rescue-count text.
 */
#include "savedgame/Objectives.h"

namespace vossik::savedgame {

// Shared texts, spelled as the notes have always been spelled.
#define NEVER_USED "?#This builtin objective is never used in the campaign."
// Appended to the notes of objectives 20, 22 and 25, the ones NeedsRescueCount names.
#define RESCUE_COUNT "The number of units to recue must be set."

// The index is the objective number, and adjacent literals join into one entry. An entry keeps its
// marker, its text and then optionally "#" and the note, in that order; NEVER_USED at 4 and 7 has
// an empty objective text.
const std::array<const char*, kObjectiveCount> BuiltinObjectives = {
    "!Both: -Own 4 Farms and 1 Barracks",
    "!Both: -Own 1 Shipyard and 4 Oil Platforms",
    "!Hum.: -Destroy all Oil Refineries",
    "?Hum.: -Quell the peasant uprising -Build a Castle -Destroy enemy forces",
    NEVER_USED,
    "?Hum.: -Free the Mages and Peasants -Destroy Alterac",
    "?Hum.: -Destroy Orc Transports -Destroy all Oil Derricks -Destroy all Shipyards",
    NEVER_USED,
    "?Hum.: -Destroy the Great Portal",
    "?Orcs: -Destroy the Human Castle -Secure the Runestone",
    "!Orcs: -Build a Fortress and a Shipyard at a specific location#The area must be marked with a circle of "
    "power before saving for the first time! The buildings can be erected on every location that can be reached "
    "by foot from this circle. It is important that the area is not separated from others with anything "
    "destroyable (walls,rocks). Water is the only boundary that works fine",
    "?Orcs: -Destroy all the Death Knights and their Temple -Grom Hellscream must survive",
    "?Orcs: -Recruit Thunderlords (V) -Destroy Bonechewers (G) -Rescue Shattered Hand (W) -Keep your Heroes alive",
    "?Orcs: -Destroy everything -Teron must survive",
    "?Orcs: -Capture as many dragons as possible -Capture the dragon roost nestled high in the mountains",
    "?Orcs: -Build five shipyards -Destroy all enemy ships",
    "?Orcs: -Slay the Daemon who holds the Jeweled Sceptre",
    "?Orcs: -Destroy the enemy Human settlements -Rescue the Mage from Alterac, and return him to the circle of "
    "power",
    "?Orcs: -Destroy all Mage Towers -Destroy all of Dalaran (Violet)",
    "?Orcs: -Capture the Dark Portal -Destroy all Humans",
    "!Hum.: -Rescue a certain number of units and bring them to the circle#Alleria, Danath and Turalyon must exist "
    "and survive, but they don't have to be the ones to be rescued. " RESCUE_COUNT,
    "?Hum.: -Destroy all enemy forces -Danath must survive",
    "?Hum.: -Destroy all strongholds and fortresses -Turalyon must reach the Dark Portal alive#" RESCUE_COUNT,
    "?Hum.: -Erect a castle to protect the Portal -Destroy all enemy forces",
    "?Hum.: -Build three Shipyards -Destroy all Orcish Shipyards",
    "?Hum.: -Turalyon and Danath must return to the Circle of Power after destroying Bleeding Hollow "
    "(Orange)#" RESCUE_COUNT,
    "?Hum.: -Destroy Deathwing and his lair -Khadgar, Alleria and Kurdran must survive.",
    "?Hum.: -Destroy the Shadowmoon Fortress (Black) -Raze Ner'zhul's Mystic Sanctum",
    "?Hum.: -Hold out until the besieging Orcs retreat -All your Heroes must survive the siege",
    "?Hum.: -Destroy all enemy forces -All your Heroes must survive",
    "?Hum.: -Destroy the Dark Portal -Only Khadgar can destroy the Portal -Khadgar must survive",
};

#undef NEVER_USED
#undef RESCUE_COUNT

// For example, -1 and 31 both give 0, so the array is never indexed outside its 31 entries.
int ClampObjective(int number) { return number < 0 || number >= kObjectiveCount ? 0 : number; }

std::string ObjectiveStatusLine(int number) {
  const int n = ClampObjective(number);
  // Only a leading "!" counts as tested; anything else, "?" included, gives "Untested."
  const bool tested = BuiltinObjectives[static_cast<std::size_t>(n)][0] == '!';
  return "Objective #" + std::to_string(n) + "  Status: " + (tested ? "Tested." : "Untested.");
}

std::vector<std::string> ObjectiveLines(int number) {
  const std::string entry = BuiltinObjectives[static_cast<std::size_t>(ClampObjective(number))];
  const std::size_t hash = entry.find('#');
  // The substring skips the marker and stops before "#". For "!Both: -Own 4 Farms and 1 Barracks",
  // which has no note, the whole rest is one line; for NEVER_USED, "?#This...", the hash sits at 1
  // and the first line is empty.
  std::vector<std::string> lines{entry.substr(1, hash == std::string::npos ? std::string::npos : hash - 1)};
  if (hash != std::string::npos) {
    lines.insert(lines.end(), {"", "Notes:", entry.substr(hash + 1)});
  }
  return lines;
}

bool NeedsRescueCount(int number) { return number == 20 || number == 22 || number == 25; }

}  // namespace vossik::savedgame
