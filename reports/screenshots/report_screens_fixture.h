// A station for screenshots of reports under the Qt view: the program's
// texts and pictures, page measuring and drawing by Qt, a printer, the
// designer's texts, the report procedures, and the data files of every
// report kind in the test's folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/kest/tests/screen_fixture.h"
#include "core/lang_text.h"
#include "core/startup.h"
#include "core/zrm_nls.h"
#include "designer/base/texts.h"
#include "platform/print/picture.h"
#include "platform/print/printer.h"
#include "platform/print/qt/measurer.h"
#include "platform/print/qt/render.h"
#include "reports/report_kinds.h"
#include "reports/tests/kinds_fixture.h"

namespace kest::testing {

class ReportScreens : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    UseProgramTexts();
    core::InstallPictures();
    print::InstallQtMeasurer();
    print::InstallQtPagePictures();
    print::SetCurrentPrinterName("Office");
    ASSERT_TRUE(core::WriteDesignerTexts());
    reports::RegisterReportProcedures();
    reports::testing::UseDataFilesIn(dir_, saved_);
  }
  void TearDown() override {
    print::SetCurrentPrinterName("");
    print::InstallPagePictureMaker({});
    runtime::SetTextTranslator(nullptr);
    ScreenFixture::TearDown();
    for (auto& [path, value] : saved_) *path = value;
    designer::ReportKitLanguage = "English";
  }
  std::vector<std::pair<std::string*, std::string>> saved_;
};

}  // namespace kest::testing
