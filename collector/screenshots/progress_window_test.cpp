// The collector's window as Qt draws it, caught while the software poll
// waits for a file another collector holds: title, version, build number
// and the current step, saved as a PNG a person can look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "collector/collect_workstation.h"
#include "collector/startup.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/qt/qt.h"
#include "platform/runtime/window.h"

namespace kest::collector {
namespace {
using namespace testing;

// Creates the application on first use and hands out the same one afterwards. argc and argv are
// static because QApplication keeps references to them for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "collector_screenshot_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

// Answers 5 (SQLITE_BUSY) to lock requests of level 2 and above on a path ending in ws.tps, so the
// file can still be read but no write transaction starts while holding is set.
class HoldWs : public files::Faults {
 public:
  // Atomic because the test clears it while the collector's thread reads it.
  std::atomic<bool> holding{true};
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t amount) override {
    if (holding && op == files::FaultOp::Lock && amount >= 2 && path.ends_with("ws.tps")) return 5;
    return 0;
  }
};

// The widget may be the label itself or a container around one. A null widget gives an empty
// string, so the comparison fails instead of crashing.
QString LabelText(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* l = w != nullptr ? w->findChild<QLabel*>() : nullptr) return l->text();
  return {};
}

TEST_F(CollectorRun, ProgressWindowUnderQtShowsVersionAndStep) {
  App();
  UseDataDir();
  RememberNames();
  PrepareCollector();
  // the logo shipped beside the program
  fs::copy_file(fs::path(KEST_SOURCE_DIR) / "resources" / "krms.jpg", dir_ / "bin" / "Krms.jpg");
  runtime::SetResourceDir((dir_ / "bin" / "").string());
  const fs::path store = WriteStore(dir_ / "alpha.store", BuildAlpha);
  settings::FileStoreSource source(store.string(), true);
  StoreRegistry reg(source);

  // The files are created before the fault is installed, so their creation does not meet the busy
  // lock.
  for (const files::Declaration* f : {&W, &WS, &WH}) {
    files::Create(*f);
    ASSERT_EQ(files::ErrorCode(), 0);
  }
  // The software poll's wait for WS (on the collector's thread) stops here
  // until the picture is taken.
  std::atomic<bool> waiting{false}, resume{false};
  files::SetClock([this] { return files_ms_.load(); },
                  [&](int ms) {
                    // Blocks the collector's thread in real time while files_ms_ stands still, so
                    // the poll's own time limit cannot run out while the picture is taken.
                    if (ThisRun.step == 4) {
                      waiting = true;
                      while (!resume) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    files_ms_ += ms;
                  });
  HoldWs hold;
  files::SetFaults(&hold);

  auto renderer = std::make_unique<qt::Renderer>(/*take_dialogs=*/false);
  runtime::HeadlessDriver driver;
  const std::string program = program_;
  driver.Start([&] { CollectWorkstation(program, reg); });
  // Qt events are pumped on this thread until the poll reports its wait. The ten real seconds keep
  // a run that never gets there from hanging the test.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!waiting && std::chrono::steady_clock::now() < limit) QApplication::processEvents();
  ASSERT_TRUE(waiting);
  renderer->Sync();
  QApplication::processEvents();

  const runtime::WindowId w = driver.Find("P1$WINDOW");
  ASSERT_NE(w, 0u);
  QWidget* top = renderer->WidgetOf(w);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->windowTitle(), QString::fromUtf8(kCollectorTitle));
  // Trimmed because a control's value keeps the blanks its picture pads it with.
  EXPECT_EQ(LabelText(renderer->ControlWidget(w, driver.ControlOf(w, "?LOC:QVM:PVERSION"))).trimmed(),
            QStringLiteral("1.0.0101"));
  EXPECT_EQ(LabelText(renderer->ControlWidget(w, driver.ControlOf(w, "?LOC:QVM:BLDNUM:00"))).trimmed(),
            QStringLiteral("0101"));
  EXPECT_EQ(LabelText(renderer->ControlWidget(w, driver.ControlOf(w, "?ACTION"))).trimmed(),
            QString::fromUtf8("Опрос программного обеспечения..."));
  // grab() renders the widget itself, so other windows on a screen do not matter.
  const QImage shot = top->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString(std::string(KEST_TEST_OUTPUT_DIR) + "/dranvel_window.png")));

  // Cleared before resume is set: in the other order the poll could wake and meet the busy answer
  // again.
  hold.holding = false;  // the other collector lets go: the run goes on to its end
  resume = true;
  EXPECT_TRUE(driver.WaitAllEnded());
  renderer->Sync();
  renderer.reset();
  // hold is a local object, so the file layer must let go of it before the test returns.
  files::SetFaults(nullptr);
  runtime::SetResourceDir("");
  EXPECT_TRUE(ThisRun.finished);
  const Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 1u);
  EXPECT_EQ(c.runs[0].returncode, 0);
  // All four programs of alpha are stored under run 1: the wait ended within the poll's limit, so
  // the run was not left provisional.
  EXPECT_EQ(c.software.at(1), 4);
}

}  // namespace
}  // namespace kest::collector
