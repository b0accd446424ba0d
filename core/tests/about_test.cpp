/*
 * Checks two things: that the JPEG logo is decoded into a whole picture, and that the About window
 * shows the build data and closes as expected. The decoder tests read the logo from the source
 * tree and work on its bytes alone. The window tests copy the same logo into the test's own
 * directory first, then start About through the driver and read its controls by name. Anything a
 * test changes, such as the language or the logo file, must be changed before Open.
 */
#include "core/about.h"

#include <gtest/gtest.h>

#include "core/tests/startup_fixture.h"

namespace kest::core {
namespace {

using testing::Station;

std::string Logo() { return testing::ReadWhole(std::string(KEST_SOURCE_DIR) + "/resources/krms.jpg"); }

TEST(Logo, DecodedWithTheJpegLibrary) {
  auto picture = DecodeJpeg(Logo());
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 96u);
  EXPECT_EQ(picture->height, 96u);
  // Three bytes a pixel with no row padding: 96 * 96 * 3 = 27648.
  ASSERT_EQ(picture->pixels.size(), 96u * 96u * 3u);
  const std::string ppm = ToPpm(*picture);
  // Eleven characters reach into the third header line: 3 for "P6\n", 6 for "96 96\n", then the
  // first two digits of 255.
  EXPECT_EQ(ppm.substr(0, 11), "P6\n96 96\n25");
  // The header takes 3 + 6 + 4 = 13 bytes, so the whole is 27661.
  EXPECT_EQ(ppm.size(), std::string("P6\n96 96\n255\n").size() + 96u * 96u * 3u);
}

TEST(Logo, DamagedPicturesAreRefused) {
  const std::string logo = Logo();
  const std::string cases[] = {"", "not a picture", logo.substr(0, 2), std::string(400, '\xff'),
                               logo.substr(0, logo.size() / 3)};
  for (const std::string& bytes : cases) {
    auto picture = DecodeJpeg(bytes);
    // a cut picture may still decode (its lower part grey); nothing crashes,
    // and what comes back is whole
    if (picture) {
      // The width is widened first, so the product is computed in std::size_t.
      EXPECT_EQ(picture->pixels.size(), std::size_t{picture->width} * picture->height * 3);
    }
  }
  EXPECT_FALSE(DecodeJpeg("").has_value());
  EXPECT_FALSE(DecodeJpeg("not a picture").has_value());
  EXPECT_FALSE(DecodeJpeg(std::string(400, '\xff')).has_value());
}

class AboutWindow : public Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    std::filesystem::copy_file(std::string(KEST_SOURCE_DIR) + "/resources/krms.jpg", dir_ + "krms.jpg");
    UseTable();
  }
  runtime::WindowId Open() {
    thread_ = driver().Start(&About);
    EXPECT_TRUE(driver().Settle());
    return driver().Find("About");
  }
  runtime::ThreadId thread_ = 0;
};

TEST_F(AboutWindow, ShowsTheBuildAndItsDate) {
  runtime::WindowId w = Open();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:PNAME"), "kest");
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:PVERSION"), "1.2.1001");
  EXPECT_EQ(driver().Read(w, "?SS", runtime::Prop::Text), "Beta-2");
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:BLDNUM:00"), "1001");
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:BLDNUM:00", runtime::Prop::Picture), "@n04");
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:PROGRAMDATECHANGED"), "02.05.2001");
  EXPECT_EQ(driver().Read(w, "?STRING15", runtime::Prop::Text), "-");
  EXPECT_EQ(driver().Read(w, "?QVM:VERSION:PROMPT", runtime::Prop::Text), Lang(1900));
  EXPECT_EQ(driver().Read(w, "?STRING9", runtime::Prop::Text), Lang(1901));
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:PCPR"), std::string(kMakerLine));
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:PROGRAMAUTHOR"), std::string(kAuthorLine));
  const std::string image = driver().Read(w, "?IMAGE2", runtime::Prop::ImageBlob);
  // The control holds the picture as ToPpm writes it, not the bytes of the JPEG file.
  EXPECT_EQ(image.substr(0, 3), "P6\n") << "the decoded logo";
  EXPECT_EQ(driver().ReadLong(w, "?IMAGE2", runtime::Prop::Hide), 0);
}

TEST_F(AboutWindow, SecondLanguageChangesOnlyThePrompts) {
  LanguageNumber = 2;
  runtime::WindowId w = Open();
  EXPECT_EQ(driver().Read(w, "?QVM:VERSION:PROMPT", runtime::Prop::Text), Lang(1900, 2));
  EXPECT_EQ(driver().Read(w, "?STRING9", runtime::Prop::Text), Lang(1901, 2));
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:BLDNUM:00"), "1001");
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:PROGRAMDATECHANGED"), "02.05.2001");
  EXPECT_EQ(driver().Read(w, "?SS", runtime::Prop::Text), "Beta-2");
}

TEST_F(AboutWindow, AMouseClickClosesItAndAKeyDoesNot) {
  runtime::WindowId w = Open();
  for (runtime::KeyCode k : {runtime::KeyCode{'A'}, runtime::key::Enter, runtime::key::Space, runtime::key::F1,
                             runtime::key::CtrlC}) {
    driver().Key(w, "", k);
    EXPECT_TRUE(driver().IsOpen(w)) << "key " << k;
  }
  // An empty name sends the click to the window itself. Each click ends the window, so every pass
  // waits for its thread and opens a new one, and the last one opened serves the next loop.
  for (const char* control : {"", "?IMAGE2", "?STRING9"}) {
    EXPECT_TRUE(driver().IsOpen(w));
    ASSERT_TRUE(driver().Key(w, control, runtime::key::MouseLeft)) << control;
    EXPECT_FALSE(driver().IsOpen(w)) << control;
    ASSERT_TRUE(driver().WaitAllEnded());
    w = Open();
  }
  for (runtime::KeyCode k : {runtime::key::MouseRight, runtime::key::MouseLeftDouble}) {
    ASSERT_TRUE(driver().Key(w, "", k));
    EXPECT_FALSE(driver().IsOpen(w));
    ASSERT_TRUE(driver().WaitAllEnded());
    w = Open();
  }
  ASSERT_TRUE(driver().Close(w));  // the close box
  EXPECT_FALSE(driver().IsOpen(w));
}

TEST_F(AboutWindow, WithoutItsLogoTheImageIsHidden) {
  // SetUp has already copied the logo, so it has to go before Open.
  std::filesystem::remove(dir_ + "krms.jpg");
  runtime::WindowId w = Open();
  EXPECT_EQ(driver().ReadLong(w, "?IMAGE2", runtime::Prop::Hide), 1);
  EXPECT_EQ(driver().Read(w, "?LOC:QVM:PVERSION"), "1.2.1001");
}

}  // namespace
}  // namespace kest::core
