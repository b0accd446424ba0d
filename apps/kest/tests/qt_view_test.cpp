// The Qt view held to the window models, with QTest on the real widgets
// (offscreen): for every window the program has, a click at the centre of
// each enabled button reaches the model, and text typed into an entry is in
// the model when the close box is used; message boxes follow Return, Space
// and Esc; the login takes its close box and Esc as OK.
//
// Every registered procedure is opened in turn, by name unless its row in
// Windows() below says how it opens or why it has no window: a new window
// is covered as it is registered, or by adding its row. The windows that no
// procedure opens by itself (the report designer's, the preview's, the
// archive's) are opened by their rows in ExtraWindows().
#include <gtest/gtest.h>

#include "apps/kest/tests/screen_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/login.h"
#include "core/procedure_frame.h"
#include "core/std_message.h"
#include "core/main_frame.h"
#include "core/zrm_nls.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/engine/print_dialog.h"
#include "designer/engine/run.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/tests/run_fixture.h"
#include "designer/windows/frame_windows.h"
#include "designer/windows/mask_wizard_window.h"
#include "designer/windows/name_search_window.h"
#include "designer/windows/property_windows.h"
#include "designer/windows/report_designer.h"
#include "designer/windows/update_total_window.h"
#include "import/import.h"
#include "inventory/inventory.h"
#include "platform/expr/expr.h"
#include "platform/files/files.h"
#include "platform/print/page.h"
#include "platform/print/picture.h"
#include "platform/print/qt/measurer.h"
#include "platform/print/qt/render.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/input.h"
#include "reports/archive.h"
#include "reports/preview.h"
#include "reports/preview_dialogs.h"
#include "reports/report_kinds.h"
#include "platform/text/text.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

// Calls a registered procedure as a caller with a request would.
rt::Procedure WithRequest(const char* name, long req) {
  return [name, req] {
    core::CallRequest() = req;
    (*rt::FindProcedure(name))();
  };
}

// A form over the first record of a file, as its browse calls it.
rt::Procedure OnFirstRecord(const char* name, int (*open)(), int (*close)(), const files::Declaration& file,
                            const char* key) {
  return [=, &file] {
    open();
    files::Set(file, key);
    files::Next(file);
    core::CallRequest() = core::request::Change;
    (*rt::FindProcedure(name))();
    close();
  };
}

struct WindowRow {
  const char* procedure;  // the registered name; one ending in ':' covers every name it begins
  const char* noWindow = nullptr;  // why the procedure has no window of its own to test
  rt::Procedure open = nullptr;    // how a caller opens it; empty: started by name
  // The window to test once the thread runs, when it is not the thread's
  // first (empty: the top window of the thread).
  std::function<rt::WindowId(rt::ThreadId)> reach = nullptr;
  // What lets the thread end once the test is done with its window, before
  // its windows are closed (empty: nothing).
  std::function<void(rt::ThreadId)> finish = nullptr;
};

// How a registered procedure's window opens when starting it by name does
// not open it, or why it has none. A procedure without a row is started by
// name.
const std::vector<WindowRow>& Windows() {
  static const std::vector<WindowRow> rows = {
      {"Kest:Start", "the start routine: its windows are those of About, Login and Main"},
      {"Main", "the frame: the fixture shows it", nullptr},
      {"About"},
      {"Login"},
      {"Browse:USR"},
      {"Change:USR", nullptr, WithRequest("Change:USR", core::request::Insert)},
      {"Change:USR:Pass"},
      {"Browse:SPC"},
      {"View:USR", nullptr,
       OnFirstRecord("View:USR", &core::FileOpen_USR_, &core::FileClose_USR_, core::USR_, core::USR_BY_ID)},
      {"Property:Toolbar"},
      {"Run:ToolBar", "starts the three toolbars, which have rows of their own"},
      {"TBAR:SETUP"},
      {"TBAR:DBASE"},
      {"TBAR:WIZARD"},
      {"Prepare:STP", "a wait window that closes by itself and takes no input"},
      {"Browse:STP"},
      {"Update:STP", "chooses one of the three parameter forms, which have rows of their own"},
      {"Update:STP:String", nullptr,
       OnFirstRecord("Update:STP:String", &core::FileOpen_STP, &core::FileClose_STP, core::STP, core::STP_BY_ID)},
      {"Update:STP:Path", nullptr,
       OnFirstRecord("Update:STP:Path", &core::FileOpen_STP, &core::FileClose_STP, core::STP, core::STP_BY_ID)},
      {"Update:STP:File", nullptr,
       OnFirstRecord("Update:STP:File", &core::FileOpen_STP, &core::FileClose_STP, core::STP, core::STP_BY_ID)},
      {"Config:DBNames"},
      {"Browse:BSoft"},
      {"Browse:BHard"},
      {"Browse:Archive"},
      {"Browse:Tree"},
      {"Browse:Icon"},
      {"Start:Browse:Icon"},
      {"Browse:Type"},
      {"Update:Type", nullptr, WithRequest("Update:Type", core::request::Insert)},
      {"Browse:TType"},
      {"Update:TTYPE", nullptr, WithRequest("Update:TTYPE", core::request::Insert)},
      {"Browse:Vend"},
      {"Update:Vend", nullptr, WithRequest("Update:Vend", core::request::Insert)},
      {"Browse:SSoft"},
      {"Update:SSoft", nullptr, WithRequest("Update:SSoft", core::request::Insert)},
      {"Connect:Vend"},
      {"Connect:SSoft"},
      {"Connect:Type"},
      {"Update:HRD", nullptr, WithRequest("Update:HRD", core::request::Insert)},
      {"Update:SOFT", nullptr, WithRequest("Update:SOFT", core::request::Insert)},
      {"Change:ComputerName"},
      {"Check:Warranty", "a message box after the login, shown only when warranties end soon"},
      {"Browse:Warranty"},
      {"Wizard:Hardware"},
      {"Start:Wizard:Hardware"},
      {"Wizard:Software"},
      {"Start:Wizard:Software"},
      {"Wizard:Revizovur"},
      {"Start:Wizard:Revizovur"},
      {"Menu:Wizard"},
      {"MDIFrameWindow", "a helper window of the report designer without controls, closed by the designer"},
      {"PropertyBoxWindow", "opens no window"},
      {"FileOpen:", "the open routines of the data files"},
      {"FileClose:", "the close routines of the data files"},
  };
  return rows;
}

