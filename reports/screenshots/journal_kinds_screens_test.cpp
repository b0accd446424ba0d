// The report designer opened for the two journals' report kinds, as a user
// meets it from the main frame, in both languages: the designer's page and
// the names the kind offers (the journal's fields) in the name search.
// Offscreen in the suite; on a display with a window manager through
// scripts/test-display (reports_journal_kinds_real_screens), where the
// pictures are of the whole screen.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <string>

#include "apps/kest/tests/screen_fixture.h"
#include "core/lang_text.h"
#include "core/zrm_nls.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/model/frame.h"
#include "designer/windows/name_search_window.h"
#include "designer/windows/property_windows.h"
#include "platform/expr/expr.h"
#include "platform/print/qt/measurer.h"
#include "reports/report_kinds.h"
#include "reports/report_texts.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using reports::ReportKind;

struct KindCase {
  ReportKind kind;
  const char* name;  // of the pictures
  const char* file;  // the journal's branch in the names
  const char* field;
  long title;  // the journal's name, which names the kind in the designer's title
};

class JournalKindScreens : public testing::ScreenFixture, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    designer::RegisterDesignerProcedures();
    reports::RegisterReportProcedures();
    print::InstallQtMeasurer();
    designer::ReportKitModuleInit(false);
    std::FILE* ini = std::fopen((dir_ + "kest.INI").c_str(), "w");
    ASSERT_NE(ini, nullptr);
    std::fprintf(ini, "[Interface]\nLanguage=%d\n", GetParam());
    std::fclose(ini);
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    designer::ReportKitModuleInit(true);
    print::InstallMeasurer(nullptr);
  }
  std::string Name(const std::string& base) const { return base + (GetParam() == 1 ? "_ru" : "_en") + ".png"; }
  // The window as the view draws it; on a real display the whole screen,
  // as a user sees it there.
  void Picture(rt::WindowId w, const std::string& name) {
    Show();
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
      QTest::qWait(300);
      Show();
      EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
          QString::fromStdString(testing::Out(("real_" + name).c_str()))));
    } else {
      Save(w, name.c_str());
    }
  }
  static long Row(const designer::DictionaryQueue& names, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].FIELDNAME == name) return static_cast<long>(i) + 1;
    return 0;
  }
};

const KindCase kKinds[] = {
    {ReportKind::BHard, "kest_designer_bhard", "BHard", "BHR:Hard:Name", 8700},
    {ReportKind::BSoft, "kest_designer_bsoft", "BSoft", "BSF:SSoft:Name", 8701},
};

TEST_P(JournalKindScreens, TheDesignerOfEachJournalsReports) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    QWidget* top = renderer_->WidgetOf(frame);
    ASSERT_NE(top, nullptr);
    top->showMaximized();
    QTest::qWait(300);
  }
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    const rt::ThreadId launch = [&] {
      rt::BatonLock lock;
      return reports::StartReportLauncher(k.kind, "", ".\\REPORTS", true);
    }();
    const rt::WindowId designer = Wait("$RFORMATTER");
    ASSERT_NE(designer, 0u) << (drv_.messages().empty() ? std::string() : drv_.messages().back().text);
    {
      // the designer's own title names the kind
      rt::BatonLock lock;
      const std::string title = rt::FindWindow(designer)->title();
      EXPECT_NE(title.find("\"" + core::LangText(k.title) + "\""), std::string::npos) << title;
    }
    Picture(designer, Name(k.name));
    ASSERT_TRUE(drv_.Close(designer));
    for (int i = 0; i < 50 && drv_.Top() != frame; ++i) {
      Show();
      if (drv_.TopMessageBox() != 0) {
        ASSERT_TRUE(drv_.AnswerMessage(rt::button::No));
      }
    }
    for (int i = 0; i < 200 && rt::ThreadAlive(launch); ++i) Show();
    EXPECT_FALSE(rt::ThreadAlive(launch));
  }
  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

// The names a frame's contents can take in each journal's reports: the
// journal's branch open, one of its fields chosen.
TEST_P(JournalKindScreens, TheNamesOfEachJournalsReports) {
  UseProgramTexts();
  core::LanguageNumber = GetParam();
  ASSERT_TRUE(core::WriteDesignerTexts());
  designer::InstallNameSearchWindow();
  designer::ReportKitLanguage = "Other";
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    designer::ReportJob job;
    job.LEVELSTRING = reports::TranslateLevelString(reports::ProcessedFilesText(k.kind));
    designer::BuildDictionary(job);
    designer::DictionaryQueue names = std::move(job.LEVELQUEUE);
    designer::AddBuiltinVariables(names);
    designer::FillFunctionList(names);
    const long branch = Row(names, k.file);
    ASSERT_NE(branch, 0) << k.file;
    names[static_cast<std::size_t>(branch - 1)].LEVEL *= -1;
    const long field = Row(names, k.field);
    ASSERT_NE(field, 0) << k.field;
    designer::ReportFrame object;
    designer::FrameInit(object);
    long position = 0, modified = 0;
    drv_.Start([&] {
      designer::ObjectPropertiesWindow(object, names, position, modified);
      expr::UnbindAll();
    });
    const rt::WindowId props = Wait("P42$OBJECTPROPERTIESWINDOW");
    ASSERT_NE(props, 0u);
    ASSERT_TRUE(drv_.Key(props, "?CONTENTS", rt::key::F1 + 1));
    const rt::WindowId w = Wait(std::string(designer::kNameSearchLabel).c_str());
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(drv_.ChooseRow(w, "?NSWTREE", field));
    Picture(w, Name(std::string(k.name) + "_names"));
    ASSERT_TRUE(drv_.Key(w, "?NSWTREE", rt::key::Enter));
    Show();
    EXPECT_EQ(object.CONTENTS, "=" + std::string(k.field) + " ");
    ASSERT_TRUE(drv_.Close(props));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
  designer::SetNameSearchHandler(nullptr);
  designer::ReportKitLanguage = "English";
  rt::SetTextTranslator(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, JournalKindScreens, ::testing::Values(1, 2));

}  // namespace
}  // namespace kest
