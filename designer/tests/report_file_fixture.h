// Report-file tests: a designer fixture whose program directory is its
// temporary folder, a report object that records its warnings, and a way
// to write a report file's Properties record directly.
#pragma once

#include <string>
#include <vector>

#include "core/paths.h"
#include "designer/engine/report_file.h"
#include "designer/engine/report_job.h"
#include "designer/tests/designer_fixture.h"
#include "platform/expr/expr.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"

namespace kest::designer::testing {

struct Warned {
  long number;
  std::string text;
};

// Records every warning and answers each with `answer`.
class RecordingJob : public ReportJob {
 public:
  long WarnHook(long number, std::string_view text) override {
    warnings.push_back({number, std::string(text)});
    return answer;
  }
  std::vector<long> Numbers() const {
    std::vector<long> out;
    for (const auto& w : warnings) out.push_back(w.number);
    return out;
  }
  std::vector<Warned> warnings;
  long answer = 1;
};

class ReportFileFixture : public DesignerFixture {
 protected:
  void SetUp() override {
    DesignerFixture::SetUp();
    core::SetProgramDirectory(dir_);
    runtime::SetMessageHandler([this](const runtime::MessageArgs& args) {
      boxes.push_back(args);
      return boxAnswer;
    });
  }
  void TearDown() override {
    runtime::SetMessageHandler(nullptr);
    for (const files::Declaration* t : {&PRO, &BAN, &OBJ, &VAR}) files::Close(*t);
    expr::UnbindAll();
    core::SetProgramDirectory("");
    DesignerFixture::TearDown();
  }

  // A report file holding only its Properties record (all four tables).
  void MakeReport(const std::string& path, const std::string& kind, const std::string& title) {
    RecordingJob job;
    job.FILENAME = path;
    ASSERT_TRUE(ReportFileCreate(job)) << path;
    files::Clear(PRO);
    files::SetString(PRO, "PRO::REPORTTYPE", kind);
    files::SetString(PRO, "PRO::REPORTNAME", title);
    files::Add(PRO);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    ReportFileClose(job);
  }

  // Opens the report file for reading into job, loads it and closes it;
  // *loaded: what the load answered.
  static void OpenAndLoad(RecordingJob& job, const std::string& path, bool* loaded) {
    ReportJobInit(job);
    job.FILENAME = path;
    ASSERT_TRUE(ReportFileOpen(job, kReportReadMode)) << path;
    *loaded = ReportFileLoad(job);
    ReportFileClose(job);
  }

  std::vector<runtime::MessageArgs> boxes;
  long boxAnswer = runtime::button::Ok;
};

}  // namespace kest::designer::testing