// Every registered procedure with the row that says how it opens: its own
// row, or else started by name.
std::vector<WindowRow> Procedures() {
  std::vector<WindowRow> out;
  for (const std::string& procedure : rt::RegisteredProcedures()) {
    WindowRow row{nullptr};
    for (const WindowRow& r : Windows()) {
      const std::string name = r.procedure;
      if (name == procedure || (name.back() == ':' && procedure.rfind(name, 0) == 0)) row = r;
    }
    static std::set<std::string> names;
    row.procedure = names.insert(procedure).first->c_str();
    out.push_back(row);
  }
  return out;
}

constexpr char kAddARow[] = " (add a row to Windows() in qt_view_test.cpp: how it opens, or why it has no window)";

// What user input posted, as the model received it. While `hold` is set the
// events are kept from the windows, so that every button of a window can be
// pressed without the window acting on it.
struct InputLog {
  struct Seen {
    rt::WindowId window;
    rt::Event event;
    std::map<int, std::string> values;  // entries' screen values when the event came
  };
  std::mutex m;
  std::vector<Seen> seen;
  bool hold = true;

  void Install() {
    rt::input::SetTap([this](rt::WindowId w, const rt::Event& e) {
      Seen s{w, e, {}};
      if (rt::Window* win = rt::FindWindow(w)) {
        for (const auto& c : win->controls())
          if (c.type == rt::ControlType::Entry) s.values[c.number] = c.value;
      }
      std::lock_guard lk(m);
      seen.push_back(s);
      return !hold;
    });
  }
  void Clear() {
    std::lock_guard lk(m);
    seen.clear();
  }
  bool Saw(rt::WindowId w, rt::EventCode code, int control, const Seen** found = nullptr) {
    std::lock_guard lk(m);
    for (const Seen& s : seen)
      if (s.window == w && s.event.code == code && s.event.control == control) {
        if (found) *found = &s;
        return true;
      }
    return false;
  }
};

