// The report designer as a report kind starts it: a test report kind whose
// PresentPages records the pages, on a thread of its own that is
// DesignerThread while it designs, in a host frame with child windows on
// threads of their own, driven headless as a user would.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/main_frame.h"
#include "core/settings_file.h"
#include "designer/base/startup.h"
#include "designer/engine/dictionary.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/tests/report_file_fixture.h"
#include "platform/files/files.h"
#include "designer/windows/frame_windows.h"
#include "designer/windows/report_designer.h"
#include "platform/runtime/headless.h"

namespace kest::designer::testing {

namespace rt = kest::runtime;

// The test report kind: its layout print's pages are counted, its
// warnings recorded.
class TestKindJob : public RecordingJob {
 public:
  void PresentPages() override {
    ++presented;
    pagesSeen = static_cast<long>(PRINTPREVIEWQUEUE.size());
    // what the designer's page shows meanwhile, under the preview
    shownRegions.clear();
    for (const auto& f : OBJECTS) shownRegions.push_back(f->REGIONCONTROL);
  }
  std::atomic<long> presented{0};
  long pagesSeen = 0;
  std::vector<long> shownRegions;
};

// The program directory is the test's folder; message boxes go to the
// driver, which records them and answers them from its queue.
class ReportDesignerFixture : public DesignerFixture {
 protected:
  void SetUp() override {
    DesignerFixture::SetUp();
    core::SetProgramDirectory(dir_);
    RegisterDesignerProcedures();
    ReportKitModuleInit(false);
    core::DesignerThread = 0;
  }
  void TearDown() override {
    // whatever still runs is closed down: the designer first, then the host
    for (int i = 0; i < 20; ++i) {
      const rt::WindowId w = drv.Top();
      if (w == 0 || !drv.IsOpen(w)) break;
      if (drv.TopMessageBox() != 0) drv.AnswerMessage(rt::button::No);
      else if (!drv.Close(w)) break;
    }
    for (rt::ThreadId t : hostThreads) rt::PostEvent(rt::EventCode::CloseDown, 0, t);
    drv.WaitAllEnded();
    core::DesignerThread = 0;
    if (job) ReportJobKill(*job);
    ReportKitModuleInit(true);
    for (const files::Declaration* t : {&PRO, &BAN, &OBJ, &VAR}) files::Close(*t);
    expr::UnbindAll();
    core::SetProgramDirectory("");
    DesignerFixture::TearDown();
  }

  // A window on a thread of its own that waits until it is closed.
  rt::ThreadId StartHostWindow(rt::WindowDesc d) {
    const rt::ThreadId t = drv.Start([d] {
      rt::Window w(d);
      w.Open();
      while (w.Accept()) {
      }
      w.Close();
    });
    hostThreads.push_back(t);
    return t;
  }
  rt::ThreadId StartHostFrame(std::string title, bool scrollBars = true) {
    rt::WindowDesc d;
    d.label = "HOSTFRAME";
    d.kind = rt::WindowKind::Frame;
    d.title = std::move(title);
    d.at = rt::Rect{0, 0, 600, 400};
    d.hscroll = d.vscroll = scrollBars;
    return StartHostWindow(d);
  }
  rt::ThreadId StartHostChild(std::string label, rt::Rect at, bool maximized) {
    rt::WindowDesc d;
    d.label = std::move(label);
    d.kind = rt::WindowKind::MdiChild;
    d.at = at;
    d.maximized = maximized;
    return StartHostWindow(d);
  }

  // The report object as its kind makes it: A4 in half millimetres, the
  // kind "ZRM:Report:Test".
  void NewJob() {
    job = std::make_unique<TestKindJob>();
    ReportJobInit(*job);
    job->REPORTTYPE = "ZRM:Report:Test";
    job->REPORTNAME = "List";
    job->PAPERWIDTH = 420;
    job->PAPERHEIGHT = 594;
    job->LEFTINDENT = 40;
    job->RIGHTINDENT = 30;
    job->TOPINDENT = 20;
    job->BOTTOMINDENT = 20;
  }
  ReportBand& AddBand(Byte type, long height) {
    auto b = NewJobBand(*job);
    b->BANDTYPE = type;
    b->BANDID = static_cast<long>(job->BANDS.size()) + 1;
    b->RECTANGLE->WIDTH = job->PAPERWIDTH - job->LEFTINDENT - job->RIGHTINDENT;
    b->RECTANGLE->HEIGHT = height;
    job->BANDS.push_back(b);
    return *b;
  }
  ReportFrame& AddFrame(ReportBand& band, long x, long y, long w, long h, std::string contents) {
    auto f = std::make_shared<ReportFrame>();
    FrameInit(*f);
    f->PARENTBAND = &band;
    f->PARENTCONTROL = &band.RECTANGLE->REGIONCONTROL;
    f->XPOSITION = x;
    f->YPOSITION = y;
    f->WIDTH = w;
    f->HEIGHT = h;
    f->CONTENTS = std::move(contents);
    job->OBJECTS.push_back(f);
    return *f;
  }

  // A report file holding only its Properties record; empty kind: not even
  // that (its reading fails).
  void MakeReportFile(const std::string& path, const std::string& kind, const std::string& title) {
    RecordingJob maker;
    maker.FILENAME = path;
    ASSERT_TRUE(ReportFileCreate(maker)) << path;
    if (!kind.empty()) {
      files::Clear(PRO);
      files::SetString(PRO, "PRO::REPORTTYPE", kind);
      files::SetString(PRO, "PRO::REPORTNAME", title);
      files::SetInt(PRO, "PRO::PAPERWIDTH", 408);
      files::Add(PRO);
      ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    }
    ReportFileClose(maker);
  }

  // Starts the designer on the report kind's thread, as its launcher does.
  rt::ThreadId StartDesigner() {
    designerThread = drv.Start(
        [this] {
          core::DesignerThread = rt::CurrentThread();
          EditReport(*job);
          ended = true;
        },
        50000);
    EXPECT_TRUE(drv.Settle());
    designer = drv.Find("$RFORMATTER");
    return designerThread;
  }
  // The designer frame's model (baton held by the caller).
  rt::Window& Frame() { return *rt::FindWindow(designer); }
  std::string HostTitle(rt::ThreadId host) {
    rt::BatonLock b;
    return rt::TopWindowOf(host)->title();
  }
  // Presses a menu item or tool of the designer frame.
  bool Choose(std::string_view use) { return drv.ChooseMenu(designer, use) || drv.Press(designer, use); }

  rt::HeadlessDriver drv;
  std::unique_ptr<TestKindJob> job;
  std::vector<rt::ThreadId> hostThreads;
  rt::ThreadId designerThread = 0;
  rt::WindowId designer = 0;
  std::atomic<bool> ended{false};
};

}  // namespace kest::designer::testing
