// A report object on the designer frame, on a thread of its own that
// stands in for the designer: it runs what the test hands it (Do) and,
// while a band waits for its target, hands every event to InsertBand.
// Bands are stacked from the desktop area's top as the page lays them out.
#pragma once

#include <functional>
#include <string>

#include "designer/base/startup.h"
#include "designer/engine/dictionary.h"
#include "designer/engine/report_job.h"
#include "designer/tests/designer_fixture.h"
#include "designer/windows/designer_bands.h"
#include "designer/windows/designer_groups.h"
#include "designer/windows/frame_windows.h"
#include "platform/expr/expr.h"
#include "platform/runtime/headless.h"

namespace kest::designer::testing {

namespace rt = kest::runtime;

class DesignerCommands : public DesignerFixture {
 protected:
  void SetUp() override {
    DesignerFixture::SetUp();
    ReportKitModuleInit(false);
    ReportKitLanguage = Language();
    thread_ = drv_.Start([this] {
      rt::Window& w = *RFormatter;
      w.Open();
      TranslateDesignerFrame(w);
      SetDesignWindow(&w);
      ReportJobInit(job_);
      job_.WINDOW = &w;
      job_.DESKTOPCONTROL = w.Control("?STATICDESKTOPCONTROL");
      // the hot lines and drag handles, as the designer makes them at its start
      for (int i = 0; i < 6; ++i) job_.HOTLINE[i] = w.Control("?HOTLINE" + std::to_string(i + 1));
      for (long& c : job_.SIZERCONTROL) c = w.CreateControl(rt::ControlType::Region);
      AddUserVariableGroups(job_.LEVELQUEUE);
      RefreshNewBandCommands(job_);
      while (w.Accept()) {
        const rt::Event e = w.event();
        if (job_.FINDTARGETMODE != 0) {
          if (e.code == rt::EventCode::CloseWindow) w.RefuseClose();
          InsertBand(job_, job_.FINDTARGETMODE);
          continue;
        }
        if (e.code == rt::EventCode::User && task_) {
          const std::function<void()> task = std::move(task_);
          task_ = nullptr;
          task();
        }
      }
      for (auto& f : job_.OBJECTS) FrameDestroyControls(*f);
      for (auto& b : job_.BANDS) BandDestroyControls(*b);
      ReportJobKill(job_);
      expr::UnbindAll();
      SetDesignWindow(nullptr);
      w.Close();
    });
    ASSERT_TRUE(drv_.Settle());
    w_ = drv_.Find("$RFORMATTER");
    ASSERT_NE(w_, 0u);
  }
  void TearDown() override {
    for (rt::WindowId w = drv_.Top(); w != 0 && drv_.IsOpen(w) && w != w_; w = drv_.Top())
      if (!drv_.Close(w)) break;
    {
      rt::BatonLock lock;
      job_.FINDTARGETMODE = 0;
    }
    drv_.Close(w_);
    drv_.WaitAllEnded();
    ReportKitModuleInit(true);
    DesignerFixture::TearDown();
  }

  virtual std::string Language() const { return "English"; }
  // Runs task on the designer's thread; returns once every thread waits
  // (the task may have left a window or message box open).
  void Do(std::function<void()> task) {
    task_ = std::move(task);
    ASSERT_TRUE(drv_.Post(w_, rt::EventCode::User));
    ASSERT_TRUE(drv_.Settle());
  }
  // Inserts a band that needs no target and makes it current.
  void Insert(long type) {
    Do([this, type] { InsertBand(job_, type); });
  }
  // Inserts a band pointed at the band at position target; a sorting band
  // gets expression in its properties window.
  void InsertAt(long type, long target, const std::string& expression = "1") {
    Do([this, type] { InsertBand(job_, type); });
    PointAt(target, rt::key::MouseLeft);
    if (type == kGroupBreak) {
      const rt::WindowId w = drv_.Find("P32$BREAKPROPERTIESWINDOW");
      ASSERT_NE(w, 0u);
      ASSERT_TRUE(drv_.Type(w, "?EXPRESSION", expression));
      ASSERT_TRUE(drv_.Press(w, "?SAVE"));
    }
  }
  // The mouse over (or a click on) the band at position p: on its bar.
  void PointAt(long p, rt::KeyCode key = 0) {
    long x = 0, y = 0;
    {
      rt::BatonLock lock;
      const rt::Rect bar = RFormatter->GetPosition(static_cast<int>(Band(p).SEPARATORCONTROL));
      x = bar.x + 20;
      y = bar.y + 4;
    }
    ASSERT_TRUE(drv_.Mouse(w_, "", key != 0 ? rt::EventCode::Accepted : rt::EventCode::Timer, x, y, key));
    ASSERT_TRUE(drv_.Settle());
  }
  // Selects the band at position p as a click on it does.
  void SelectBand(long p) {
    Do([this, p] {
      job_.CURRENTBAND = static_cast<std::size_t>(p);
      job_.SELECTEDTYPE = 2;
    });
  }
  ReportBand& Band(long p) { return *job_.BANDS.at(static_cast<std::size_t>(p - 1)); }
  // The band types from the top, as one text ("1 2 5").
  std::string Types() {
    std::string out;
    for (const auto& b : job_.BANDS) out += (out.empty() ? "" : " ") + std::to_string(b->BANDTYPE);
    return out;
  }
  bool Disabled(std::string_view use) { return drv_.Read(w_, use, rt::Prop::Disable) == "1"; }
  // The eight insertion items offered now, as their types ("3 5 7 8").
  std::string Offered() {
    std::string out;
    for (long t = 1; t <= 8; ++t) {
      if (!Disabled(InsertBandItem(t))) out += (out.empty() ? "" : " ") + std::to_string(t);
    }
    return out;
  }

  rt::HeadlessDriver drv_;
  rt::ThreadId thread_ = 0;
  rt::WindowId w_ = 0;
  ReportJob job_;
  std::function<void()> task_;
};

}  // namespace kest::designer::testing
