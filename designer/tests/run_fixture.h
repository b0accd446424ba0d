// Report-run tests: an in-memory report kind over rows of three fields
// (A, B, X), run on a logical thread of the headless driver, and the texts
// of the pages it presents.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "designer/engine/report_job.h"
#include "designer/engine/run.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/tests/designer_fixture.h"
#include "platform/expr/expr.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"

namespace kest::designer::testing {

struct Row {
  std::string A, B;
  long X = 0;
};

class TestKind : public ReportJob {
 public:
  TestKind() {
    ReportJobInit(*this);
    REPORTTYPE = "ZRM:Report:Test";
    REPORTNAME = "Test";
  }
  ~TestKind() override { ReportJobKill(*this); }

  void BindNames() {
    expr::BindString("A", &buf.A, 10);
    expr::BindString("B", &buf.B, 10);
    expr::BindNumber("X", &buf.X);
  }

  void OpenSource() override {
    ++opened;
    next = 0;
  }
  void FetchNext() override {
    if (failAt != 0 && next + 1 == failAt) {
      FETCHERRORCODE = 5;
      return;
    }
    if (next >= rows.size()) {
      FETCHERRORCODE = 33;
      return;
    }
    buf = rows[next++];
    FETCHERRORCODE = 0;
    if (onFetch) onFetch(next);
  }
  void CloseSource() override { ++closed; }
  void TakeSnapshot() override {
    prev = cur;
    cur = buf;
  }
  void RestoreCurrent() override { buf = cur; }
  void RestorePrevious() override { buf = prev; }
  void PresentPages() override {
    ++presented;
    if (LAYMOREPAGES) {
      // as a preview of a run still going on: the first pages, then the
      // rest unless it is left at once
      early.shown = PRINTPREVIEWQUEUE.size();
      early.first = PRINTPREVIEWQUEUE.empty() ? "" : PRINTPREVIEWQUEUE.front()->items.at(0).text;
      if (!early.leave)
        while ((early.last = LAYMOREPAGES()) == 1) ++early.slices;
    }
    pages = PRINTPREVIEWQUEUE;
  }
  bool PresentsEarly() const override { return early.wanted; }
  struct Early {
    bool wanted = false, leave = false;
    std::size_t shown = 0;
    std::string first;
    int last = 2, slices = 0;
  } early;
  long WarnHook(long number, std::string_view text) override {
    warnings.push_back(std::to_string(number) + " " + std::string(text));
    return 1;
  }

  std::vector<Row> rows;
  std::size_t next = 0;
  Row buf, cur, prev;
  int opened = 0, closed = 0, presented = 0;
  std::size_t failAt = 0;
  std::function<void(std::size_t)> onFetch;
  print::PageList pages;
  std::vector<std::string> warnings;
};

class RunFixture : public DesignerFixture {
 protected:
  void TearDown() override {
    expr::UnbindAll();
    DesignerFixture::TearDown();
  }

  static ReportBand& AddBand(ReportJob& job, Byte type, long height = 10, Byte level = 0, long parent = 0,
                             std::string expression = {}) {
    auto b = std::make_shared<ReportBand>();
    BandInit(*b);
    b->BANDID = static_cast<long>(job.BANDS.size()) + 1;
    b->PARENTID = parent;
    b->BANDTYPE = type;
    b->BREAKLEVEL = level;
    b->RECTANGLE->XPOSITION = 0;
    b->RECTANGLE->WIDTH = 300;
    b->RECTANGLE->HEIGHT = height;
    b->PAPERWIDTH = &job.PAPERWIDTH;
    b->REPORTFONT = job.FONT.get();
    b->BANDEXPRESSION = std::move(expression);
    job.BANDS.push_back(b);
    return *b;
  }
  // A text frame without borders filling the band's width.
  static ReportFrame& AddFrame(ReportJob& job, ReportBand& band, std::string contents, std::string picture = {}) {
    auto f = std::make_shared<ReportFrame>();
    FrameInit(*f);
    f->PARENTBAND = &band;
    f->XPOSITION = 0;
    f->YPOSITION = 0;
    f->WIDTH = band.RECTANGLE->WIDTH;
    f->HEIGHT = band.RECTANGLE->HEIGHT;
    f->TOPBORDER = f->BOTTOMBORDER = f->LEFTBORDER = f->RIGHTBORDER = 0;
    f->FILLCOLOR = -1;
    f->CONTENTS = std::move(contents);
    f->PICTURE = std::move(picture);
    job.OBJECTS.push_back(f);
    return *f;
  }
  static void AddVariable(ReportJob& job, std::string name, Byte type, std::string expression, long evaluate,
                          long reset) {
    auto v = std::make_unique<ReportVariable>();
    v->FIELDNAME = std::move(name);
    v->TOTALTYPE = type;
    v->FIELDTOTOTAL = std::move(expression);
    v->EVALUATEON = evaluate;
    v->RESETON = reset;
    AddUserVariable(job, std::move(v));
  }

  // Runs the report on a logical thread, answering message boxes in order.
  std::vector<runtime::MessageArgs> RunOnThread(TestKind& kind, std::vector<long> answers = {}) {
    runtime::HeadlessDriver driver;
    for (long a : answers) driver.QueueMessageAnswer(a);
    driver.Start([&] {
      kind.BindNames();
      // Names belong to the thread that runs the report, as the report
      // file's reader binds them there.
      for (const auto& v : kind.USERVARIABLES) {
        expr::BindString(v.USERVARIABLE->FIELDNAME, &v.USERVARIABLE->RESULT, kVariableResultSize);
      }
      RunReport(kind);
      expr::UnbindAll();
    });
    EXPECT_TRUE(driver.WaitAllEnded());
    return driver.messages();
  }

  // The texts of each page, trailing blanks removed, in the order printed.
  static std::vector<std::vector<std::string>> Texts(const print::PageList& pages) {
    std::vector<std::vector<std::string>> out;
    for (const auto& p : pages) {
      std::vector<std::string> page;
      for (const auto& i : p->items) {
        if (i.kind == print::ItemKind::Text) page.push_back(std::string(text::TrimRight(i.text)));
      }
      out.push_back(page);
    }
    return out;
  }
  static std::vector<std::string> AllTexts(const print::PageList& pages) {
    std::vector<std::string> out;
    for (const auto& p : Texts(pages)) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

}  // namespace kest::designer::testing
