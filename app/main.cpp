#include <QApplication>

#include "ui/Program.h"
#include "ui/UiServices.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  vossik::ui::ConfigureApplication();
  vossik::ui::QtUiServices services;
  vossik::ui::Program program(services);
  program.MainForm->show();
  return QApplication::exec();
}
