// The report object and report expressions: a fresh object, its page
// defaults, its shared measuring string, the built-in names in both
// languages, and the message of a failed expression.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "designer/base/measuring.h"
#include "designer/base/texts.h"
#include "designer/engine/expressions.h"
#include "designer/engine/report_job.h"
#include "designer/tests/designer_fixture.h"
#include "platform/expr/expr.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

// These tests start a report object with ReportJobInit, change or read its fields, and release it
// with ReportJobKill. Expressions reach its values by name through a binding table that every test
// shares, so what one test binds is visible until it is unbound. The count of live objects, the
// measuring report and the language setting are shared in the same way. The later tests evaluate
// expressions on a headless thread, where a queued answer stands in for the user at the error box.
class ReportJobTest : public testing::DesignerFixture {
 protected:
  // A failed ASSERT leaves a test before its own kill, so names are dropped here too; otherwise a
  // binding could point at a string that has gone out of scope.
  void TearDown() override {
    expr::UnbindAll();
    DesignerFixture::TearDown();
  }
};

TEST_F(ReportJobTest, AFreshObjectHasItsStartingValues) {
  ReportJob job;
  ReportJobInit(job);
  EXPECT_EQ(job.COPIES, 1);
  EXPECT_EQ(job.PARITYOPTION, 1);
  EXPECT_EQ(job.PRINTPREVIEWFLAG, 1);
  EXPECT_EQ(job.RESPONSE, 2);
  EXPECT_EQ(job.TOTALOFPAGES, "#??#");
  EXPECT_EQ(job.PAGEID, 1);
  EXPECT_EQ(job.BUFFEREMPTY, 1);
  EXPECT_TRUE(job.USERVARIABLES.empty());
  EXPECT_TRUE(job.USERVARIABLES2.empty());
  EXPECT_TRUE(job.PAGERANGES.empty());
  EXPECT_TRUE(job.PRINTPREVIEWQUEUE.empty());
  EXPECT_TRUE(job.TOOLALIGNH && job.TOOLALIGNV && job.TOOLBORDERS);
  ReportJobKill(job);
  EXPECT_FALSE(job.TOOLALIGNH);
}

TEST_F(ReportJobTest, PageDefaultsFollowTheMeasuringSystem) {
  struct Case {
    const char* metrics;
    long paper, width, height, left, right, top, bottom;
  };
  // With Metrics=Yes the unit is half a millimetre, so 420 x 594 is A4 (210 x 297 mm) and the left
  // indent of 40 is 20 mm. With No it is 1/48 inch: 408 x 528 is 8.5 x 11 inches and 36 is 0.75
  // inch.
  for (const Case& c : {Case{"Yes", 9, 420, 594, 40, 30, 20, 20}, Case{"No", 1, 408, 528, 36, 24, 24, 24}}) {
    SCOPED_TRACE(c.metrics);
    WriteFile(SystemProfile(), std::string("[Vantrelle]\nMetrics=") + c.metrics + "\n");
    ReportJob job;
    ReportJobInit(job);
    EXPECT_EQ(job.PAPERSIZECHOICE, c.paper);
    EXPECT_EQ(job.PAPERWIDTH, c.width);
    EXPECT_EQ(job.PAPERHEIGHT, c.height);
    EXPECT_EQ(job.LEFTINDENT, c.left);
    EXPECT_EQ(job.RIGHTINDENT, c.right);
    EXPECT_EQ(job.TOPINDENT, c.top);
    EXPECT_EQ(job.BOTTOMINDENT, c.bottom);
    ReportJobKill(job);
  }
}

TEST_F(ReportJobTest, TwoObjectsShareOneMeasuringStringReleasedWithTheLast) {
  // The release is tied to the count reaching zero, so an object left alive by an earlier test
  // would make the checks below meaningless.
  ASSERT_EQ(ReportObjectCount, 0);
  auto first = std::make_unique<ReportJob>();
  auto second = std::make_unique<ReportJob>();
  ReportJobInit(*first);
  TestReport* shared = &CurrentTestReport();
  EXPECT_TRUE(shared->open);
  ReportJobInit(*second);
  EXPECT_EQ(ReportObjectCount, 2);
  EXPECT_EQ(&CurrentTestReport(), shared);
  ReportJobKill(*first);
  EXPECT_TRUE(shared->open);
  ReportJobKill(*second);
  // The pointer is read after the last kill, so the release has to close the shared object, not
  // destroy it.
  EXPECT_FALSE(shared->open);
  EXPECT_EQ(ReportObjectCount, 0);
}

