// The windows of the owner password as a station meets them, drawn by the
// Qt view into the test output folder in both languages: the station
// without the password asked for it (and told when it is wrong), and the
// progress of the first encipherment of a data set made before.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "apps/kest/tests/screen_fixture.h"
#include "core/data_dictionary.h"
#include "core/owner_files.h"
#include "core/owner_key.h"
#include "core/parameters.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;

class OwnerKeyScreens : public testing::ScreenFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    std::FILE* ini = std::fopen((dir_ + "kest.INI").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    std::fprintf(ini, "[Interface]\nLanguage=%d\n", GetParam());
    std::fclose(ini);
  }
  // The window drawn into the output folder; on a real display (under a
  // window manager) the screen too, title bar and frame with it.
  void Shot(rt::WindowId w, const std::string& name) {
    renderer_->Sync();
    QApplication::processEvents();
    testing::SaveWindow(*renderer_, w, (name + Suffix()).c_str());
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->grabWindow(0).save(QString::fromStdString(testing::Out((name + "_screen" + Suffix()).c_str()))));
  }
  std::string Suffix() const { return GetParam() == 1 ? "_ru.png" : "_en.png"; }
  // The open window with this label, or 0, without waiting for the
  // program threads (one of them is held in the middle of its work).
  rt::WindowId Open(const char* label) {
    rt::BatonLock lock;
    for (auto* w : rt::OpenWindows())
      if (!w->IsMessageBox() && w->desc().label == label) return w->id();
    return 0;
  }
};

// Holds the encipherment at the first write of its copy, until released:
// the progress window is on the screen then.
struct HoldAtTheCopy : files::Faults {
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    if (op != files::FaultOp::Write || !path.ends_with("-enciphered") || held.exchange(true)) return 0;
    rt::BatonYield away;
    std::unique_lock lock(mutex);
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
    return 0;
  }
  void WaitHeld() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [this] { return held.load(); });
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  std::atomic<bool> held{false};
  bool released = false;
  std::mutex mutex;
  std::condition_variable changed;
};

TEST_P(OwnerKeyScreens, AskedForThePasswordAndTheFirstEncipherment) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  const std::string password = core::DataOwner;
  const std::string set = core::OwnerKeySet(files::Name(core::STP));

  // ---- a second station: no password kept, asked for it
  ASSERT_TRUE(core::WriteOwnerKey(set, {}));
  core::DataOwner = core::DefaultOwnerPassword;
  drv_.Start(&core::Prepare_STP);
  const rt::WindowId ask = Wait("OWNERKEY$WINDOW");
  ASSERT_NE(ask, 0u);
  ASSERT_TRUE(drv_.Type(ask, "?PASS", "guessed"));
  Show();
  Shot(ask, "owner_password_asked");
  ASSERT_TRUE(drv_.Press(ask, "?OK"));
  Show();
  const rt::WindowId wrong = drv_.TopMessageBox();
  ASSERT_NE(wrong, 0u);
  Shot(wrong, "owner_password_wrong");
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv_.Type(ask, "?PASS", password));
  ASSERT_TRUE(drv_.Press(ask, "?OK"));
  Show();
  EXPECT_FALSE(drv_.IsOpen(ask));
  EXPECT_EQ(core::DataOwner, password);

  // ---- a change under way: the parameter admits a new password, the files
  // are still under the one before; a station given only the new one is
  // asked for the other
  {
    rt::BatonLock lock;
    files::Open(core::STP, files::kShared);
    files::Clear(core::STP);
    files::SetInt(core::STP, core::STP_ID, core::kOwnerPasswordParameter);
    files::Get(core::STP, core::STP_BY_ID);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::SetString(core::STP, core::STP_PAR, core::OwnerVerifier("Новый"));
    files::Put(core::STP);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Close(core::STP);
  }
  ASSERT_TRUE(core::WriteOwnerKey(set, {"Новый", "", {}}));
  core::DataOwner = core::DefaultOwnerPassword;
  drv_.Start(&core::Prepare_STP);
  const rt::WindowId other = Wait("OWNERKEY$WINDOW");
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(drv_.Type(other, "?PASS", password));
  Show();
  Shot(other, "owner_password_of_a_change");
  ASSERT_TRUE(drv_.Press(other, "?OK"));
  Show();
  EXPECT_FALSE(drv_.IsOpen(other));
  EXPECT_EQ(core::DataOwner, "Новый");

  // ---- a file of a data set made before, plain, enciphered in place
  {
    rt::BatonLock lock;
    const std::string kinds(text::TrimRight(core::DataFileName_TTYP));
    if (fs::exists(kinds)) {
      ASSERT_EQ(files::RemoveDataFile(kinds), 0) << files::ErrorText();
    }
    static std::string made;
    static const files::Declaration kPlainKinds = [] {
      files::Declaration d = core::TTYP;
      d.attributes &= ~files::kEncrypt;
      d.path = &made;
      return d;
    }();
    made = dir_ + "data/made-plain.tps";  // a name this process never kept enciphered
    files::Create(kPlainKinds);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    fs::rename(made, kinds);
  }
  HoldAtTheCopy hold;
  files::SetFaults(&hold);
  drv_.Start([] { core::EncipherDataFiles(); });
  hold.WaitHeld();
  ASSERT_TRUE(hold.held.load());
  const rt::WindowId progress = Open("ENCIPHER$WINDOW");
  EXPECT_NE(progress, 0u);
  if (progress != 0) Shot(progress, "owner_files_enciphered");
  hold.Release();
  Show();
  files::SetFaults(nullptr);
  EXPECT_EQ(Open("ENCIPHER$WINDOW"), 0u);
  ASSERT_TRUE(drv_.Close(frame));
}

INSTANTIATE_TEST_SUITE_P(Languages, OwnerKeyScreens, ::testing::Values(1, 2));

}  // namespace
}  // namespace kest