// A press of the left mouse button at the centre of a widget, delivered to
// its top-level window as the window system would: whatever lies topmost
// at that point gets it.
void ClickCentre(QWidget* w) {
  QWidget* top = w->window();
  const QPoint at = w->mapTo(top, w->rect().center());
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

// Types text as a keyboard would, one key a character (Cyrillic included,
// which QTest::keyClicks takes only as ASCII).
void TypeText(QWidget* w, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

std::string Describe(const QWidget* w) {
  if (!w) return "nothing";
  return w->metaObject()->className() + std::string(" ") + w->objectName().toStdString();
}

class QtView : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    testing::ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    // every procedure the program registers
    inventory::RegisterInventoryProcedures();
    import::RegisterImportProcedures();
    designer::RegisterDesignerProcedures();
    reports::RegisterReportProcedures();
    core::InstallStdMessage();
    print::InstallQtMeasurer();
    print::InstallQtPagePictures();
    designer::ReportKitModuleInit(false);
    // the archive's packing works in a temporary folder of its own
    ::setenv("TMPDIR", dir_.c_str(), 1);
    if (language_ != 1) {
      std::FILE* ini = std::fopen((dir_ + "kest.INI").c_str(), "w");
      ASSERT_NE(ini, nullptr);
      std::fprintf(ini, "[Interface]\nLanguage=%d\n", language_);
      std::fclose(ini);
    }
    StartToFrame();
    // the designer's texts from the language table, as the report kinds
    // run the designer
    ASSERT_TRUE(core::WriteDesignerTexts());
    designer::ReportKitLanguage = "Other";
  }
  void TearDown() override {
    rt::input::SetTap(nullptr);
    testing::ScreenFixture::TearDown();
    core::DesignerThread = 0;
    designer::ReportKitModuleInit(true);
    designer::ReportKitLanguage = "English";
    print::InstallPagePictureMaker({});
    print::InstallMeasurer(nullptr);
    ::unsetenv("TMPDIR");
  }

  // The windows that no registered procedure opens by itself, each opened
  // as its caller opens it.
  std::vector<WindowRow> ExtraWindows();
  // Every window to test: the registered procedures', then the extra ones.
  std::vector<WindowRow> AllWindows() {
    std::vector<WindowRow> rows = Procedures();
    for (WindowRow& row : ExtraWindows()) rows.push_back(std::move(row));
    return rows;
  }
  // Starts a row's thread and gives the window it tests (0: none came).
  rt::WindowId Open(const WindowRow& row, rt::ThreadId& thread) {
    thread = row.open ? drv_.Start(row.open) : drv_.Start(row.procedure);
    return row.reach ? row.reach(thread) : WindowOf(thread);
  }
  // Page files of a report of two pages in the station's folder.
  std::vector<std::string> Pages() {
    std::vector<std::string> pages;
    for (int i = 1; i <= 2; ++i) {
      print::Page page;
      page.width = 8268;
      page.height = 11693;
      page.items.push_back(print::TextItem({600, 500, 7000, 300}, "Оборудование отделов", print::Font{"Arial", 16, 700, 0},
                                           print::Align::Center));
      pages.push_back(dir_ + "page" + std::to_string(i));
      EXPECT_TRUE(print::WritePageFile(page, pages.back()));
    }
    return pages;
  }
  // Lets the fake clock run until the thread has ended.
  void RunOut(rt::ThreadId thread) {
    for (int i = 0; i < 500 && rt::ThreadAlive(thread); ++i) {
      drv_.Advance(100);
      Show();
    }
  }

  // The program from its start to the main frame, through the Qt view:
  // the about window goes on a click, the first account is typed in.
  void StartToFrame() {
    drv_.Start(&core::StartProgram);
    const rt::WindowId about = Wait("About");
    ASSERT_NE(about, 0u);
    ClickCentre(renderer_->WidgetOf(about));
    const rt::WindowId first = Wait("FIRST$ACCOUNT");
    ASSERT_NE(first, 0u);
    TypeInto(first, "?FAMILY", "Администратор");
    TypeInto(first, "?PASS", kPassword);
    TypeInto(first, "?REPEAT", kPassword);
    ClickCentre(Widget(first, "?OK"));
    frame_ = Wait("P7$APPFRAME");
    ASSERT_NE(frame_, 0u);
    // room for the largest window, so that every one lies wholly in sight
    renderer_->WidgetOf(frame_)->resize(1600, 1200);
    Show();
    ASSERT_EQ(core::CurrentUser, "Администратор");
    // the toolbar records are made by saving the toolbar settings once
    drv_.Start("Property:Toolbar");
    const rt::WindowId settings = Wait("P13$WINDOW");
    ASSERT_NE(settings, 0u);
    ASSERT_TRUE(drv_.Press(settings, "?BUTTON1"));
    Show();
    if (drv_.IsOpen(settings)) {
      ASSERT_TRUE(drv_.Close(settings));
    }
    Show();
  }

  // The window's controls as the model has them now.
  static std::vector<rt::ControlState> Controls(rt::WindowId w) {
    rt::BatonLock lock;
    return rt::FindWindow(w)->controls();
  }
  QWidget* Widget(rt::WindowId w, const char* use) {
    Show();
    return renderer_->ControlWidget(w, drv_.ControlOf(w, use));
  }
  void TypeInto(rt::WindowId w, const char* use, const QString& text) {
    QWidget* e = Widget(w, use);
    ASSERT_NE(e, nullptr) << use;
    ClickCentre(e);
    QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
    TypeText(e, text);
    Show();
  }

  // The top window of a thread (a message box it shows at once included),
  // once it is there.
  rt::WindowId WindowOf(rt::ThreadId thread) {
    for (int i = 0; i < 200; ++i) {
      Show();
      if (const rt::WindowId top = drv_.Top(thread)) return top;
    }
    return 0;
  }
  // Ends a thread the way a user would: message boxes answered (with
  // answer), windows closed from the top.
  void EndThread(rt::ThreadId thread, long answer = 0) {
    for (int i = 0; i < 50 && rt::ThreadAlive(thread); ++i) {
      Show();
      const rt::WindowId top = drv_.Top(thread);
      if (top == 0) continue;
      bool box = false;
      {
        rt::BatonLock lock;
        if (rt::Window* w = rt::FindWindow(top)) box = w->IsMessageBox();
      }
      if (box) drv_.AnswerMessage(answer);
      else drv_.Close(top);
    }
    Show();
  }

  // Every window's texts that do not fit their controls, one line each.
  std::vector<std::string> Misfits();
  void ExpectDesignerTitlesOnEveryPath();

  static inline const QString kPassword = QString::fromUtf8("тайна1");
  int language_ = 1;  // [Interface] Language at the start
  rt::WindowId frame_ = 0;
  InputLog log_;
};


// A report kind as the designer gets it from a report's kind: warnings
// answered as the kinds answer them.
class DesignedJob : public designer::ReportJob {
 public:
  long WarnHook(long, std::string_view) override { return 1; }
};

std::shared_ptr<designer::ReportBand> AddBand(designer::ReportJob& job, designer::Byte type, long height) {
  auto b = std::make_shared<designer::ReportBand>();
  designer::BandInit(*b);
  b->BANDTYPE = type;
  b->BANDID = static_cast<long>(job.BANDS.size()) + 1;
  b->PARENTCONTROL = &job.DESKTOPCONTROL;
  b->PAPERWIDTH = &job.PAPERWIDTH;
  b->REPORTFONT = job.FONT.get();
  b->RECTANGLE->PARENTCONTROL = &job.DESKTOPCONTROL;
  b->RECTANGLE->WIDTH = job.PAPERWIDTH - job.LEFTINDENT - job.RIGHTINDENT;
  b->RECTANGLE->HEIGHT = height;
  job.BANDS.push_back(b);
  return b;
}

void AddFrame(designer::ReportJob& job, designer::ReportBand& band, long x, long w, std::string contents) {
  auto f = std::make_shared<designer::ReportFrame>();
  designer::FrameInit(*f);
  f->PARENTBAND = &band;
  f->PARENTCONTROL = &band.RECTANGLE->REGIONCONTROL;
  f->XPOSITION = x;
  f->YPOSITION = 4;
  f->WIDTH = w;
  f->HEIGHT = 12;
  f->CONTENTS = std::move(contents);
  job.OBJECTS.push_back(f);
}

