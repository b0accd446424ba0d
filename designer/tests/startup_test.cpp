#include "designer/base/startup.h"

#include <algorithm>
#include <optional>

#include "designer/base/measuring.h"
#include "designer/tests/designer_fixture.h"
#include "designer/windows/frame_windows.h"

namespace kest::designer {
namespace {

class Startup : public testing::DesignerFixture {
 protected:
  void TearDown() override {
    if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
    testing::DesignerFixture::TearDown();
  }
  void SetPath(const char* value) {
    if (!saved_path_) saved_path_ = std::string(std::getenv("PATH") ? std::getenv("PATH") : "");
    if (value)
      ::setenv("PATH", value, 1);
    else
      ::unsetenv("PATH");
  }
  void Touch(const std::string& path) { WriteFile(path, "picture"); }
  std::optional<std::string> saved_path_;
};

TEST_F(Startup, Capitalize) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"john o'neil", "John O'neil"}, {"IVANOV-PETROV", "Ivanov-Petrov"}, {"1st place", "1St Place"},
      {"иванов иван", "Иванов Иван"}, {"", ""},                           {"d`arc  ", "D`arc  "},
      {"ёлка ЁЖ", "Ёлка Ёж"},
  };
  for (const auto& c : cases) EXPECT_EQ(Capitalize(c.in), c.out) << c.in;
}

TEST_F(Startup, EnvironmentText) {
  ::setenv("KEST_DESIGNER_TEST", "value", 1);
  EXPECT_EQ(GetEnvironmentText("KEST_DESIGNER_TEST"), "value");
  ::setenv("KEST_DESIGNER_TEST", std::string(511, 'v').c_str(), 1);
  EXPECT_EQ(GetEnvironmentText("KEST_DESIGNER_TEST"), std::string(511, 'v'));
  ::setenv("KEST_DESIGNER_TEST", std::string(512, 'v').c_str(), 1);
  EXPECT_EQ(GetEnvironmentText("KEST_DESIGNER_TEST"), "");
  ::unsetenv("KEST_DESIGNER_TEST");
  EXPECT_EQ(GetEnvironmentText("KEST_DESIGNER_TEST"), "");
}

TEST_F(Startup, FindFileOnPath) {
  const std::string reports = dir_ + "REPORTS", a = dir_ + "A", b = dir_ + "B";
  Touch(reports + "/LOGO.BMP");
  Touch(b + "/ICON.PNG");
  SetPath((a + "::" + b + ":").c_str());
  // found in the first folder under its bare name; "\" read as "/"
  EXPECT_EQ(FindFileOnPath(reports, "C:\\PICS\\LOGO.BMP", false), reports + "/LOGO.BMP");
  EXPECT_EQ(FindFileOnPath(reports + "\\", "LOGO.BMP", false), reports + "/LOGO.BMP");
  // an existing name comes back as given
  EXPECT_EQ(FindFileOnPath(a, reports + "/LOGO.BMP", false), reports + "/LOGO.BMP");
  // PATH with an empty element and a trailing separator: A, then B
  EXPECT_EQ(FindFileOnPath(reports, "ICON.PNG", false), b + "/ICON.PNG");
  // without the first folder only PATH is searched
  EXPECT_EQ(FindFileOnPath(reports, "LOGO.BMP", true), "LOGO.BMP");
  // nothing found: the name as given
  EXPECT_EQ(FindFileOnPath(reports, "C:\\NONE.BMP", false), "C:\\NONE.BMP");
  // PATH unset: only the first folder
  SetPath(nullptr);
  EXPECT_EQ(FindFileOnPath(reports, "ICON.PNG", false), "ICON.PNG");
  EXPECT_EQ(FindFileOnPath(reports, "LOGO.BMP", false), reports + "/LOGO.BMP");
}

