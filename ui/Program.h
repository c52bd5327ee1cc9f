#pragma once

#include <memory>
#include <vector>

#include "core/RestrictionSet.h"
#include "ui/AboutForm.h"
#include "ui/BuiltinObjForm.h"
#include "ui/EdSavedForm.h"
#include "ui/MainForm.h"
#include "ui/SummaryForm.h"

namespace vossik::ui {

// The one restriction set and the program's five windows, created hidden in
// their fixed order; each lives as long as the program.
// The application-wide settings every run of the program uses.
void ConfigureApplication();

class Program {
 public:
  explicit Program(UiServices& services);
  ~Program();

  RestrictionSet Set;
  ui::Settings Settings;
  std::unique_ptr<TMainForm> MainForm;
  TAboutForm* AboutForm;
  TEdSavedForm* EdSavedForm;
  TVossikSummaryForm* SummaryForm;
  TBuiltinObjForm* BuiltinObjForm;
  std::vector<QWidget*> CreationOrder;
};

}  // namespace vossik::ui