// A small report of the equipment kind: a title and one detail line, on
// a small paper, in the station's report folder.
void SmallReport(designer::ReportJob& job, const std::string& dir) {
  designer::ReportJobInit(job);
  job.REPORTTYPE = "ZRM:Report:Hard";
  job.REPORTNAME = "Оборудование по отделам";
  job.FILENAME = dir + "REPORTS/hard.rpt";
  job.PAPERWIDTH = 420;
  job.PAPERHEIGHT = 594;
  job.LEFTINDENT = 40;
  job.RIGHTINDENT = 30;
  job.TOPINDENT = 20;
  job.BOTTOMINDENT = 20;
  AddFrame(job, *AddBand(job, designer::kPageHeader, 30), 60, 230, "Оборудование по отделам");
  AddFrame(job, *AddBand(job, designer::kDetail, 24), 4, 120, "=HRD:NAME");
}

// The designer on that report.
void EditSmallReport(designer::ReportJob& job, const std::string& dir) {
  SmallReport(job, dir);
  core::DesignerThread = rt::CurrentThread();
  designer::EditReport(job);
  core::DesignerThread = 0;
  designer::ReportJobKill(job);
}

// A dictionary as the property windows get it: the built-in variables, the
// functions and the user variables' groups with a total under a group.
designer::DictionaryQueue SomeDictionary() {
  designer::DictionaryQueue q;
  designer::AddBuiltinVariables(q);
  designer::FillFunctionList(q);
  designer::AddUserVariableGroups(q);
  designer::AddDictionaryEntry(q, designer::GroupTotalsText(), "HRD:TREE:ID", "", "", 2, 3, 4);
  return q;
}

// The band properties of a band of this type, the sort expression's
// window for a sorting band.
rt::Procedure BandProperties(designer::Byte type) {
  return [type] {
    designer::ReportBand band;
    designer::BandInit(band);
    band.BANDTYPE = type;
    band.BANDEXPRESSION = "HRD:TYPE:ID";
    designer::DictionaryQueue q = SomeDictionary();
    long position = 0, modified = 0;
    designer::GroupPropertiesWindow(band, q, position, modified);
  };
}

// The picture wizard over a picture, on its first page.
rt::Procedure PictureWizard(const char* picture) {
  return [picture] {
    std::string p = picture;
    designer::SetMaskWizardRecord(datetime::PictureRecord{});
    designer::MaskWizardWindow(p, 20);
  };
}

std::vector<WindowRow> QtView::ExtraWindows() {
  // the window of the thread once it is there, after these buttons were
  // pressed on it in turn
  auto after = [this](std::vector<const char*> presses) {
    return [this, presses](rt::ThreadId thread) {
      const rt::WindowId w = WindowOf(thread);
      for (const char* use : presses) EXPECT_TRUE(drv_.Press(w, use)) << use;
      Show();
      return w;
    };
  };
  return {
      {"the report designer", nullptr,
       [this] {
         DesignedJob job;
         EditSmallReport(job, dir_);
       }},
      {"the designer's about window", nullptr, [] { designer::ShowDesignerAbout(); }},
      {"frame properties", nullptr,
       [] {
         designer::ReportFrame frame;
         designer::FrameInit(frame);
         frame.CONTENTS = "=HRD:NAME";
         frame.PICTURE = "@s40";
         designer::DictionaryQueue q = SomeDictionary();
         long position = 0, modified = 0;
         designer::ObjectPropertiesWindow(frame, q, position, modified);
         expr::UnbindAll();
       }},
      {"band properties of a group footer", nullptr, BandProperties(designer::kGroupFooter)},
      {"band properties of a detail band", nullptr, BandProperties(designer::kDetail)},
      {"the sort expression", nullptr, BandProperties(designer::kGroupBreak)},
      {"the name search", nullptr,
       [] {
         designer::ReportFrame frame;
         designer::FrameInit(frame);
         designer::DictionaryQueue q = SomeDictionary();
         long position = 0, modified = 0;
         designer::ObjectPropertiesWindow(frame, q, position, modified);
       },
       [this](rt::ThreadId thread) {
         const rt::WindowId props = WindowOf(thread);
         EXPECT_TRUE(drv_.Key(props, "?CONTENTS", rt::key::F1 + 1));
         return Wait(std::string(designer::kNameSearchLabel).c_str());
       }},
      {"the user variable", nullptr,
       [] {
         designer::DictionaryQueue q = SomeDictionary();
         std::size_t position = q.size();
         long modified = 0;
         designer::UpdateTotalWindow(q, position, 1, modified);
       }},
      {"the picture wizard", nullptr, PictureWizard("@N-14.2")},
      {"the picture wizard, a date", nullptr, PictureWizard("@D6"), after({"?NEXT"})},
      {"the picture wizard, a pattern", nullptr, PictureWizard("@P<<<-##-##P"), after({"?NEXT"})},
      {"report properties", nullptr,
       [] {
         designer::ReportJob job;
         job.REPORTNAME = "Оборудование по подразделениям";
         job.PAPERWIDTH = 420;
         job.PAPERHEIGHT = 594;
         job.PAPERSIZECHOICE = 9;
         designer::PageLayoutWindow(job);
       }},
      {"report properties, the page", nullptr,
       [] {
         designer::ReportJob job;
         job.PAPERWIDTH = 420;
         job.PAPERHEIGHT = 594;
         designer::PageLayoutWindow(job);
       },
       [this](rt::ThreadId thread) {
         const rt::WindowId w = WindowOf(thread);
         EXPECT_TRUE(drv_.ChooseTab(w, "?RPWSHEET", 2));
         Show();
         return w;
       }},
      {"the print dialog", nullptr,
       [] {
         designer::ReportJob job;
         designer::ReportJobInit(job);
         job.REPORTNAME = "Оборудование отделов";
         designer::ReportPrintDialog(job);
         designer::ReportJobKill(job);
       }},
      {"the progress of a run", nullptr,
       [] {
         designer::testing::TestKind kind;
         kind.REPORTNAME = "Оборудование отделов";
         kind.MAXPROCESSEDRECORDS = 60;
         for (long i = 1; i <= 60; ++i) kind.rows.push_back({"", "", i});
         auto band = std::make_shared<designer::ReportBand>();
         designer::BandInit(*band);
         band->BANDTYPE = designer::kDetail;
         band->BREAKLEVEL = 1;
         band->RECTANGLE->WIDTH = 300;
         band->RECTANGLE->HEIGHT = 10;
         kind.BANDS.push_back(band);
         // half way the run waits on the clock, so the window stays
         kind.onFetch = [](std::size_t n) {
           if (n == 30) rt::WaitMs(1000);
         };
         kind.BindNames();
         designer::RunReport(kind);
         for (const char* name : {"A", "B", "X"}) expr::Unbind(name);
       },
       [this](rt::ThreadId) { return Wait(std::string(designer::kProgressWindowLabel).c_str()); },
       [this](rt::ThreadId thread) { RunOut(thread); }},
      {"the preview", nullptr, [this] {
         std::vector<std::string> pages = Pages();
         reports::PreviewReport(pages, {});
       }},
      {"the preview's print dialog", nullptr,
       [] {
         reports::PreviewPrintOptions options;
         reports::PreviewPrintDialog(options, 4);
       }},
      {"the preview's display dialog", nullptr,
       [] {
         long across = 2, down = 2;
         reports::PreviewDisplayDialog(across, down);
       }},
      {"the preview's page dialog", nullptr, [] { reports::PreviewJumpDialog(1, 4); }},
      {"the archive", nullptr,
       [this] { reports::ArchiveReport(Pages(), 0, 2, 1, "Оборудование", ""); }},
      {"the archive's progress", nullptr,
       [this] { reports::ArchiveReport(Pages(), 0, 2, 1, "Оборудование", ""); },
       [this](rt::ThreadId) {
         // one page a tick, so the window is still there after the first
         reports::SetArchiveTickBudget(std::chrono::milliseconds(0));
         const rt::WindowId dialog = Wait("P26$ARCHIVWINDOW");
         EXPECT_TRUE(drv_.Press(dialog, "?OKBUTTON"));
         const rt::WindowId progress = Wait("P26$PROGRESSWINDOW");
         drv_.Advance(10);
         Show();
         return progress;
       },
       [this](rt::ThreadId thread) {
         RunOut(thread);
         reports::SetArchiveTickBudget(reports::kArchiveTickBudget);
       }},
  };
}

