/*
 * Checks the summary window's rows: the bare template at the start, which rows UpdateSummary
 * rewrites for one section or for all of them (-1), the fixed row width, and that bits and slots
 * with no row never change the text. The fixture builds one window over its own RestrictionSet. A
 * test that needs a window built after changing the set makes its own.
 */
#include "ui/SummaryWindow.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QListWidget>

#include "core/Summary.h"

namespace vossik::test {
namespace {

class SummaryWindow : public ::testing::Test {
 protected:
  SummaryWindow() : form(set, nullptr) {}

  // Collects each row's text in list order, so the result can be compared with the template or
  // with an earlier call.
  QStringList Rows() {
    QStringList rows;
    for (int i = 0; i < form.RowList->count(); ++i) rows << form.RowList->item(i)->text();
    return rows;
  }

  RestrictionSet set;
  ui::SummaryWindow form;
};

TEST_F(SummaryWindow, StartsWithTheBareTemplate) {
  const QStringList rows = Rows();
  ASSERT_EQ(rows.size(), 151);
  const auto expected = SummaryTemplate();
  for (int i = 0; i < 151; ++i) EXPECT_EQ(rows[i].toStdString(), expected[static_cast<std::size_t>(i)]);
  EXPECT_EQ(form.windowTitle(), "Summary");
  // The marks line up under the digits only if every character is as wide as the next.
  const QFontMetrics metrics(form.RowList->font());
  // A glyph narrower or wider than the digit would push the mark columns out of line.
  for (QChar c : QString("x 1:Wi")) EXPECT_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance('8')) << c.toLatin1();
}

TEST_F(SummaryWindow, EachSectionRewritesOnlyItsOwnRows) {
  set.SetAllSections();
  for (int section = 0; section < kSectionCount; ++section) {
    // A fresh window for each section, so rows rewritten for an earlier section don't appear in
    // "before".
    ui::SummaryWindow fresh(set, nullptr);
    const QStringList before = [&] {
      QStringList r;
      for (int i = 0; i < 151; ++i) r << fresh.RowList->item(i)->text();
      return r;
    }();
    fresh.UpdateSummary(section);
    const SummaryRows range = SummaryRowTable[static_cast<std::size_t>(section)];
    for (int i = 0; i < 151; ++i) {
      const bool inside = i >= range.firstRow && i < range.firstRow + range.count;
      const QString text = fresh.RowList->item(i)->text();
      if (inside) {
        // With every bit set, each row in the section's range gains the full eight-mark suffix,
        // and no other row changes.
        EXPECT_EQ(text, before[i] + " x x x x x x x x") << section << ":" << i;
      } else {
        EXPECT_EQ(text, before[i]) << section << ":" << i;
      }
    }
  }
}

TEST_F(SummaryWindow, AllSectionsRewrite134RowsAndStayAt41Characters) {
  set.ResetAllSections();
  const QStringList before = Rows();
  form.UpdateSummary(-1);
  // Updating twice checks that the marks replace the earlier ones rather than being appended,
  // because each rewritten row must still be 41 characters long.
  form.UpdateSummary(-1);
  const QStringList after = Rows();
  int rewritten = 0;
  for (int i = 0; i < 151; ++i) {
    if (after[i] != before[i]) {
      ++rewritten;
      EXPECT_EQ(after[i].size(), 41) << after[i].toStdString();
    }
  }
  EXPECT_EQ(rewritten, 134);
  EXPECT_EQ(after[60 + 5], "H - Fireball            : x x x x x x x x");
  EXPECT_EQ(after[60 + 14], "O - Death Coil          : x x x x x x x x");
  // After ResetAllSections these two rows carry blank mark columns, while Fireball and Death Coil
  // are fully marked.
  EXPECT_EQ(after[60 + 0], "H - Holy Vision         :                ");
  EXPECT_EQ(after[84], "H - Holy Vision         :                ");
  EXPECT_EQ(after[29], "Upgrade Townhall to Keep: x x x x x x x x");
}

TEST_F(SummaryWindow, HiddenBitsAndSlotsNeverShow) {
  set.ClearAllSections();
  form.UpdateSummary(-1);
  const QStringList before = Rows();
  // Each SetBit touches a bit or a slot that has no row, so the text must stay exactly as it was
  // after the first update.
  set.SetBit(0, 0, 1u << 31, true);         // units
  set.SetBit(1, 0, 1u << 21, true);         // allowed spells
  set.SetBit(3, 0, 1u << 20, true);         // allowed upgrades
  set.SetBit(2, 8, 0xFFFFFFFFu, true);      // spells learned, slot 9
  set.SetBit(5, 15, 0xFFFFFFFFu, true);     // upgrades in process, slot 16
  form.UpdateSummary(-1);
  EXPECT_EQ(Rows(), before);
}

}  // namespace
}  // namespace vossik::test