TEST_F(ReportJobTest, KillUnbindsAndFreesEveryVariableOnce) {
  ReportJob job;
  ReportJobInit(job);
  for (const char* name : {"Total", "Count"}) {
    auto v = std::make_unique<ReportVariable>();
    v->FIELDNAME = name;
    v->RESULT = "5";
    ReportVariable& kept = AddUserVariable(job, std::move(v));
    // The binding takes the address inside the stored variable, because v is empty once it has
    // been moved into the job.
    expr::BindString(kept.FIELDNAME, &kept.RESULT, kVariableResultSize);
  }
  DictionaryEntry line;
  line.owned = std::make_unique<ReportVariable>();
  line.owned->FIELDNAME = "Sum_of_cost";
  // Two pointers lead to one variable here, but only owned frees it; USERVARIABLE just refers to
  // it.
  line.USERVARIABLE = line.owned.get();
  expr::BindString(line.owned->FIELDNAME, &line.owned->RESULT, kVariableResultSize);
  job.LEVELQUEUE.push_back(std::move(line));
  EXPECT_EQ(expr::EvaluateText("Total + Count"), "10");
  ReportJobKill(job);
  // A name still bound after the kill would read freed memory at its next evaluation.
  for (const char* name : {"Total", "Count", "Sum_of_cost"}) EXPECT_FALSE(expr::IsBound(name)) << name;
  EXPECT_TRUE(job.USERVARIABLES.empty());
  EXPECT_TRUE(job.LEVELQUEUE.empty());
}

TEST_F(ReportJobTest, VariablesKeepDescendingResetLevels) {
  ReportJob job;
  ReportJobInit(job);
  for (long level : {0L, 4L, -1L, 2L, 2L}) {
    auto v = std::make_unique<ReportVariable>();
    v->RESETON = level;
    // The number is the queue size before the insertion, so names record arrival order: V0 has
    // level 0, V1 has 4, V2 has -1. The two variables of level 2, V3 and V4, show that equals stay
    // in that order.
    v->FIELDNAME = "V" + std::to_string(job.USERVARIABLES.size());
    AddUserVariable(job, std::move(v));
  }
  std::vector<std::string> order;
  for (const auto& v : job.USERVARIABLES) order.push_back(v.USERVARIABLE->FIELDNAME + ":" + std::to_string(v.SORTFIELD));
  EXPECT_EQ(order, (std::vector<std::string>{"V1:4", "V3:2", "V4:2", "V0:0", "V2:-1"}));
  ReportJobKill(job);
}