// For every window: each enabled button and check box, clicked at its
// centre, reaches the model; text typed into each entry is in the model
// when the close box is used.
TEST_F(QtView, ClicksAndTypedTextOfEveryWindowReachTheModel) {
  log_.Install();
  for (const WindowRow& row : AllWindows()) {
    if (row.noWindow) continue;
    SCOPED_TRACE(row.procedure);
    log_.hold = false;
    rt::ThreadId thread = 0;
    const rt::WindowId w = Open(row, thread);
    ASSERT_NE(w, 0u) << "no window opened" << kAddARow;
    log_.hold = true;
    log_.Clear();
    QWidget* top = renderer_->WidgetOf(w);
    ASSERT_NE(top, nullptr);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(top)) sub->mdiArea()->setActiveSubWindow(sub);
    top->raise();
    Show();

    const std::vector<rt::ControlState> controls = Controls(w);
    for (const rt::ControlState& c : controls) {
      if (c.type != rt::ControlType::Button && c.type != rt::ControlType::Check) continue;
      QWidget* widget = renderer_->ControlWidget(w, c.number);
      if (c.disable || !widget || !widget->isVisible()) continue;
      QWidget* topLevel = widget->window();
      QWidget* hit = topLevel->childAt(widget->mapTo(topLevel, widget->rect().center()));
      EXPECT_TRUE(hit == widget || widget->isAncestorOf(hit))
          << c.use << ": its centre shows " << Describe(hit);
      ClickCentre(widget);
      Show();
      EXPECT_TRUE(log_.Saw(w, rt::EventCode::Accepted, c.number)) << c.use << " clicked, the model saw nothing";
    }

    for (const rt::ControlState& c : controls) {
      if (c.type != rt::ControlType::Entry || c.disable || c.readOnly) continue;
      auto* edit = qobject_cast<QLineEdit*>(renderer_->ControlWidget(w, c.number));
      if (!edit || !edit->isVisible()) continue;
      log_.Clear();
      const QString typed = QString::fromUtf8("Тест1");
      ClickCentre(edit);
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      TypeText(edit, typed);
      top->close();  // the close box
      Show();
      const InputLog::Seen* closed = nullptr;
      ASSERT_TRUE(log_.Saw(w, rt::EventCode::CloseWindow, 0, &closed)) << c.use << ": the close box reached nothing";
      EXPECT_EQ(closed->values.at(c.number), typed.toStdString()) << c.use << ": typed text not in the model";
    }
    log_.hold = false;
    if (row.finish) row.finish(thread);
    EndThread(thread);
    EXPECT_FALSE(rt::ThreadAlive(thread)) << "its windows did not close" << kAddARow;
  }
}

// Where a designed text does not fit its control as the Qt view draws it:
// one line for each button, prompt, check box, radio button, group title
// and tab whose text is wider than the room its widget gives it.
QString Plain(const std::string& text) {
  QString out;
  const QString in = QString::fromStdString(text);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '&' && i + 1 < in.size() && in[i + 1] != '&') continue;
    if (in[i] == '&') ++i;
    out += in[i];
  }
  return out;
}

