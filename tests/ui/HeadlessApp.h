#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/Program.h"

namespace vossik::test {

// The application of the window tests and of the editor's replay: without a display
// unless one is asked for, and with its settings in a folder of its own, as a file on
// every system, never the user's.
class HeadlessApp {
 public:
  HeadlessApp(int& argc, char** argv) : app_(Offscreen(argc), argv) {
    ui::ConfigureApplication();
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
  }

 private:
  static int& Offscreen(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
  }

  QTemporaryDir settings_;
  QApplication app_;
};

}  // namespace vossik::test