TEST_F(ReportJobTest, BuiltInNamesInTheirLanguages) {
  struct Case {
    const char* word;
    std::vector<const char*> names;
  };
  const Case cases[] = {
      {"Russian", {"Report_Title", "Наименование_отчета", "наименование_отчета", "НАИМЕНОВАНИЕ_ОТЧЕТА"}},
      {"English", {"Report_Title", "report_title", "REPORT_TITLE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ReportKitLanguage = c.word;
    ReportJob job;
    ReportJobInit(job);
    job.REPORTNAME = "Оборудование";
    job.RECORDCOUNTER = 3;
    job.PAGECOUNTER = 70000;  // beyond 16 bits
    BindBuiltinNames(job);
    for (const char* name : c.names) {
      EXPECT_EQ(expr::EvaluateText(std::string("CLIP(") + name + ")"), "Оборудование") << name;
    }
    EXPECT_EQ(expr::EvaluateText(MakeBindName(ReportKitText("Record Counter", "Счетчик Записей", "RecordCounter",
                                                            "LevelQueue")) + "*2"),
              "6");
    EXPECT_EQ(expr::EvaluateText("Page_Counter"), "70000");
    // The starting mark fills four characters, so no blank precedes the bar. A shorter total is
    // padded to four, "12" giving "12  |", while "12345" comes back whole.
    EXPECT_EQ(expr::EvaluateText("Total_Of_Pages & '|'"), "#??#|");
    job.TOTALOFPAGES = "12";
    EXPECT_EQ(expr::EvaluateText(TotalOfPagesName() + " & '|'"), "12  |");
    job.TOTALOFPAGES = "12345";
    EXPECT_EQ(expr::EvaluateText("Total_Of_Pages"), "12345");
    // The doubled quote is one apostrophe, and the letter after it stays small because it does not
    // start a new word.
    EXPECT_EQ(expr::EvaluateText("CAPITALIZE('john o''neil')"), "John O'neil");
    ReportJobKill(job);
    expr::UnbindAll();
  }
  // The loop ends in English, so the language is set back before the Russian names are checked.
  ReportKitLanguage = "Russian";
  EXPECT_EQ(PageCounterName(), "Счетчик_Страниц");
  EXPECT_EQ(TotalOfPagesName(), "Всего_Страниц");
}

TEST_F(ReportJobTest, BindNameAndBareFileName) {
  // Trailing blanks go before the inner ones become underscores; otherwise the name would end in
  // "__".
  EXPECT_EQ(MakeBindName("Total Of Pages  "), "Total_Of_Pages");
  EXPECT_EQ(MakeBindName("Sum of cost"), "Sum_of_cost");
  EXPECT_EQ(BareFileName("C:\\REPORTS\\tree.rpt"), "TREE.RPT");
  EXPECT_EQ(BareFileName("/srv/reports/отчёт.rpt  "), "ОТЧЁТ.RPT");
  EXPECT_EQ(BareFileName("plain.rpt"), "PLAIN.RPT");
}

// Runs the evaluation on a logical thread that answers its message box.
struct Evaluated {
  std::string value;
  // Neither outcome gives -1, so a thread body that never ran cannot pass for a 0 or a 1.
  long aborted = -1;
  std::vector<runtime::MessageArgs> boxes;
};
Evaluated EvaluateAnswering(const std::string& text, std::optional<long> answer) {
  runtime::HeadlessDriver driver;
  // The answer is queued before the thread starts, so it is ready when the box opens. Without one,
  // the expression is expected to raise no box.
  if (answer) driver.QueueMessageAnswer(*answer);
  Evaluated out;
  driver.Start([&] {
    std::string blank;
    // The empty string is bound with a width of 10, so it reads as ten blanks. It lives only in
    // this body, hence the unbinding before the end.
    expr::BindString("Blank", &blank, 10);
    out.value = EvaluateExpression(text);
    out.aborted = EvaluateAborted();
    expr::UnbindAll();
  });
  // The body writes into out by reference, so the thread must have ended before out is completed
  // and returned.
  EXPECT_TRUE(driver.WaitAllEnded());
  out.boxes = driver.messages();
  return out;
}

TEST_F(ReportJobTest, AFailedExpressionAsksAbortOrIgnore) {
  const Evaluated ignored = EvaluateAnswering("1+", runtime::button::Ignore);
  ASSERT_EQ(ignored.boxes.size(), 1u);
  const runtime::MessageArgs& box = ignored.boxes[0];
  EXPECT_EQ(box.text, "There is an error in expression: 1+");
  // A position of 0 from rfind means the caption starts with this text; the wording after it is
  // left open.
  EXPECT_EQ(box.caption.rfind("Evaluate error 800 - ", 0), 0u) << box.caption;
  EXPECT_EQ(box.icon, runtime::icon::Hand);  // the stop sign: the frame gives nothing
  EXPECT_EQ(box.buttons, std::to_string(runtime::button::Abort | runtime::button::Ignore));
  EXPECT_EQ(box.defaultButton, runtime::button::Abort);
  EXPECT_EQ(ignored.value, "");
  EXPECT_EQ(ignored.aborted, 0);

  // Unlike "1+", this expression is complete and fails only on its value, which gives 802 in place
  // of 800.
  const Evaluated aborted = EvaluateAnswering("SQRT(-4)", runtime::button::Abort);
  ASSERT_EQ(aborted.boxes.size(), 1u);
  EXPECT_EQ(aborted.boxes[0].caption.rfind("Evaluate error 802 - ", 0), 0u);
  EXPECT_EQ(aborted.aborted, 1);

  // The expression is shown as typed, never read as a text number.
  const Evaluated numbered = EvaluateAnswering("(1)+", runtime::button::Ignore);
  ASSERT_EQ(numbered.boxes.size(), 1u);
  EXPECT_EQ(numbered.boxes[0].text, "There is an error in expression: (1)+");

  const Evaluated blank = EvaluateAnswering("Blank", std::nullopt);
  EXPECT_TRUE(blank.boxes.empty());
  // A result of nothing but blanks is still a value: it keeps its ten characters and raises
  // neither a box nor the abort flag.
  EXPECT_EQ(blank.value, std::string(10, ' '));
  EXPECT_EQ(blank.aborted, 0);
}

TEST_F(ReportJobTest, AValueIsCutTo512Characters) {
  // The text asked for is longer than 512 characters, so the size shows the cut itself and not the
  // natural length of the value.
  EXPECT_EQ(EvaluateExpression("ALL('ab',600)").size(), 512u);
}

}  // namespace
}  // namespace kest::designer
