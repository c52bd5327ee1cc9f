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
    : mainWindow(std::make_unique<MainWindow>(set, services, settings)),
      aboutBox(new AboutBox(mainWindow.get())),
      savedGameEditor(new SavedGameEditor(services, settings, mainWindow.get())),
      summaryWindow(new SummaryWindow(set, mainWindow.get())),
      objectiveBrowser(new ObjectiveBrowser(services, savedGameEditor)) {
  creationOrder = {mainWindow.get(), aboutBox, savedGameEditor, summaryWindow, objectiveBrowser};
  // The one way the summary hears of a change, whoever made it.
  set.Changed = [summary = summaryWindow](int section) { summary->UpdateSummary(section); };
  mainWindow->SetWindows(aboutBox, savedGameEditor, summaryWindow);
  savedGameEditor->SetBrowser(objectiveBrowser);
}

Program::~Program() { set.Changed = nullptr; }

}  // namespace vossik::ui