int WidestLine(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QString& line : t.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

std::vector<std::string> TextsThatDoNotFit(const char* procedure, const std::vector<rt::ControlState>& controls,
                                           const std::function<QWidget*(int)>& widgetOf) {
  std::vector<std::string> out;
  auto misfit = [&](const rt::ControlState& c, const QString& text, int needs, int has) {
    if (needs <= has) return;
    out.push_back(std::string(procedure) + " " + c.use + " \"" + text.toStdString() + "\": needs " +
                  std::to_string(needs) + " px, has " + std::to_string(has));
  };
  for (const rt::ControlState& c : controls) {
    QWidget* widget = widgetOf(c.number);
    if (c.type == rt::ControlType::Tab) {
      if (c.hide || c.text.empty() || c.parent <= 0) continue;
      QWidget* sheet = widgetOf(c.parent);
      auto* bar = sheet ? sheet->findChild<QTabBar*>() : nullptr;
      if (!bar) continue;
      for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) != QString::fromStdString(c.text)) continue;
        const QRect r = bar->tabRect(i);
        // a tab that lies partly beyond its bar hides behind the scroll arrows
        misfit(c, bar->tabText(i), r.right() + 1, sheet->width());
        const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        misfit(c, bar->tabText(i), QFontMetrics(bar->font()).horizontalAdvance(Plain(c.text)) + space, r.width());
      }
      continue;
    }
    if (c.type == rt::ControlType::List && widget) {
      // a column's header: all but the last column, which takes the rest
      auto* tree = qobject_cast<QTreeWidget*>(widget) ? qobject_cast<QTreeWidget*>(widget)
                                                      : widget->findChild<QTreeWidget*>();
      if (!tree || tree->isHeaderHidden()) continue;
      const QFontMetrics hm(tree->header()->font());
      const int margins = 2 * tree->header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, tree->header());
      for (int col = 0; col + 1 < tree->columnCount(); ++col) {
        const QString header = tree->headerItem()->text(col);
        if (header.trimmed().isEmpty() || tree->isColumnHidden(col)) continue;
        misfit(c, header, hm.horizontalAdvance(header) + margins, tree->columnWidth(col));
      }
      continue;
    }
    if (!widget || c.text.empty()) continue;
    const QFontMetrics fm(widget->font());
    const QString text = Plain(c.text);
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
      QStyleOptionButton opt;
      opt.initFrom(push);
      opt.rect = push->rect();
      const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push);
      const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
      misfit(c, text, WidestLine(fm, text) + icon + 4, room.width());
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      QStyleOptionButton opt;
      opt.initFrom(check);
      opt.rect = check->rect();
      const QRect room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, check);
      misfit(c, text, room.left() + WidestLine(fm, text) + 2, check->width());
    } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
      QStyleOptionButton opt;
      opt.initFrom(radio);
      opt.rect = radio->rect();
      const QRect room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, radio);
      misfit(c, text, room.left() + WidestLine(fm, text) + 2, radio->width());
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      if (group->title().isEmpty()) continue;
      misfit(c, group->title(), fm.horizontalAdvance(group->title()) + 2 * fm.averageCharWidth(), group->width());
    } else if (auto* label = qobject_cast<QLabel*>(widget); label && c.type == rt::ControlType::Prompt) {
      misfit(c, text, WidestLine(fm, label->text()), label->width());
    }
  }
  return out;
}

std::vector<std::string> QtView::Misfits() {
  std::vector<std::string> misfits;
  for (const WindowRow& row : AllWindows()) {
    if (row.noWindow) continue;
    SCOPED_TRACE(row.procedure);
    rt::ThreadId thread = 0;
    const rt::WindowId w = Open(row, thread);
    EXPECT_NE(w, 0u) << "no window opened" << kAddARow;
    if (w == 0) break;
    Show();
    const std::vector<rt::ControlState> controls = Controls(w);
    const std::vector<std::string> found =
        TextsThatDoNotFit(row.procedure, controls, [&](int n) { return renderer_->ControlWidget(w, n); });
    misfits.insert(misfits.end(), found.begin(), found.end());
    if (row.finish) row.finish(thread);
    EndThread(thread);
  }
  return misfits;
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string list;
  for (const std::string& m : lines) list += "\n  " + m;
  return list;
}

void SaveWithTitle(QWidget* top, const char* file);

// No designed text of any window is wider than its control: the dialog
// units follow the font, as the designs expect of the dialog font.
TEST_F(QtView, EveryDesignedTextFitsItsControl) {
  const std::vector<std::string> misfits = Misfits();
  EXPECT_TRUE(misfits.empty()) << misfits.size() << " texts do not fit:" << Listed(misfits);
}

// The same in the second language: its texts are the windows' too.
class QtViewInLanguageTwo : public QtView {
 protected:
  void SetUp() override {
    language_ = 2;
    QtView::SetUp();
  }
  void TearDown() override {
    QtView::TearDown();
    core::LanguageNumber = 1;
  }
};

TEST_F(QtViewInLanguageTwo, EveryTextFitsItsControl) {
  ASSERT_EQ(core::LanguageNumber, 2);
  const std::vector<std::string> misfits = Misfits();
  EXPECT_TRUE(misfits.empty()) << misfits.size() << " texts do not fit:" << Listed(misfits);
}

// The windows whose descriptions were widened for the texts of the second
// language, as PNG files in the test output folder.
TEST_F(QtViewInLanguageTwo, ScreenshotsOfTheWidenedWindows) {
  const struct {
    const char* window;
    const char* file;
  } shots[] = {
      {"the preview's print dialog", "qt_preview_print_dialog_en.png"},
  };
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.window);
    const std::vector<WindowRow> rows = AllWindows();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const WindowRow& r) { return std::string(r.procedure) == shot.window; });
    ASSERT_NE(row, rows.end());
    rt::ThreadId thread = 0;
    const rt::WindowId w = Open(*row, thread);
    ASSERT_NE(w, 0u);
    Show();
    SaveWithTitle(renderer_->WidgetOf(w), shot.file);
    if (row->finish) row->finish(thread);
    EndThread(thread);
  }
}

