#include <QApplication>
#include <QTimer>

#include "ui/Program.h"
#include "ui/UiServices.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  vossik::ui::ConfigureApplication();
  vossik::ui::QtUiServices services;
  vossik::ui::Program program(services);
  program.mainWindow->show();
  // A file named on the command line (a double click in a file manager) is loaded
  // once the window has come up and made its start-up reset.
  const QStringList files = QApplication::arguments().mid(1);
  QTimer::singleShot(0, program.mainWindow.get(), [&] { program.mainWindow->LoadFromCommandLine(files); });
  return QApplication::exec();
}
