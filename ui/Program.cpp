#include "ui/Program.h"

#include <QApplication>

namespace vossik::ui {

void ConfigureApplication() {
  QApplication::setApplicationName("Vossik");
  QApplication::setOrganizationName("Vossik");  // where the settings live
  // Without this Qt would append the program's name to every window's caption.
  QApplication::setApplicationDisplayName(QString(""));
  // The summary and the dialogs are no reason to keep running once the main window is gone.
  QApplication::setQuitOnLastWindowClosed(false);
}

Program::Program(UiServices& services)
    : MainForm(std::make_unique<TMainForm>(Set, services, Settings)),
      AboutForm(new TAboutForm(MainForm.get())),
      EdSavedForm(new TEdSavedForm(services, Settings, MainForm.get())),
      SummaryForm(new TVossikSummaryForm(Set, MainForm.get())),
      BuiltinObjForm(new TBuiltinObjForm(services, EdSavedForm)) {
  CreationOrder = {MainForm.get(), AboutForm, EdSavedForm, SummaryForm, BuiltinObjForm};
  // The one way the summary hears of a change, whoever made it.
  Set.Changed = [summary = SummaryForm](int section) { summary->UpdateSummary(section); };
  MainForm->SetWindows(AboutForm, EdSavedForm, SummaryForm);
  EdSavedForm->SetBrowser(BuiltinObjForm);
}

Program::~Program() { Set.Changed = nullptr; }

}  // namespace vossik::ui