// On every path that opens the report designer, the frame's title names
// the report's kind by its text in the language shown, never by the name
// the report file stores.
void QtView::ExpectDesignerTitlesOnEveryPath() {
  auto& drv = drv_;
  const std::string dir = dir_;
  std::filesystem::create_directories(dir + "REPORTS");
  const std::string folder = dir + "REPORTS";
  // a kind's command, told to design a new report
  auto designCommand = [&](const char* procedure) {
    return [&drv, folder, procedure] {
      reports::LaunchReportFile = "";
      reports::LaunchReportFolder = folder;
      reports::LaunchDesignMode = 1;
      return drv.Start(procedure);
    };
  };
  const struct {
    const char* path;
    std::function<rt::ThreadId()> start;
    std::string kind;  // the text the title shows for the kind
  } paths[] = {
      {"the designer opened on a report by itself",
       [&] {
         return drv.Start([dir] {
           DesignedJob job;
           EditSmallReport(job, dir);
         });
       },
       core::LangText(3101)},
      {"a launch in design mode, as the report manager's New and Change start it",
       [&] {
         return drv.Start([folder] {
           reports::RunReportLauncher(reports::ReportKind::Tree, {"", folder, true});
         });
       },
       core::LangText(3100)},
      {"a report kind's command in design mode", designCommand("Report:Soft"), core::LangText(3102)},
      {"a journal's command in design mode", designCommand("Report:BHard"), core::LangText(8700)},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    ASSERT_FALSE(p.kind.empty());
    const rt::ThreadId thread = p.start();
    // the designer's own title bar, on the screen; the frame keeps the
    // program's title
    std::string title, frameTitle;
    for (int i = 0; i < 300 && title.find(" - ") == std::string::npos; ++i) {
      Show();
      rt::WindowId design = 0;
      {
        rt::BatonLock lock;
        if (designer::CurrentReport && designer::CurrentReport->WINDOW) design = designer::CurrentReport->WINDOW->id();
      }
      if (QWidget* top = design ? renderer_->WidgetOf(design) : nullptr) title = top->windowTitle().toStdString();
      frameTitle = renderer_->WidgetOf(frame_)->windowTitle().toStdString();
    }
    EXPECT_NE(title.find("\"" + std::string(text::TrimRight(p.kind)) + "\""), std::string::npos) << title;
    EXPECT_EQ(title.find("ZRM:"), std::string::npos) << title;
    EXPECT_EQ(frameTitle.find(title), std::string::npos) << "the frame's title: " << frameTitle;
    EndThread(thread);
    for (int i = 0; i < 200 && rt::ThreadAlive(thread); ++i) Show();
    EXPECT_FALSE(rt::ThreadAlive(thread));
  }
}

TEST_F(QtView, TheDesignersTitleNamesTheKindOnEveryPath) {
  ExpectDesignerTitlesOnEveryPath();
}
TEST_F(QtViewInLanguageTwo, TheDesignersTitleNamesTheKindOnEveryPath) {
  ASSERT_EQ(core::LanguageNumber, 2);
  ExpectDesignerTitlesOnEveryPath();
}

// Every window carries a picture of the program in its title bar: its own
// icon, or else the program's (the main frame's), never the toolkit's logo.
TEST_F(QtView, EveryWindowCarriesAnIconOfTheProgram) {
  const QImage logo = QApplication::style()->standardIcon(QStyle::SP_TitleBarMenuButton).pixmap(16, 16).toImage();
  auto check = [&](const char* what, QWidget* top) {
    const QIcon icon = top->windowIcon();
    EXPECT_FALSE(icon.isNull()) << what;
    EXPECT_NE(icon.pixmap(16, 16).toImage(), logo) << what << ": the toolkit's logo";
  };
  check("Main", renderer_->WidgetOf(frame_));
  for (const WindowRow& row : AllWindows()) {
    if (row.noWindow) continue;
    SCOPED_TRACE(row.procedure);
    rt::ThreadId thread = 0;
    const rt::WindowId w = Open(row, thread);
    ASSERT_NE(w, 0u) << "no window opened" << kAddARow;
    Show();
    check(row.procedure, renderer_->WidgetOf(w));
    if (row.finish) row.finish(thread);
    EndThread(thread);
  }
}

// A window drawn as the Qt view shows it, with its title above when the
// window system would draw that (plain windows; a child of the frame draws
// its own title bar).
void SaveWithTitle(QWidget* top, const char* file) {
  const QPixmap body = top->grab();
  const bool ownTitle = qobject_cast<QMdiSubWindow*>(top) != nullptr;
  const int bar = ownTitle ? 0 : QFontMetrics(top->font()).height() + 8;
  QImage img(body.width(), body.height() + bar, QImage::Format_RGB32);
  img.fill(QColor(60, 90, 150));
  QPainter p(&img);
  if (bar > 0) {
    p.setPen(Qt::white);
    p.setFont(top->font());
    p.drawText(QRect(6, 0, body.width() - 12, bar), Qt::AlignVCenter | Qt::AlignLeft, top->windowTitle());
  }
  p.drawPixmap(0, bar, body);
  p.end();
  EXPECT_TRUE(img.save(QString::fromStdString(testing::Out(file)))) << file;
}

