// The progress window's logo: decoded from Krms.jpg beside the program, and
// left out when that file is missing or damaged.
#include <gtest/gtest.h>

#include "collector/collect_workstation.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/runtime/jpeg.h"
#include "platform/runtime/window.h"

namespace kest::collector {
namespace {
using namespace testing;

class Logo : public CollectorRun {
 protected:
  // The resource directory is set through runtime calls, not held by this fixture, so the old
  // value is saved here and put back in TearDown. The empty last path part gives the directory a
  // trailing separator, as in ".../bin/".
  void SetUp() override {
    CollectorRun::SetUp();
    old_resources_ = runtime::ResourceDir();
    runtime::SetResourceDir((dir_ / "bin" / "").string());
    // no [FILES]: the run stops at its first step with a message, the
    // window still open behind it
    WriteSettings("[CFG]\nHALT=0\n");
  }
  void TearDown() override {
    runtime::SetResourceDir(old_resources_);
    CollectorRun::TearDown();
  }
  static std::string ShippedLogo() { return ReadAll(fs::path(KEST_SOURCE_DIR) / "resources" / "krms.jpg"); }

  struct Shown {
    std::string blob;
    // Starts at -1, so a window that was not found matches neither the 0 nor the 1 the tests
    // expect.
    long hidden = -1;
  };
  Shown ShowWindow() {
    const fs::path store = WriteStore(dir_ / "ws.store", BuildAlpha);
    settings::FileStoreSource source(store.string(), true);
    StoreRegistry reg(source);
    const std::string program = program_;
    runtime::HeadlessDriver driver;
    // The run takes program and reg by reference, so it has to end before this function returns.
    // The image is read while the message is still unanswered; Ok then lets the run finish, and
    // WaitAllEnded waits for that.
    driver.Start([&] { CollectWorkstation(program, reg); });
    EXPECT_TRUE(driver.Settle());
    Shown s;
    const runtime::WindowId w = driver.Find("P1$WINDOW");
    EXPECT_NE(w, 0u);
    if (w != 0) {
      s.blob = driver.Read(w, "?IMAGE1", runtime::Prop::ImageBlob);
      s.hidden = driver.ReadLong(w, "?IMAGE1", runtime::Prop::Hide);
    }
    EXPECT_TRUE(driver.AnswerMessage(runtime::button::Ok));
    EXPECT_TRUE(driver.WaitAllEnded());
    return s;
  }
  std::string old_resources_;
};

TEST_F(Logo, TheShippedLogoIsShownDecoded) {
  WriteAll(dir_ / "bin" / "Krms.jpg", ShippedLogo());
  const Shown s = ShowWindow();
  EXPECT_EQ(s.hidden, 0);
  // Decoding the same bytes here gives the expected pixels without a stored copy.
  const auto picture = runtime::DecodeJpeg(ShippedLogo());
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(s.blob, runtime::ToPpm(*picture));
}

TEST_F(Logo, WithoutAReadableLogoItsPlaceStaysEmpty) {
  const std::string logo = ShippedLogo();
  // An empty file, plain text, and a real picture cut off halfway, each written over the one
  // before.
  for (const std::string& bytes : {std::string(), std::string("not a picture"), logo.substr(0, logo.size() / 2)}) {
    WriteAll(dir_ / "bin" / "Krms.jpg", bytes);
    const Shown s = ShowWindow();
    EXPECT_EQ(s.hidden, 1) << bytes.size();
    EXPECT_EQ(s.blob, "") << bytes.size();
  }
  fs::remove(dir_ / "bin" / "Krms.jpg");
  EXPECT_EQ(ShowWindow().hidden, 1);
}

}  // namespace
}  // namespace kest::collector
