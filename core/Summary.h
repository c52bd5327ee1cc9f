#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/RestrictionSet.h"

namespace vossik {

constexpr int kSummaryRowCount = 151;

struct SummaryRows {
  int firstRow;
  int count;
};

// Indexed by section index: where that section's data rows stand in the summary.
extern const std::array<SummaryRows, kSectionCount> SummaryRowTable;

// The summary's 151 rows as laid out before any update: titles, headers,
// 25-character labels ending in ':' and empty separator rows.
std::vector<std::string> SummaryTemplate();

// The eight two-character marks for bit `bit` of the section's words of players 1 to 8.
std::string SummaryMarks(const RestrictionSet& set, int section, int bit);

// A data row rewritten with new marks: the text up to its first ':' is kept.
std::string SummaryRowWithMarks(const std::string& row, const std::string& marks);

// The whole summary of the set, all 151 rows as the summary window shows them.
std::vector<std::string> SummaryText(const RestrictionSet& set);

}  // namespace vossik