// The account form, the login and the three toolbars, with their texts, as
// PNG files in the test output folder.
TEST_F(QtView, ScreenshotsOfTheAccountFormTheLoginAndTheToolbars) {
  const struct {
    const char* procedure;
    rt::Procedure open;
    const char* file;
  } shots[] = {
      {"Change:USR", WithRequest("Change:USR", core::request::Insert), "qt_change_usr.png"},
      {"Login", nullptr, "qt_login.png"},
      {"TBAR:SETUP", nullptr, "qt_toolbar_setup.png"},
      {"TBAR:DBASE", nullptr, "qt_toolbar_dbase.png"},
      {"TBAR:WIZARD", nullptr, "qt_toolbar_wizard.png"},
  };
  std::set<std::string> titles;
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.procedure);
    const rt::ThreadId thread = shot.open ? drv_.Start(shot.open) : drv_.Start(shot.procedure);
    const rt::WindowId w = WindowOf(thread);
    ASSERT_NE(w, 0u);
    Show();
    QWidget* top = renderer_->WidgetOf(w);
    ASSERT_NE(top, nullptr);
    SaveWithTitle(top, shot.file);
    if (std::string(shot.procedure).rfind("TBAR:", 0) == 0) titles.insert(top->windowTitle().toStdString());
    EndThread(thread);
  }
  EXPECT_EQ(titles, (std::set<std::string>{"Настройка", "База данных", "Мастера"}));
}

// The login takes the close box and Esc as it takes OK: the password typed
// is checked, and the right one logs in.
TEST_F(QtView, LoginTakesTheCloseBoxAndEscWithTheTypedPassword) {
  for (const char* how : {"close box", "Esc"}) {
    SCOPED_TRACE(how);
    core::CurrentUser.clear();
    const rt::ThreadId thread = drv_.Start("Login");
    const rt::WindowId w = WindowOf(thread);
    ASSERT_NE(w, 0u);
    QWidget* pass = Widget(w, "?PASS_STR");
    ASSERT_NE(pass, nullptr);
    TypeText(pass, kPassword);
    if (std::string(how) == "Esc") QTest::keyClick(pass, Qt::Key_Escape);
    else renderer_->WidgetOf(w)->close();
    for (int i = 0; i < 100 && rt::ThreadAlive(thread); ++i) Show();
    EXPECT_FALSE(rt::ThreadAlive(thread));
    EXPECT_TRUE(drv_.halts().empty()) << "the right password ended the program";
    EXPECT_EQ(core::CurrentUser, "Администратор");
  }
}

// Return presses the focused button (the default one when the box opens),
// Space the focused one, Esc the cancel choice or else the close box. The
// keys come once the box has the keyboard (on a window system that takes
// a while after it is shown); keys that reach the box while another window
// is the active one act on the button the box shows focused as well.
TEST_F(QtView, MessageBoxesTakeReturnSpaceAndEsc) {
  using rt::button::Cancel;
  using rt::button::No;
  using rt::button::Ok;
  using rt::button::Yes;
  const struct {
    const char* what;
    long buttons, defaultButton;
    std::vector<Qt::Key> keys;
    long answer;
    bool behind = false;  // the frame has the keyboard meanwhile
  } cases[] = {
      {"Return: the default", Yes | No | Cancel, No, {Qt::Key_Return}, No},
      {"Enter on the keypad", Ok, Ok, {Qt::Key_Enter}, Ok},
      {"Space: the focused", Yes | No, Yes, {Qt::Key_Space}, Yes},
      {"Tab, then Space", Yes | No, Yes, {Qt::Key_Tab, Qt::Key_Space}, No},
      {"Tab, then Return", Yes | No, Yes, {Qt::Key_Tab, Qt::Key_Return}, No},
      {"Esc: the cancel choice", Yes | No | Cancel, Yes, {Qt::Key_Escape}, Cancel},
      {"Esc with no cancel: the close box", Ok, Ok, {Qt::Key_Escape}, 0},
      {"Esc on yes or no", Yes | No, No, {Qt::Key_Escape}, 0},
      {"Tab, then Return, behind the frame", Yes | No, Yes, {Qt::Key_Tab, Qt::Key_Return}, No, true},
      {"Tab, then Space, behind the frame", Yes | No, Yes, {Qt::Key_Tab, Qt::Key_Space}, No, true},
  };
  // A window manager may keep the keyboard on a modal box however the frame
  // asks for it, so the keys behind the frame are sent where no window
  // manager decides (offscreen); on a window system they are the plain cases.
  const bool canActivateBehind = QGuiApplication::platformName() == QStringLiteral("offscreen");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.behind && !canActivateBehind) continue;
    long answer = -1;
    const rt::ThreadId thread = drv_.Start([&] {
      answer = rt::ShowMessage("Удалить запись?", "Внимание", rt::icon::Question, c.buttons, c.defaultButton);
    });
    rt::WindowId box = 0;
    for (int i = 0; i < 200 && box == 0; ++i) {
      Show();
      box = drv_.TopMessageBox();
    }
    ASSERT_NE(box, 0u);
    QWidget* top = renderer_->WidgetOf(box);
    ASSERT_NE(top, nullptr);
    QWidget* active = c.behind ? renderer_->WidgetOf(frame_)->window() : top->window();
    active->activateWindow();
    for (int i = 0; i < 300 && QApplication::activeWindow() != active; ++i) {
      Show();
      QTest::qWait(10);
    }
    ASSERT_EQ(QApplication::activeWindow(), active) << "the keyboard never came to " << (c.behind ? "the frame" : "the box");
    for (Qt::Key k : c.keys) {
      QWidget* target = QApplication::focusWidget();
      if (!target || target->window() != top->window()) target = top;
      QTest::keyClick(target, k);
      Show();
    }
    for (int i = 0; i < 100 && rt::ThreadAlive(thread); ++i) Show();
    ASSERT_FALSE(rt::ThreadAlive(thread)) << "the box is still open";
    EXPECT_EQ(answer, c.answer);
  }
}

}  // namespace
}  // namespace kest
