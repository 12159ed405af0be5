#pragma once
// One QApplication for a test program: offscreen unless the environment names a platform (the
// gui tests run on a real X server).
#include <QApplication>

#include "platform/runtime_dir.h"

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "pelmora-flash-test";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  EnsurePrivateRuntimeDir();
  // Never destroyed: a QApplication torn down among the exit handlers outlives Qt's own globals.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}
