// The one Qt application of the designer's benchmarks, which run in one
// process: each benchmark that needs it asks for it here. It is left to the
// end of the process, as in every Qt test here: a static application is
// destroyed by exit() after Qt's own caches, and its clean-up then walks
// into them.
#pragma once

#include <QGuiApplication>

namespace kest::designer::bench {

inline QGuiApplication& BenchApplication() {
  static int argc = 1;
  static char name[] = "designer_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

}  // namespace kest::designer::bench
