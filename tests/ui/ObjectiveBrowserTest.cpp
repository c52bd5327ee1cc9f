/*
 * Checks the objective browser dialog on its own, driven through a ScriptedUi that records message
 * boxes instead of showing them. The tests look at three things. First, the status line and the
 * Prev/Next enable states at the first and last objectives, 0 and 30. Second, the read-only memo's
 * text and notes. Third, that Select accepts and hides the dialog, with one information reminder
 * only for objectives 20, 22 and 25.
 */
#include "ui/ObjectiveBrowser.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "ui/ProgramFixture.h"

namespace vossik::test {
namespace {

class Browser : public ::testing::Test {
 protected:
  // ui is declared before form, so it is built first and outlives the form that is given it;
  // swapping the two members would hand the form an unbuilt ui.
  Browser() : form(ui, nullptr) {}
  // A memo of text followed by notes yields several entries; the blank entries seen for objective
  // 7 are empty lines before "Notes:".
  QStringList MemoLines() const { return form.Memo->toPlainText().split('\n'); }

  ScriptedUi ui;
  ui::ObjectiveBrowser form;
};

TEST_F(Browser, ShowsStatusTextAndPagingAtTheEnds) {
  form.ShowEntry(0);
  EXPECT_EQ(form.StatusPanel->text(), "Objective #0  Status: Tested.");
  EXPECT_FALSE(form.BtPrev->isEnabled());
  EXPECT_TRUE(form.BtNext->isEnabled());
  form.ShowEntry(30);
  EXPECT_EQ(form.StatusPanel->text(), "Objective #30  Status: Untested.");
  EXPECT_TRUE(form.BtPrev->isEnabled());
  EXPECT_FALSE(form.BtNext->isEnabled());
  QTest::mouseClick(form.BtNext, Qt::LeftButton);
  EXPECT_EQ(form.CurrentObjective, 30) << "paging never wraps";
  // 255 is past the last objective, 30, and the browser is expected to fall back to objective 0
  // rather than keep 30 or go out of range.
  form.ShowEntry(255);
  EXPECT_EQ(form.CurrentObjective, 0);
  QTest::mouseClick(form.BtPrev, Qt::LeftButton);
  EXPECT_EQ(form.CurrentObjective, 0);
  EXPECT_EQ(form.windowTitle(), "BuiltinObjForm");
}

TEST_F(Browser, MemoHoldsTheTextAndTheNote) {
  form.ShowEntry(3);
  EXPECT_EQ(MemoLines(), QStringList{"Hum.: -Quell the peasant uprising -Build a Castle -Destroy enemy forces"});
  form.ShowEntry(7);
  EXPECT_EQ(MemoLines(), (QStringList{"", "", "Notes:", "This builtin objective is never used in the campaign."}));
  form.ShowEntry(10);
  EXPECT_EQ(MemoLines().size(), 4);
  EXPECT_TRUE(form.Memo->isReadOnly());
}

TEST_F(Browser, SelectRemindsOfTheRescueCountWhereNeeded) {
  // The loop runs from 0 through 30 inclusive, every objective that paging can reach.
  for (int n = 0; n <= 30; ++n) {
    form.ShowEntry(n);
    // Shown again each round because Select hides it; without this the isVisible check below would
    // pass trivially.
    form.show();
    // Cleared per round, so the size check counts only the message from this click.
    ui.messages.clear();
    QTest::mouseClick(form.BtSelect, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    if (n == 20 || n == 22 || n == 25) {
      ASSERT_EQ(ui.messages.size(), 1u) << n;
      EXPECT_EQ(ui.messages[0].caption, "Information");
      EXPECT_EQ(ui.messages[0].icon, ui::MessageIcon::Information);
      EXPECT_EQ(ui.messages[0].text, "Don't forget to set the number of units to rescue.");
    } else {
      EXPECT_TRUE(ui.messages.empty()) << n;
    }
  }
}

}  // namespace
}  // namespace vossik::test
