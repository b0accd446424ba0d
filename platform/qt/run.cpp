// The program under Qt: the GUI on the main thread, the program's first
// procedure on the first logical thread.
#include <QApplication>
#include <QStyleFactory>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/qt/printing.h"
#include "platform/qt/qt.h"
#include "platform/runtime/thread.h"

namespace kest::qt {

int RunWithQt(int argc, char** argv, std::string_view start_procedure) {
  QApplication app(argc, argv);
  if (QStyleFactory::keys().contains(QStringLiteral("Fusion"))) QApplication::setStyle(QStringLiteral("Fusion"));
  // Windows come and go as their models do; the program ends when its
  // first procedure has returned, not when a window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  Renderer renderer;
  InstallPrinting();

  const std::string name(start_procedure);
  std::atomic<bool> ended{false};
  int status = 0;
  std::thread program([&] {
    runtime::RunProgram([&] {
      const runtime::Procedure* p = runtime::FindProcedure(name);
      if (!p) {
        std::fprintf(stderr, "no procedure named %s\n", name.c_str());
        status = 1;
        return;
      }
      (*p)();
    });
    ended = true;
    renderer.Quit(status);
  });
  const int rc = QApplication::exec();
  if (!ended.load()) {
    // The event loop ended while the program still runs (the session was
    // closed under it): nothing of it may run on without its windows.
    std::fflush(nullptr);
    std::_Exit(rc != 0 ? rc : 1);
  }
  program.join();
  return rc;
}

}  // namespace kest::qt