TEST_F(Startup, FindFileOnPathSeparatorsAndLongNames) {
  Touch(dir_ + "REPORTS/LOGO.BMP");
  SetPath(nullptr);
  // a folder ending in "." gets its separator: "./LOGO.BMP", not ".LOGO.BMP"
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(dir_ + "REPORTS");
  EXPECT_EQ(FindFileOnPath(".", "LOGO.BMP", false), "LOGO.BMP");  // exists as given here
  EXPECT_EQ(FindFileOnPath(".", "X:\\LOGO.BMP", false), "./LOGO.BMP");
  std::filesystem::current_path(here);
  // a folder ending in ":" takes no separator
  EXPECT_EQ(FindFileOnPath("C:", "LOGO.BMP", false), "LOGO.BMP");
  // a candidate beyond 127 characters is skipped, not cut into another name
  std::string deep = dir_;
  while (deep.size() < 120) deep += "long-folder-name/";
  Touch(deep + "LOGO.BMP");
  Touch(deep + "LOGO");
  EXPECT_GT((deep + "LOGO.BMP").size(), 127u);
  EXPECT_EQ(FindFileOnPath(deep, "LOGO.BMP", false), "LOGO.BMP");
}

TEST_F(Startup, ModuleInitBuildsAndReleasesTheGlobals) {
  LaunchReportFile = "old.rpt";
  LaunchReportFolder = "old";
  BandsTableName = "x";
  PropertyBoxContents = "=HRD:NAME";
  // hooks stay registered for the process: this one counts into statics
  static int hookCalls = 0;
  static bool lastClosing = true;
  hookCalls = 0;
  static const bool added = [] {
    AddReportKitModuleHook([](bool closing) {
      ++hookCalls;
      lastClosing = closing;
    });
    return true;
  }();
  ASSERT_TRUE(added);
  ReportKitModuleInit(false);
  ASSERT_TRUE(RFormatter);
  ASSERT_TRUE(DesignerAboutWindow);
  ASSERT_TRUE(TestReportR);
  ASSERT_TRUE(TestReportE);
  EXPECT_EQ(TestReportR->string.font().face, "Arial Cyr");
  EXPECT_EQ(TestReportE->string.font().face, "Arial");
  EXPECT_EQ(LaunchReportFile, "");
  EXPECT_EQ(LaunchReportFolder, "");
  EXPECT_EQ(BandsTableName, "");
  EXPECT_EQ(PropertyBoxContents, "");
  EXPECT_EQ(RFormatter->desc().label, "$RFORMATTER");
  EXPECT_EQ(hookCalls, 1);
  EXPECT_FALSE(lastClosing);
  ReportKitModuleInit(true);
  EXPECT_FALSE(RFormatter);
  EXPECT_FALSE(DesignerAboutWindow);
  EXPECT_FALSE(TestReportR);
  EXPECT_FALSE(TestReportE);
  EXPECT_EQ(hookCalls, 2);
  EXPECT_TRUE(lastClosing);
}

TEST_F(Startup, MeasuringStringsAnswerInLayoutUnits) {
  ReportKitModuleInit(false);
  MeasuringString& s = MeasuringText();  // "English": the English structure
  EXPECT_EQ(&s, &TestReportE->string);
  s.SetFont({"Arial", 10, 400, 0});
  s.SetText("0000000000");
  EXPECT_EQ(s.Width(), 40);   // 800 report units
  EXPECT_EQ(s.Height(), 12);  // 240
  s.SetFont({"Arial", 9, 400, 0});
  s.SetText("000");
  EXPECT_EQ(s.Width(), 10);  // 216 / 20, cut toward zero
  // a font is changed only where it differs
  const long before = s.fontChanges();
  s.SetFont({"Arial", 9, 400, 0});
  EXPECT_EQ(s.fontChanges(), before);
  s.SetFont({"Arial", 9, 700, 0});
  EXPECT_EQ(s.fontChanges(), before + 1);
  ReportKitLanguage = "Russian";
  EXPECT_EQ(&MeasuringText(), &TestReportR->string);
  ReportKitModuleInit(true);
}

}  // namespace
}  // namespace kest::designer
