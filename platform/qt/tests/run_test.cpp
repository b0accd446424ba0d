// RunWithQt as a program uses it: each case runs in a process of its own,
// since a process holds one QApplication.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/qt.h"
#include "platform/runtime/runtime.h"

namespace kest::qt {
namespace {

namespace rt = kest::runtime;

rt::WindowDesc OneWindow() {
  rt::WindowDesc d;
  d.label = "RUN";
  d.title = "Запуск";
  d.at = rt::Rect{0, 0, 100, 40};
  return d;
}

[[noreturn]] void RunAndExit(const char* procedure) {
  char name[] = "platform_qt_tests";
  char* argv[] = {name, nullptr};
  std::exit(RunWithQt(1, argv, procedure));
}

TEST(RunWithQtDeathTest, EndsWithZeroWhenTheFirstProcedureReturns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rt::RegisterProcedure("Run:Returns", [] {
    rt::Window w(OneWindow());
    w.Open();
    // a second thread with a window of its own ends before the program does
    rt::StartThread([] {
      rt::Window other(OneWindow());
      other.Open();
      other.Post(rt::EventCode::CloseWindow);
      while (other.Accept()) {
      }
      other.Close();
    });
    w.Post(rt::EventCode::CloseWindow);
    while (w.Accept()) {
    }
    w.Close();
  });
  EXPECT_EXIT(RunAndExit("Run:Returns"), ::testing::ExitedWithCode(0), "");
}

TEST(RunWithQtDeathTest, EndsWithTheExitLevelOfAProgramStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  rt::RegisterProcedure("Run:Halts", [] {
    rt::Window w(OneWindow());
    w.Open();
    rt::HaltProgram(3);
  });
  EXPECT_EXIT(RunAndExit("Run:Halts"), ::testing::ExitedWithCode(3), "");
}

TEST(RunWithQtDeathTest, AnUnknownStartProcedureEndsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunAndExit("No:Such:Procedure"), ::testing::ExitedWithCode(1), "no procedure named");
}

}  // namespace
}  // namespace kest::qt
