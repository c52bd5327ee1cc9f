#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <memory>

#include "ui/Program.h"
#include "ui/ScriptedUi.h"

namespace vossik::test {

// The whole program, started as the real one is, with scripted dialogs.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QSettings().clear();  // each test starts as a first run
    program = std::make_unique<ui::Program>(ui);
    form = program->mainWindow.get();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }

  void TearDown() override { program.reset(); }

  QCheckBox* Box(int n) { return form->findChild<QCheckBox*>(QString("CheckBox%1").arg(n)); }
  QPushButton* Button(const char* name) { return form->findChild<QPushButton*>(name); }

  // A user's click on the box.
  void Click(QCheckBox* box) {
    ASSERT_TRUE(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }

  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Picks the menu item, as a click on it in its open menu does.
  void Pick(const char* itemName) {
    auto* item = form->findChild<QAction*>(itemName);
    ASSERT_NE(item, nullptr) << itemName;
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    QApplication::processEvents();
  }

  void ChooseTab(int index) { QTest::mouseClick(form->SectionTabs->Tabs, Qt::LeftButton, {},
                                                form->SectionTabs->Tabs->tabRect(index).center()); }

  // Chooses a player in the drop-down list with the keyboard, as a user can.
  void ChoosePlayer(int index) {
    form->PlayerCombo->setFocus();
    const int steps = index - form->PlayerCombo->currentIndex();
    for (int i = 0; i < std::abs(steps); ++i) QTest::keyClick(form->PlayerCombo, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
  }

  QString Row(int row) { return program->summaryWindow->RowList->item(row)->text(); }

  bool Checked(const char* itemName) { return form->findChild<QAction*>(itemName)->isChecked(); }

  ScriptedUi ui;
  std::unique_ptr<ui::Program> program;
  ui::MainWindow* form = nullptr;
};

}  // namespace vossik::test
