// The dictionary window over the equipment report's dictionary, called
// with F2 from a frame's contents, as the Qt view draws it (offscreen).
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "apps/kest/tests/screen_fixture.h"
#include "core/zrm_nls.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/model/frame.h"
#include "designer/windows/name_search_window.h"
#include "designer/windows/property_windows.h"
#include "designer/windows/update_total_window.h"
#include "platform/expr/expr.h"
#include "platform/print/qt/measurer.h"
#include "reports/report_texts.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using namespace kest::designer;

class DictionaryScreens : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    UseProgramTexts();
    print::InstallQtMeasurer();
    ASSERT_TRUE(core::WriteDesignerTexts());
    ReportKitModuleInit(false);
    InstallNameSearchWindow();
    ReportKitLanguage = "Other";  // as the report kinds run the designer
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    SetNameSearchHandler(nullptr);
    ReportKitModuleInit(true);
    ReportKitLanguage = "English";
    rt::SetTextTranslator(nullptr);
  }
  long Row(std::string_view name) const {
    for (std::size_t i = 0; i < dictionary_.size(); ++i)
      if (dictionary_[i].FIELDNAME == name) return static_cast<long>(i) + 1;
    return 0;
  }

  DictionaryQueue dictionary_;
  long position_ = 0, modified_ = 0;
};

TEST_F(DictionaryScreens, TheEquipmentReportsDictionary) {
  ReportJob job;
  job.LEVELSTRING = reports::TranslateLevelString(reports::ProcessedFilesText(reports::ReportKind::Hard));
  BuildDictionary(job);
  dictionary_ = std::move(job.LEVELQUEUE);
  AddBuiltinVariables(dictionary_);
  FillFunctionList(dictionary_);
  AddUserVariableGroups(dictionary_);
  // the equipment's branch open, a total under the grand totals
  for (std::string_view file : {"Tree", "Hard"}) dictionary_[static_cast<std::size_t>(Row(file) - 1)].LEVEL *= -1;
  for (std::size_t i = 0; i < dictionary_.size(); ++i) {
    if (dictionary_[i].DISPLAY != GrandTotalsText()) continue;
    AddDictionaryEntry(dictionary_, TotalTypeTexts()[2] + "(HRD:HID)", "Items", "@N9", "", 5, 3, i + 2);
    break;
  }

  ReportFrame frame;
  FrameInit(frame);
  drv_.Start([&] {
    ObjectPropertiesWindow(frame, dictionary_, position_, modified_);
    expr::UnbindAll();
  });
  const rt::WindowId props = Wait("P42$OBJECTPROPERTIESWINDOW");
  ASSERT_NE(props, 0u);
  ASSERT_TRUE(drv_.Key(props, "?CONTENTS", rt::key::F1 + 1));
  const rt::WindowId w = Wait(std::string(kNameSearchLabel).c_str());
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.ChooseRow(w, "?NSWTREE", Row("HRD:Name")));
  Save(w, "designer_name_search.png");
  ASSERT_TRUE(drv_.Key(w, "?NSWTREE", rt::key::Enter));
  Show();
  EXPECT_EQ(frame.CONTENTS, "=HRD:Name ");
  EXPECT_EQ(frame.PICTURE, "@s200");
  // back in the frame window the widget's cursor stands after the blank, and
  // the model keeps it there once the contents have the focus again
  auto* contents = qobject_cast<QPlainTextEdit*>(renderer_->ControlWidget(props, drv_.ControlOf(props, "?CONTENTS")));
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->toPlainText(), QString("=HRD:Name "));
  EXPECT_EQ(contents->textCursor().position(), 10);
  contents->setFocus();
  Show();
  EXPECT_EQ(drv_.ReadLong(props, "?CONTENTS", rt::Prop::SelStart), 11);
  ASSERT_TRUE(drv_.Press(props, "?CANCEL"));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

}  // namespace
}  // namespace kest
