#pragma once

#include <memory>
#include <vector>

#include "core/RestrictionSet.h"
#include "ui/AboutBox.h"
#include "ui/ObjectiveBrowser.h"
#include "ui/SavedGameEditor.h"
#include "ui/MainWindow.h"
#include "ui/SummaryWindow.h"

namespace vossik::ui {

// The one restriction set and the program's five windows, created hidden in
// their fixed order; each lives as long as the program.
// The application-wide settings every run of the program uses.
void ConfigureApplication();

class Program {
 public:
  explicit Program(UiServices& services);
  ~Program();

  RestrictionSet set;
  Settings settings;
  std::unique_ptr<MainWindow> mainWindow;
  AboutBox* aboutBox;
  SavedGameEditor* savedGameEditor;
  SummaryWindow* summaryWindow;
  ObjectiveBrowser* objectiveBrowser;
  std::vector<QWidget*> creationOrder;
};

}  // namespace vossik::ui
