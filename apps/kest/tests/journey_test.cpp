// The whole system as its users meet it, from a collected workstation to a
// printed and archived report. The parent runs the real `dranvel` twice (a
// described workstation and this machine's live view) into one hand-over
// folder, then `kest` as a process of this program on a fresh data folder:
// the first account, the enterprise structure, both computers imported
// through the in-line wizards and named in their item forms, the clipboard,
// a merge, a type's icon, both searches, a report of each kind through the
// report manager, its preview, its PDF and its archive. Every window the journey opens is drawn by the Qt
// view into the test output folder. At the end the parent reads the PDFs
// back with pdftotext.
//
// The data folder lies in /dev/shm when there is one: every counter draw is
// a committed transaction of its own, and the live workstation brings some
// hundreds of programs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "apps/kest/tests/journey_reports.h"
#include "apps/kest/tests/journey_standard.h"
#include "apps/kest/tests/screen_fixture.h"
#include "collector/handover/computer_name.h"
#include "collector/handover_key.h"
#include "collector/tests/workstations.h"
#include "core/data_dictionary.h"
#include "core/owner_key.h"
#include "core/procedure_frame.h"
#include "core/std_message.h"
#include "core/tests/access_fixture.h"
#include "core/window_texts.h"
#include "designer/base/startup.h"
#include "designer/model/band.h"
#include "designer/windows/designer_bands.h"
#include "designer/windows/report_designer.h"
#include "designer/engine/report_file.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "import/import.h"
#include "inventory/assets.h"
#include "inventory/inventory.h"
#include "inventory/warranty.h"
#include "platform/datetime/datetime.h"
#include "platform/datetime/format.h"
#include "platform/files/files.h"
#include "platform/files/tests/server_schema.h"
#include "apps/migrate/migrate.h"
#include "platform/print/page.h"
#include "platform/print/qt/measurer.h"
#include "platform/print/sink.h"
#include "platform/qt/printing.h"
#include "platform/settings/machine_store.h"
#include "platform/text/text.h"
#include "reports/preview.h"
#include "reports/report_kinds.h"

namespace kest {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;
using rt::Prop;

constexpr char kJourneyDirVariable[] = "KEST_JOURNEY_DIR";
// The data folder and the hand-over folder of the journey when they are not
// in its directory (a server's "postgresql:...").
constexpr char kJourneyDataVariable[] = "KEST_JOURNEY_DATA";

// The data set's folder of the kest station: the journey's "data" folder,
// unless KEST_JOURNEY_DATA names another.
std::string DataFolderOf(const std::string& journey) {
  const char* data = std::getenv(kJourneyDataVariable);
  return data != nullptr ? std::string(data) + "/" : journey + "data/";
}
// The names the operator gives the two imported computers: the described
// workstation, which moves to the store, and this machine, which stays in
// accounting.
constexpr char kAlphaName[] = "Сервер склада";
constexpr char kAlphaNumber[] = "INV-00042";
constexpr char kLiveName[] = "Рабочее место бухгалтера";
// The hand-over password the administrator chooses on the folder.
constexpr char kHandOverPassword[] = "Передача-7319";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The password hash of every account, read with the owner password held now.
void AddAccountHashes(std::vector<std::string>& secrets) {
  rt::BatonLock lock;
  files::Open(core::USR_, files::kReadShared);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Set(core::USR_);
  for (files::Next(core::USR_); files::ErrorCode() == 0; files::Next(core::USR_)) {
    const std::string hash(text::TrimRight(files::GetString(core::USR_, core::USR_PASSWORD)));
    if (!hash.empty()) secrets.push_back(hash);
  }
  files::Close(core::USR_);
}

// The fields of a list's rows joined, one text per row.
std::vector<std::string> RowTexts(const std::vector<rt::ListRow>& rows) {
  std::vector<std::string> out;
  for (const rt::ListRow& r : rows) {
    std::string line;
    for (const std::string& f : r.fields) line += std::string(text::TrimRight(f)) + "|";
    out.push_back(line);
  }
  return out;
}

bool AnyHolds(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}


// The program's print sink, keeping a copy of every job it delivers.
class KeepingSink : public print::PrintSink {
 public:
  explicit KeepingSink(std::shared_ptr<print::PrintSink> inner) : inner_(std::move(inner)) {}
  bool Deliver(const print::PrintJob& job) override {
    jobs.push_back(job);
    return inner_->Deliver(job);
  }
  std::vector<print::PrintJob> jobs;

 private:
  std::shared_ptr<print::PrintSink> inner_;
};

// ---- kest: the station, a process of its own ------------------------------------------------------------------

class JourneyKest : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    const char* dir = std::getenv(kJourneyDirVariable);
    if (dir == nullptr) GTEST_SKIP() << "the kest process of the whole-system journey";
    journey_ = std::string(dir) + "/";
    const char* keys = std::getenv("KEST_OWNER_KEYS");
    const std::string journeyKeys = keys != nullptr ? keys : journey_ + "station/owner.keys";
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("KEST_OWNER_KEYS", journeyKeys.c_str(), 1);  // the journey's station
    // the data files of this station lie in the journey's folder, which is
    // empty: a fresh data set
    settings::MachineStore machine = settings::Machine();
    settings::StoreKey key;
    ASSERT_EQ(machine.CreateKey(settings::Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key), 0);
    for (const auto& v : core::DataPathValues())
      ASSERT_EQ(machine.SetString(key, v.value_name, DataFolderOf(journey_) + std::string(v.default_name)), 0);
    // what apps/kest/main.cpp registers and installs
    inventory::RegisterInventoryProcedures();
    import::RegisterImportProcedures();
    designer::RegisterDesignerProcedures();
    reports::RegisterReportProcedures();
    print::InstallQtMeasurer();
    qt::InstallPrinting();
    sink_ = std::make_shared<KeepingSink>(std::make_shared<qt::PrinterSink>());
    print::InstallPrintSink(sink_);
    designer::ReportKitModuleInit(false);
    core::InstallStdMessage();
  }
  void TearDown() override {
    if (journey_.empty()) return;
    ScreenFixture::TearDown();
    designer::ReportKitModuleInit(true);
  }

  // No password, hash or record text in the program's folder.
  void CheckNoSecretInTheProgramFolder();

  // The window as the Qt view draws it, into the test output folder.
  void Shot(rt::WindowId w, const std::string& name) {
    ASSERT_NE(w, 0u) << name;
    Save(w, ("journey_" + name + ".png").c_str());
  }
  rt::WindowId Box() {
    Show();
    return drv_.TopMessageBox();
  }
  // Answers the message box on top, after its picture.
  void AnswerBox(const std::string& shot, long button) {
    const rt::WindowId box = Box();
    ASSERT_NE(box, 0u) << shot;
    if (!shot.empty()) Shot(box, shot);
    ASSERT_TRUE(drv_.AnswerMessage(button));
    Show();
  }
  // A day counted from today, as it is typed.
  static std::string Day(long fromToday) {
    return datetime::Format(datetime::Value(std::int64_t{datetime::Today() + fromToday}), "@d6.").value_or("");
  }
  std::string LastText() {
    const auto m = drv_.messages();
    return m.empty() ? std::string() : m.back().text;
  }
  long Tab(rt::WindowId w, const char* sheet = "?SHEET") { return drv_.ReadLong(w, sheet, Prop::Selected); }
  bool Choose(rt::WindowId w, const std::string& option, long value) {
    return drv_.Press(w, option + ":RADIO" + std::to_string(value + 1));
  }
  // The row of a list whose fields hold the text; 0 when none.
  long RowWith(rt::WindowId w, const char* list, const std::string& part) {
    const auto rows = RowTexts(drv_.Rows(w, list));
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(part) != std::string::npos) return static_cast<long>(i) + 1;
    return 0;
  }
  void Note(const std::string& line) { std::ofstream(journey_ + "out/notes.txt", std::ios::app) << line << "\n"; }

  void Expect(const std::string& key, const std::string& value) {
    std::ofstream(journey_ + "out/expect.txt", std::ios::app) << key << "\t" << value << "\n";
  }

  // Runs a report from the report manager: the preview, its print dialog,
  // the PDF. Returns the number of pages the preview showed.
  long RunFromManager(rt::WindowId frame, const std::string& file, const std::string& shot,
                      const std::function<void(rt::WindowId)>& atPreview = {}) {
    if (!drv_.IsOpen(manager_)) {
      EXPECT_TRUE(drv_.ChooseMenu(frame, "?ZRM:MAN"));
      manager_ = Wait("P1$WINDOW");
    }
    const rt::WindowId m = manager_;
    long row = 0;
    const auto rows = drv_.Rows(m, "?TREECONTROL");
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].fields.empty() && rows[i].fields[0] == file) row = static_cast<long>(i) + 1;
    EXPECT_NE(row, 0) << file << " is not listed";
    if (row == 0) return 0;
    EXPECT_TRUE(drv_.ChooseRow(m, "?TREECONTROL", row));
    Shot(m, "manager_" + shot);
    EXPECT_TRUE(drv_.Key(m, "?TREECONTROL", rt::key::Enter));
    // with the preview
    for (int i = 0; i < 100 && Box() == 0; ++i) Show();
    AnswerBox(shot == "tree" ? "preview_question" : "", rt::button::Yes);
    if (const rt::WindowId progress = drv_.Find("P20$PROGRESSWINDOW"); progress != 0 && drv_.IsOpen(progress))
      Shot(progress, "report_progress_" + shot);
    rt::WindowId preview = 0;
    for (int i = 0; i < 200 && preview == 0; ++i) {
      if (!drv_.Advance(100)) break;
      preview = drv_.Find("P1$PREVIEW:WINDOW");
    }
    EXPECT_NE(preview, 0u) << file;
    if (preview == 0) return 0;
    Show();
    Shot(preview, "preview_" + shot);
    if (atPreview) atPreview(preview);
    const std::string status = drv_.Read(preview, "", Prop::Status, 2);
    const std::size_t of = status.rfind(' ');
    const long pages = of == std::string::npos ? 0 : std::atol(status.c_str() + of + 1);
    // the report kinds withhold archiving
    EXPECT_EQ(drv_.ReadLong(preview, "?ARCHIVREPORTT", Prop::Disable), 1);
    EXPECT_TRUE(drv_.Press(preview, "?PRINTBUTTON"));
    // which pages first, then the printer and the copies, each asked once
    const rt::WindowId pagesDialog = Wait("P23$REPORTWINDOW");
    EXPECT_NE(pagesDialog, 0u);
    if (shot == "tree") Shot(pagesDialog, "print_pages_dialog");
    EXPECT_EQ(drv_.ReadLong(pagesDialog, "?COPYREPORT", Prop::Hide), 1) << "the copies asked twice";
    EXPECT_TRUE(drv_.Press(pagesDialog, "?OKBUTTON"));
    const rt::WindowId dialog = Wait("P18$PRINTDIALOGWINDOW");
    EXPECT_NE(dialog, 0u);
    // "Печать в файл" stays as it was chosen last at the station
    if (drv_.Read(dialog, "?PDWPRINTTOFILE") != "1") {
      EXPECT_EQ(shot, "tree") << "the first print into a file is not remembered";
      EXPECT_TRUE(drv_.Press(dialog, "?PDWPRINTTOFILE"));
    }
    if (archiveOnPrint_ && drv_.Read(dialog, "?PDWARCHIVE") != "1") {
      EXPECT_TRUE(drv_.Press(dialog, "?PDWARCHIVE"));
    }
    if (archiveOnPrint_) Shot(dialog, "print_dialog_archiving");
    if (shot == "tree") Shot(dialog, "print_dialog");
    drv_.QueueFileChoice(journey_ + "out/" + shot + ".pdf");
    const std::size_t printed = sink_->jobs.size();
    EXPECT_TRUE(drv_.Press(dialog, "?PDWOKBUTTON"));
    for (int i = 0; i < 100 && sink_->jobs.size() == printed; ++i) Show();
    EXPECT_EQ(sink_->jobs.size(), printed + 1);
    // the archiving after the print goes at the pace of its progress window
    for (int i = 0; i < 300 && archiveOnPrint_ && drv_.Find("P26$PROGRESSWINDOW") != 0; ++i) drv_.Advance(100);
    EXPECT_TRUE(fs::exists(journey_ + "out/" + shot + ".pdf")) << shot;
    Expect("pages:" + shot, std::to_string(pages));
    return pages;
  }

  // Every standard report from a manager opened afresh, in each language:
  // preview and PDF, the licence report's records exported as CSV.
  void RunStandardReports(rt::WindowId frame) {
    testing::ExpectStandardCounts([this](const std::string& k, const std::string& v) { Expect(k, v); });
    for (long language : {1L, 2L}) {
      core::LanguageNumber = language;
      ASSERT_TRUE(drv_.ChooseMenu(frame, "?ZRM:MAN"));
      manager_ = Wait("P1$WINDOW");
      ASSERT_NE(manager_, 0u);
      ASSERT_NO_FATAL_FAILURE(OpenEveryFolder(manager_));
      const std::string lang = std::to_string(language);
      Shot(manager_, "manager_standard_" + lang);
      for (const reports::StandardReport& r : reports::StandardReports()) {
        if (!testing::RunsInTheJourney(r)) continue;
        const std::string stem = testing::StandardStem(r);
        auto exportRows = [&](rt::WindowId preview) {
          if (r.file != "std-licences.rpt") return;
          drv_.QueueFileChoice(journey_ + "out/licences_" + lang + ".csv");
          EXPECT_TRUE(drv_.Press(preview, "?EXPORTCSVBUTTON"));
        };
        EXPECT_GE(RunFromManager(frame, std::string(r.file), stem + "_" + lang, exportRows), 1) << r.file;
      }
      ASSERT_TRUE(drv_.Press(manager_, "?CLOSE"));
      Show();
    }
    core::LanguageNumber = 1;
  }

  std::string journey_;
  std::shared_ptr<KeepingSink> sink_;
  rt::WindowId manager_ = 0;
  bool archiveOnPrint_ = false;
};

TEST_F(JourneyKest, Station) {
  const char* server = std::getenv(kJourneyDataVariable);
  const std::string handover = server != nullptr ? std::string(server) + "/" : journey_ + "handover/";
  const std::string live = ReadAll(journey_ + "live-name.txt");

  // ---- the start: the about window, the first account, the main frame
  testing::ShipStandardReports(KEST_PROGRAM_DIR, dir_);
  drv_.Start(&core::StartProgram);
  const rt::WindowId about = Wait("About");
  Shot(about, "about");
  ASSERT_TRUE(drv_.Key(about, "", rt::key::MouseLeft));
  const rt::WindowId first = Wait("FIRST$ACCOUNT");
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(drv_.Type(first, "?FAMILY", "Администратор"));
  ASSERT_TRUE(drv_.Type(first, "?PASS", "тайна1"));
  ASSERT_TRUE(drv_.Type(first, "?REPEAT", "тайна1"));
  Shot(first, "first_account");
  ASSERT_TRUE(drv_.Press(first, "?OK"));
  const rt::WindowId frame = Wait("P7$APPFRAME");
  ASSERT_NE(frame, 0u);
  renderer_->WidgetOf(frame)->resize(1400, 1000);
  Shot(frame, "main_frame");
  ASSERT_EQ(core::CurrentUser, "Администратор");
  // the status bar names the account logged in
  EXPECT_EQ(drv_.Read(frame, "", Prop::Status, 2), "Пользователь: Администратор");
  // the help and the printer set-up from the menu
  ASSERT_TRUE(drv_.ChooseMenu(frame, "?HELPINDEX"));
  const rt::WindowId help = Wait("HELP$WINDOW");
  ASSERT_NE(help, 0u);
  EXPECT_GE(drv_.Rows(help, "?TOPICS").size(), 5u) << "the help file's topics";
  Shot(help, "help");
  ASSERT_TRUE(drv_.Press(help, "?CLOSE"));
  ASSERT_TRUE(drv_.ChooseMenu(frame, "?PRINTSETUP"));
  const rt::WindowId printers = Wait("PRINTSETUP$WINDOW");
  ASSERT_NE(printers, 0u);
  Shot(printers, "printer_setup");
  ASSERT_TRUE(drv_.Press(printers, "?CANCEL"));
  Show();

  // ---- 1: the enterprise and its two departments in the structure window
  ASSERT_TRUE(drv_.ChooseMenu(frame, "?FSTR"));
  const rt::WindowId tree = Wait("TREE$WINDOW");
  ASSERT_NE(tree, 0u);
  for (const auto& [row, name] : std::vector<std::pair<long, const char*>>{
           {0, "Предприятие"}, {1, "Бухгалтерия"}, {1, "Склад"}}) {
    if (row != 0) {
      ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", row));
    }
    ASSERT_TRUE(drv_.Press(tree, "?BUTTON1"));
    ASSERT_TRUE(drv_.Type(tree, "?TR:NAME", name));
    ASSERT_TRUE(drv_.Press(tree, "?BUTTON:13"));
  }
  ASSERT_EQ(RowTexts(drv_.Rows(tree, "?LIST1")).size(), 3u);
  EXPECT_TRUE(AnyHolds(RowTexts(drv_.Rows(tree, "?LIST1")), "Бухгалтерия"));
  EXPECT_TRUE(AnyHolds(RowTexts(drv_.Rows(tree, "?LIST1")), "Склад"));
  Shot(tree, "tree_departments");

  // ---- 2: both collected computers imported into "Бухгалтерия"
  const long accounting = RowWith(tree, "?LIST1", "Бухгалтерия");
  const long store = RowWith(tree, "?LIST1", "Склад");
  ASSERT_NE(accounting, 0);
  ASSERT_NE(store, 0);
  // The first computer, the described workstation: the programs without
  // questions, the devices answering them.
  {
    ASSERT_TRUE(drv_.ChooseMenu(frame, "?CWIZ"));
    const rt::WindowId w = Wait("P48$WINDOW");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(drv_.Type(w, "?W:FILE", handover + "w.tps"));
    ASSERT_TRUE(drv_.Type(w, "?WHARD:FILE", handover + "wh.tps"));
    ASSERT_TRUE(drv_.Type(w, "?WSOFT:FILE", handover + "ws.tps"));
    Shot(w, "import_files");
    ASSERT_TRUE(drv_.Press(w, "?NEXT1"));
    ASSERT_EQ(Tab(w), 2);
    const auto runs = RowTexts(drv_.Rows(w, "?LIST1"));
    ASSERT_EQ(runs.size(), 3u) << "the described workstation twice, this machine once";
    Shot(w, "import_runs");
    const long alpha = RowWith(w, "?LIST1", "ALPHA-PC");
    ASSERT_NE(alpha, 0);
    ASSERT_TRUE(drv_.ChooseRow(w, "?LIST1", alpha));
    ASSERT_TRUE(drv_.Press(w, "?NEXT2"));
    // no type yet: one is added from the type list
    EXPECT_TRUE(drv_.Rows(w, "?TEMPCOMP").empty());
    ASSERT_TRUE(drv_.Key(w, "?TEMPCOMP", rt::key::Insert));
    const rt::WindowId typeForm = Wait("P35$QUICKWINDOW");
    ASSERT_NE(typeForm, 0u);
    ASSERT_TRUE(drv_.Type(typeForm, "?TYP:NAME", "Компьютер"));
    ASSERT_TRUE(drv_.Press(typeForm, "?TYP:SOFTREQUIRED"));  // its software is listed
    ASSERT_TRUE(drv_.Type(typeForm, "?TTYPE:TEMP", "Компьютеры"));
    // a kind of that name is not there yet: it is made on the way
    if (Box() != 0) {
      AnswerBox("new_kind_question", rt::button::Yes);
      const rt::WindowId kindForm = Wait("P29$QUICKWINDOW");
      ASSERT_NE(kindForm, 0u);
      Shot(kindForm, "kind_form");
      ASSERT_TRUE(drv_.Press(kindForm, "?OK"));
      Show();
    }
    // its picture from the icon library
    ASSERT_TRUE(drv_.Press(typeForm, "?BUTTON4"));
    const rt::WindowId icons = Wait("ICON$WINDOW");
    Shot(icons, "icon_library");
    ASSERT_TRUE(drv_.ChooseRow(icons, "?LIST1", 5));
    ASSERT_TRUE(drv_.Press(icons, "?BUTTON1"));
    Show();
    ASSERT_FALSE(drv_.IsOpen(icons));
    Shot(typeForm, "type_form");
    ASSERT_TRUE(drv_.Press(typeForm, "?OK"));
    Show();
    ASSERT_FALSE(drv_.IsOpen(typeForm));
    ASSERT_EQ(drv_.Rows(w, "?TEMPCOMP").size(), 1u);
    ASSERT_TRUE(drv_.ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv_.ChooseRow(w, "?TEMP:TR", accounting, rt::key::MouseLeftDouble));
    Shot(w, "import_questions");
    ASSERT_TRUE(drv_.Press(w, "?NEXT3"));
    // the software wizard, in-line, without questions
    const rt::WindowId software = Wait("P33$WINDOW");
    ASSERT_NE(software, 0u);
    Shot(software, "software_wizard");
    ASSERT_TRUE(drv_.Press(software, "?NEXT1"));
    Show();
    ASSERT_FALSE(drv_.IsOpen(software));
    // the device wizard, in-line, answering its questions
    rt::WindowId devices = 0;
    {
      rt::BatonLock lock;
      for (auto* win : rt::OpenWindows())
        if (win->desc().label == "P1$WINDOW" && win->desc().titleNumber == 1027) devices = win->id();
    }
    ASSERT_NE(devices, 0u);
    ASSERT_TRUE(Choose(devices, "?STOPQUESTION", 1));
    Shot(devices, "hardware_wizard");
    ASSERT_TRUE(drv_.Press(devices, "?NEXT1"));
    std::vector<std::string> asked;
    for (int n = 0; n < 200 && drv_.IsOpen(devices) && Tab(devices) == 3; ++n) {
      const std::string name = drv_.Read(devices, "?NAME");
      asked.push_back(name);
      if (asked.size() == 1) {
        Shot(devices, "hardware_wizard_question");
        ASSERT_TRUE(Choose(devices, "?WHAT:MAKE", 0));  // import: vendor, kind and type made
        ASSERT_TRUE(drv_.Press(devices, "?NEXT2"));
      } else if (asked.size() == 2) {
        // linked to the type and vendor the first one made
        ASSERT_TRUE(Choose(devices, "?WHAT:MAKE", 1));
        ASSERT_TRUE(drv_.Press(devices, "?NEXT2"));
        ASSERT_EQ(Tab(devices), 4);
        const long typeRow = RowWith(devices, "?TEMPNAME", asked[0].substr(0, 20));
        ASSERT_NE(typeRow, 0) << asked[0];
        ASSERT_TRUE(drv_.ChooseRow(devices, "?TEMPNAME", typeRow, rt::key::MouseLeftDouble));
        ASSERT_TRUE(drv_.ChooseRow(devices, "?TYPEVEND", 1, rt::key::MouseLeftDouble));
        Shot(devices, "hardware_wizard_link");
        ASSERT_TRUE(drv_.Press(devices, "?SELECT"));
      } else if (asked.size() == 3) {
        ASSERT_TRUE(Choose(devices, "?WHAT:MAKE", 3));  // not to be imported
        ASSERT_TRUE(drv_.Press(devices, "?NEXT2"));
      } else {
        ASSERT_TRUE(Choose(devices, "?WHAT:MAKE", 0));
        ASSERT_TRUE(drv_.Press(devices, "?NEXT2"));
      }
      Show();
    }
    ASSERT_FALSE(drv_.IsOpen(devices)) << "the device wizard is still open";
    ASSERT_GE(asked.size(), 3u);
    Note("devices asked: " + std::to_string(asked.size()));
    ASSERT_EQ(Tab(w), 5) << LastText();
    Shot(w, "import_done");
    ASSERT_TRUE(drv_.Press(w, "?FINISH"));
    Show();
    ASSERT_FALSE(drv_.IsOpen(w));
  }
  // The second computer, this machine: every name is mapped now, so the
  // import asks nothing.
  {
    ASSERT_TRUE(drv_.ChooseMenu(frame, "?CWIZ"));
    const rt::WindowId w = Wait("P48$WINDOW");
    ASSERT_NE(w, 0u);
    // the names of the last import are offered again
    EXPECT_EQ(drv_.Read(w, "?W:FILE"), handover + "w.tps");
    ASSERT_TRUE(drv_.Press(w, "?NEXT1"));
    const long row = RowWith(w, "?LIST1", live.substr(0, 30));
    ASSERT_NE(row, 0) << live;
    ASSERT_TRUE(drv_.ChooseRow(w, "?LIST1", row));
    ASSERT_TRUE(drv_.Press(w, "?NEXT2"));
    ASSERT_TRUE(drv_.ChooseRow(w, "?TEMPCOMP", RowWith(w, "?TEMPCOMP", "Компьютер"), rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv_.ChooseRow(w, "?TEMP:TR", accounting, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv_.Press(w, "?NEXT3"));
    Show();
    ASSERT_EQ(Tab(w), 5) << LastText();
    ASSERT_TRUE(drv_.Press(w, "?FINISH"));
    Show();
    ASSERT_FALSE(drv_.IsOpen(w));
  }
  // the structure window lists both with their devices and software
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 1));
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", store));
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", accounting));
  const auto items = RowTexts(drv_.Rows(tree, "?LIST2"));
  EXPECT_TRUE(AnyHolds(items, "ALPHA-PC")) << ::testing::PrintToString(items);
  EXPECT_TRUE(AnyHolds(items, live.substr(0, 30))) << ::testing::PrintToString(items);
  EXPECT_GT(items.size(), 4u) << "the computers with their devices";
  Note("items in Бухгалтерия: " + std::to_string(items.size()));
  Shot(tree, "tree_imported");
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 2));
  const auto programs = RowTexts(drv_.Rows(tree, "?LIST3"));
  EXPECT_TRUE(AnyHolds(programs, "WinZip 8.0")) << ::testing::PrintToString(programs);
  Shot(tree, "tree_software");
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 1));
  // An imported computer comes with its network name only: each is named
  // in its item form, as it will be known in the clipboard and the reports.
  for (const auto& [network, name] : std::vector<std::pair<std::string, std::string>>{
           {"ALPHA-PC", kAlphaName}, {live.substr(0, 30), kLiveName}}) {
    const long row = RowWith(tree, "?LIST2", network);
    ASSERT_NE(row, 0) << network;
    ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST2", row));
    ASSERT_TRUE(drv_.Press(tree, "?BUTTON6"));  // change
    const rt::WindowId form = Wait("HRD$FORM");
    ASSERT_NE(form, 0u) << network;
    EXPECT_EQ(text::TrimRight(drv_.Read(form, "?HRD:NAME")), "") << network << ": imported without a name";
    ASSERT_TRUE(drv_.Type(form, "?HRD:NAME", name));
    if (name == kAlphaName) {
      Shot(form, "item_named");
      // its asset record on the tab "Учёт": the label's number, the
      // purchase, a warranty that ends in ten days, the person responsible
      ASSERT_TRUE(drv_.ChooseTab(form, "?CURRENTTAB", 3));
      ASSERT_TRUE(drv_.Type(form, "?AST:INVNO", kAlphaNumber));
      ASSERT_TRUE(drv_.Type(form, "?AST:PURCHASED", Day(-355)));
      ASSERT_TRUE(drv_.Type(form, "?AST:PRICE", "45990.50"));
      ASSERT_TRUE(drv_.Type(form, "?AST:DOCUMENT", "СФ-118"));
      ASSERT_TRUE(drv_.Type(form, "?AST:WARRANTY", Day(10)));
      ASSERT_TRUE(drv_.Press(form, "?AST:USR:PICK"));
      const rt::WindowId persons = Wait("P1$QUICKWINDOW");
      ASSERT_NE(persons, 0u);
      ASSERT_TRUE(drv_.ChooseRow(persons, "?BROWSE:1", 1));
      ASSERT_TRUE(drv_.Press(persons, "?SELECT:2"));
      Show();
      EXPECT_EQ(text::TrimRight(drv_.Read(form, "?USR_:FAMILY")), "Администратор");
      Shot(form, "item_accounting");
    }
    ASSERT_TRUE(drv_.Press(form, "?OK"));
    Show();
    ASSERT_FALSE(drv_.IsOpen(form)) << LastText();
    const long named = RowWith(tree, "?LIST2", name);
    ASSERT_NE(named, 0) << name << ": " << ::testing::PrintToString(RowTexts(drv_.Rows(tree, "?LIST2")));
    EXPECT_EQ(named, RowWith(tree, "?LIST2", network)) << "the name and the network name on one line";
  }
  Shot(tree, "tree_named");

  // ---- 3: the described workstation moves to "Склад" through the clipboard
  const long alphaRow = RowWith(tree, "?LIST2", "ALPHA-PC");
  ASSERT_NE(alphaRow, 0);
  drv_.QueuePopupChoice(4);  // cut
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST2", alphaRow, rt::key::MouseRight));
  // the computer and its parts
  const std::size_t cut = core::ClipboardQueue.size();
  ASSERT_GE(cut, 2u);
  ASSERT_TRUE(drv_.ChooseMenu(frame, "?CLIPBOARD"));
  const rt::WindowId clip = Wait("CLIP$WINDOW");
  ASSERT_TRUE(drv_.Advance(1000));  // the viewer looks at the clipboard once a second
  EXPECT_EQ(drv_.Rows(clip, "?LIST1").size(), cut);
  EXPECT_TRUE(AnyHolds(RowTexts(drv_.Rows(clip, "?LIST1")), std::string("Компьютер ") + kAlphaName))
      << "the computer by its type and name: " << ::testing::PrintToString(RowTexts(drv_.Rows(clip, "?LIST1")));
  Shot(clip, "clipboard");
  ASSERT_TRUE(drv_.Close(clip));
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", store));
  drv_.QueuePopupChoice(5);  // paste
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST2", 1, rt::key::MouseRight));
  Show();
  EXPECT_TRUE(core::ClipboardQueue.empty());
  const auto stored = RowTexts(drv_.Rows(tree, "?LIST2"));
  EXPECT_TRUE(AnyHolds(stored, "ALPHA-PC")) << ::testing::PrintToString(stored);
  EXPECT_TRUE(AnyHolds(stored, kAlphaName)) << ::testing::PrintToString(stored);
  Shot(tree, "tree_moved");
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", accounting));
  EXPECT_FALSE(AnyHolds(RowTexts(drv_.Rows(tree, "?LIST2")), "ALPHA-PC"));

  // ---- 3b: the described workstation's later run, without the PDF reader,
  // imported again: the computer on record is brought up to date where it is
  {
    ASSERT_TRUE(drv_.ChooseMenu(frame, "?CWIZ"));
    const rt::WindowId w = Wait("P48$WINDOW");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(drv_.Press(w, "?NEXT1"));
    const auto runs = RowTexts(drv_.Rows(w, "?LIST1"));
    long later = 0;
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (runs[i].find("ALPHA-PC") != std::string::npos) later = static_cast<long>(i + 1);
    ASSERT_GT(later, RowWith(w, "?LIST1", "ALPHA-PC")) << ::testing::PrintToString(runs);
    ASSERT_TRUE(drv_.ChooseRow(w, "?LIST1", later));
    ASSERT_TRUE(drv_.Press(w, "?NEXT2"));
    ASSERT_TRUE(drv_.ChooseRow(w, "?TEMPCOMP", RowWith(w, "?TEMPCOMP", "Компьютер"), rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv_.ChooseRow(w, "?TEMP:TR", store, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv_.Press(w, "?NEXT3"));
    AnswerBox("reimport_question", rt::button::Yes);  // the computer on record brought up to date
    Show();
    ASSERT_EQ(Tab(w), 5) << LastText();
    ASSERT_TRUE(drv_.Press(w, "?FINISH"));
    Show();
    ASSERT_FALSE(drv_.IsOpen(w));
    ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", store));
    EXPECT_EQ(RowTexts(drv_.Rows(tree, "?LIST2")), stored) << "updated where it stands, nothing added";
    ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", accounting));
  }

  // one vendor merged into another: the first of the list into the second
  ASSERT_TRUE(drv_.ChooseMenu(frame, "?BROWSE:VEND"));
  const rt::WindowId vendors = Wait("P8$QUICKWINDOW");
  ASSERT_NE(vendors, 0u);
  const auto vendorRows = RowTexts(drv_.Rows(vendors, "?BROWSE:1"));
  ASSERT_GE(vendorRows.size(), 2u) << ::testing::PrintToString(vendorRows);
  Shot(vendors, "vendors");
  ASSERT_TRUE(drv_.ChooseRow(vendors, "?BROWSE:1", 1));
  ASSERT_TRUE(drv_.Press(vendors, "?SELECT:3"));
  const rt::WindowId merge = Wait("P1$WINDOW");
  ASSERT_NE(merge, 0u);
  const std::string source = drv_.Read(merge, "?VND:NAME");
  const std::string target = std::string(text::TrimRight(vendorRows[1].substr(0, vendorRows[1].find('|'))));
  ASSERT_TRUE(drv_.Type(merge, "?TEMP", target));
  Shot(merge, "vendor_merge");
  ASSERT_TRUE(drv_.Press(merge, "?BUTTON1"));
  AnswerBox("vendor_merge_question", rt::button::Yes);
  AnswerBox("vendor_merge_done", rt::button::Ok);
  Show();
  EXPECT_FALSE(drv_.IsOpen(merge));
  EXPECT_EQ(RowTexts(drv_.Rows(vendors, "?BROWSE:1")).size(), vendorRows.size() - 1);
  Note("vendor merged: " + source + " into " + target);
  ASSERT_TRUE(drv_.Press(vendors, "?CLOSE"));

  // the computer type's icon changed: its items follow
  ASSERT_TRUE(drv_.ChooseMenu(frame, "?BROWSE:TYPE:2"));
  const rt::WindowId types = Wait("P47$QUICKWINDOW");
  ASSERT_NE(types, 0u);
  const long computerType = RowWith(types, "?BROWSE:1", "Компьютер");
  ASSERT_NE(computerType, 0);
  ASSERT_TRUE(drv_.ChooseRow(types, "?BROWSE:1", computerType));
  Shot(types, "types");
  ASSERT_TRUE(drv_.Press(types, "?CHANGE:3"));
  const rt::WindowId typeForm = Wait("P35$QUICKWINDOW");
  ASSERT_NE(typeForm, 0u);
  ASSERT_TRUE(drv_.Press(typeForm, "?BUTTON4"));
  const rt::WindowId icons = Wait("ICON$WINDOW");
  ASSERT_TRUE(drv_.ChooseRow(icons, "?LIST1", 7));
  ASSERT_TRUE(drv_.Press(icons, "?BUTTON1"));
  Show();
  ASSERT_TRUE(drv_.Press(typeForm, "?OK"));
  Show();
  EXPECT_FALSE(drv_.IsOpen(typeForm)) << LastText();
  ASSERT_TRUE(drv_.Press(types, "?CLOSE"));
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", store));
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", accounting));
  {
    const auto rows = drv_.Rows(tree, "?LIST2");
    const long row = RowWith(tree, "?LIST2", live.substr(0, 30));
    ASSERT_NE(row, 0);
    // the icon number follows the name's level, the level and the fields the row carries
    bool seven = false;
    for (const std::string& f : rows.at(static_cast<std::size_t>(row - 1)).fields) seven = seven || f == "7";
    EXPECT_TRUE(seven) << ::testing::PrintToString(rows.at(static_cast<std::size_t>(row - 1)).fields);
  }

  // ---- 4: the searches find the imported rows
  ASSERT_TRUE(drv_.Type(tree, "?FINDHARD", "ALPHA"));
  ASSERT_TRUE(drv_.Press(tree, "?BUTTON11"));
  const rt::WindowId findHard = Wait("P21$WINDOW");
  ASSERT_NE(findHard, 0u);
  for (int tick = 0; tick < 1000 && drv_.ReadLong(findHard, "?STOP", Prop::Hide) == 0; ++tick)
    ASSERT_TRUE(drv_.Advance(10));
  // nothing has that name: the computer's network name is the criterion
  EXPECT_TRUE(drv_.Rows(findHard, "?LIST1").empty());
  ASSERT_TRUE(drv_.ChooseTab(findHard, "?SHEET1", 2));
  ASSERT_TRUE(drv_.Type(findHard, "?D:NAME", ""));
  ASSERT_TRUE(drv_.Type(findHard, "?D:COMPUTERNAME", "ALPHA"));
  Shot(findHard, "find_hard_criteria");
  ASSERT_TRUE(drv_.Press(findHard, "?GO"));
  for (int tick = 0; tick < 1000 && drv_.ReadLong(findHard, "?STOP", Prop::Hide) == 0; ++tick)
    ASSERT_TRUE(drv_.Advance(10));
  const auto foundHard = RowTexts(drv_.Rows(findHard, "?LIST1"));
  EXPECT_TRUE(AnyHolds(foundHard, "ALPHA-PC")) << ::testing::PrintToString(foundHard);
  EXPECT_TRUE(AnyHolds(foundHard, "Склад")) << ::testing::PrintToString(foundHard);
  Shot(findHard, "find_hard");
  ASSERT_TRUE(drv_.ChooseRow(findHard, "?LIST1", 1));
  ASSERT_TRUE(drv_.Press(findHard, "?BUTTON1"));
  Show();
  EXPECT_EQ(drv_.ReadLong(tree, "?LIST1", Prop::Selected), store);
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 2));
  ASSERT_TRUE(drv_.Type(tree, "?FINDSOFT", "WinZip"));
  ASSERT_TRUE(drv_.Press(tree, "?BUTTON15"));
  const rt::WindowId findSoft = Wait("P42$WINDOW");
  ASSERT_NE(findSoft, 0u);
  for (int tick = 0; tick < 1000 && drv_.ReadLong(findSoft, "?STOP", Prop::Hide) == 0; ++tick)
    ASSERT_TRUE(drv_.Advance(10));
  const auto foundSoft = RowTexts(drv_.Rows(findSoft, "?LIST1"));
  EXPECT_TRUE(AnyHolds(foundSoft, "WinZip 8.0")) << ::testing::PrintToString(foundSoft);
  Shot(findSoft, "find_soft");
  ASSERT_TRUE(drv_.Close(findSoft));
  // the computer by its inventory number, on the search's tab "Учёт"
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 1));
  ASSERT_TRUE(drv_.Type(tree, "?FINDHARD", ""));
  ASSERT_TRUE(drv_.Press(tree, "?BUTTON11"));
  const rt::WindowId findNumber = Wait("P21$WINDOW");
  ASSERT_NE(findNumber, 0u);
  ASSERT_TRUE(drv_.ChooseTab(findNumber, "?SHEET1", 3));
  ASSERT_TRUE(drv_.Type(findNumber, "?D:INVNO", kAlphaNumber));
  ASSERT_TRUE(drv_.Press(findNumber, "?GO"));
  for (int tick = 0; tick < 1000 && drv_.ReadLong(findNumber, "?STOP", Prop::Hide) == 0; ++tick)
    ASSERT_TRUE(drv_.Advance(10));
  const auto foundByNumber = RowTexts(drv_.Rows(findNumber, "?LIST1"));
  ASSERT_EQ(foundByNumber.size(), 1u) << ::testing::PrintToString(foundByNumber);
  EXPECT_TRUE(AnyHolds(foundByNumber, kAlphaName)) << ::testing::PrintToString(foundByNumber);
  Shot(findNumber, "find_hard_number");
  ASSERT_TRUE(drv_.Close(findNumber));
  // the next day's login tells of the warranty ending within 30 days, and
  // its list names the computer
  ASSERT_TRUE(core::WriteIni(inventory::kAssetSection, inventory::kWarrantyCheckedKey, datetime::Today() - 1,
                             core::SettingsFile));
  drv_.Start("Check:Warranty");
  {
    const rt::WindowId box = Box();
    ASSERT_NE(box, 0u) << "no warranty warning";
    const std::string told = drv_.Read(box, "?TARGETTEXT", Prop::Text);
    EXPECT_NE(told.find("30"), std::string::npos) << told;
    EXPECT_NE(told.find(": 1."), std::string::npos) << told;
  }
  AnswerBox("warranty_warning", rt::button::Yes);
  const rt::WindowId warranties = Wait("WARRANTY$WINDOW");
  ASSERT_NE(warranties, 0u);
  const auto ending = RowTexts(drv_.Rows(warranties, "?LIST1"));
  ASSERT_EQ(ending.size(), 1u) << ::testing::PrintToString(ending);
  EXPECT_TRUE(AnyHolds(ending, kAlphaNumber)) << ending.front();
  EXPECT_TRUE(AnyHolds(ending, kAlphaName)) << ending.front();
  Shot(warranties, "warranty_list");
  ASSERT_TRUE(drv_.Close(warranties));
  // a program removed from this machine: its removal date given in its form
  std::string removedProgram;
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", accounting));
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 2));
  {
    const auto softwareRows = drv_.Rows(tree, "?LIST3");
    for (long row = 1; row <= static_cast<long>(softwareRows.size()) && removedProgram.empty(); ++row) {
      ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST3", row));
      ASSERT_TRUE(drv_.Press(tree, "?BUTTON9"));
      Show();
      const rt::WindowId form = drv_.Find("SFT$FORM");
      if (form == 0 || !drv_.IsOpen(form)) continue;  // an item's row
      removedProgram = std::string(text::TrimRight(drv_.Read(form, "?SSFT:NAME")));
      ASSERT_TRUE(drv_.Edit(form, "?SFT:DATE_OUT",
                            datetime::Format(datetime::Value(std::int64_t{datetime::Today()}), "@d6.").value_or("")));
      Shot(form, "program_removed");
      ASSERT_TRUE(drv_.Press(form, "?OK"));
      Show();
    }
  }
  ASSERT_FALSE(removedProgram.empty());
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 1));
  // what the reports must total
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", accounting));
  Expect("items:Бухгалтерия", std::to_string(drv_.Rows(tree, "?LIST2").size() - 1));
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", store));
  Expect("items:Склад", std::to_string(drv_.Rows(tree, "?LIST2").size() - 1));
  long installed = 0;
  {
    rt::BatonLock lock;
    files::Open(core::SFT, files::kShared);
    installed = static_cast<long>(files::Records(core::SFT));
    files::Close(core::SFT);
  }
  Expect("programs", std::to_string(installed));
  Expect("computer", kAlphaName);
  Expect("computer", kLiveName);
  Expect("std:asset", kAlphaNumber);
  // (the price as each language writes it)
  Expect("std:asset:price:1", "45 990,50");
  Expect("std:asset:price:2", "45,990.50");
  Expect("std:moved", kAlphaName);
  Expect("std:removed", removedProgram);
  ASSERT_TRUE(drv_.Close(tree));
  Show();

  // ---- 5: a report of each kind, saved into the report folder
  const std::string folder = dir_ + "REPORTS/";
  fs::create_directories(folder);
  ASSERT_TRUE(testing::MakeJourneyReports(folder, /*tree=*/false));

  // listed by the report manager, run, previewed and printed to PDF
  ASSERT_TRUE(drv_.ChooseMenu(frame, "?ZRM:MAN"));
  manager_ = Wait("P1$WINDOW");
  ASSERT_NE(manager_, 0u);

  // the departments' report laid out in the designer: a new report of the
  // structure folder
  {
    long treeFolder = 0;
    const auto lines = drv_.Rows(manager_, "?TREECONTROL");
    for (std::size_t i = 0; i < lines.size() && treeFolder == 0; ++i)
      if (lines[i].fields.size() > 6 && lines[i].fields[0].empty() && lines[i].fields[6] == "Структура предприятия")
        treeFolder = static_cast<long>(i) + 1;
    ASSERT_NE(treeFolder, 0);
    ASSERT_TRUE(drv_.ChooseRow(manager_, "?TREECONTROL", treeFolder));
    ASSERT_TRUE(drv_.Press(manager_, "?RTREPORTINSERTBUTTON"));
    const rt::WindowId designer = Wait("$RFORMATTER");
    ASSERT_NE(designer, 0u) << "the designer";
    auto choose = [&](std::string_view use) { return drv_.ChooseMenu(designer, use) || drv_.Press(designer, use); };
    // each band with its frame: the frame properties of the next new frame, then the frame
    auto bandWithFrame = [&](long type, const std::string& contents) {
      ASSERT_TRUE(choose(designer::InsertBandItem(type))) << type;
      ASSERT_TRUE(choose("?DEFAULTOBJECT"));
      const rt::WindowId props = Wait("P42$OBJECTPROPERTIESWINDOW");
      ASSERT_NE(props, 0u);
      ASSERT_TRUE(drv_.Type(props, "?CONTENTS", contents));
      if (type == designer::kDetail) Shot(props, "designer_frame_properties");
      ASSERT_TRUE(drv_.Press(props, "?SAVE"));
      ASSERT_TRUE(choose("?MENUOBJECTCREATE"));
      // the new frame is selected: its bottom right handle dragged to the right
      long hx = 0, hy = 0, before = 0;
      {
        rt::BatonLock lock;
        designer::ReportJob* job = designer::CurrentReport;
        ASSERT_NE(job, nullptr);
        ASSERT_FALSE(job->OBJECTS.empty());
        before = job->OBJECTS.back()->WIDTH;
        const rt::Rect handle = rt::FindWindow(designer)->GetPosition(static_cast<int>(job->SIZERCONTROL[4]));
        hx = handle.x + 1;
        hy = handle.y + 1;
      }
      ASSERT_TRUE(drv_.Drag(designer, hx, hy, hx + 160, hy));
      rt::BatonLock lock;
      EXPECT_GT(designer::CurrentReport->OBJECTS.back()->WIDTH, before + 100) << contents << ": widened";
    };
    bandWithFrame(designer::kPageHeader, "Подразделения предприятия");
    bandWithFrame(designer::kDetail, "=TR:Name");
    bandWithFrame(designer::kPageFooter, "='Страница ' & Page_Counter & ' из ' & Total_Of_Pages");
    // the sorting band, pointed at the detail band
    ASSERT_TRUE(choose(designer::InsertBandItem(designer::kGroupBreak)));
    long x = 0, y = 0;
    {
      rt::BatonLock lock;
      designer::ReportJob* job = designer::CurrentReport;
      ASSERT_NE(job, nullptr);
      rt::Window* w = rt::FindWindow(designer);
      for (const auto& band : job->BANDS) {
        if (band->BANDTYPE != designer::kDetail) continue;
        const rt::Rect bar = w->GetPosition(static_cast<int>(band->SEPARATORCONTROL));
        const rt::Rect desk = w->GetPosition(static_cast<int>(job->DESKTOPCONTROL));
        x = desk.x + 20;
        y = bar.y + 4;
      }
    }
    ASSERT_TRUE(drv_.MoveMouse(designer, x, y));
    ASSERT_TRUE(drv_.Advance(20));
    ASSERT_TRUE(drv_.Click(designer, x, y));
    const rt::WindowId sorting = Wait("P32$BREAKPROPERTIESWINDOW");
    ASSERT_NE(sorting, 0u);
    ASSERT_TRUE(drv_.Type(sorting, "?EXPRESSION", "TR:Name"));
    Shot(sorting, "designer_sorting_band");
    ASSERT_TRUE(drv_.Press(sorting, "?SAVE"));
    Show();
    Shot(designer, "designer");
    drv_.QueueFileChoice(folder + "tree.rpt");
    ASSERT_TRUE(choose("?MENUFILESAVE"));
    Show();
    ASSERT_TRUE(fs::exists(folder + "tree.rpt")) << "saved from the designer";
    ASSERT_TRUE(choose("?MENUFILEEXIT"));
    for (int i = 0; i < 100 && drv_.IsOpen(designer); ++i) Show();
    ASSERT_FALSE(drv_.IsOpen(designer));
    ASSERT_TRUE(drv_.Post(manager_, rt::EventCode::GainFocus));
  }
  // open the three folders
  for (long row = 1; row <= static_cast<long>(drv_.Rows(manager_, "?TREECONTROL").size()); ++row) {
    const auto rows = drv_.Rows(manager_, "?TREECONTROL");
    if (rows[static_cast<std::size_t>(row - 1)].fields.at(0).empty() && row > 1 &&
        std::atol(rows[static_cast<std::size_t>(row - 1)].fields.at(8).c_str()) < 0) {
      ASSERT_TRUE(drv_.ChooseRow(manager_, "?TREECONTROL", row));
      ASSERT_TRUE(drv_.Key(manager_, "?TREECONTROL", rt::key::Enter));
    }
  }
  Shot(manager_, "manager");
  EXPECT_GE(RunFromManager(frame, "tree.rpt", "tree"), 1);
  EXPECT_GE(RunFromManager(frame, "hard.rpt", "hard"), 2);
  archiveOnPrint_ = true;  // the software report archived as it is printed
  EXPECT_GE(RunFromManager(frame, "soft.rpt", "soft"), 2);
  archiveOnPrint_ = false;
  ASSERT_TRUE(drv_.Press(manager_, "?CLOSE"));
  Show();

  // ---- 5b: the standard reports, an item written off at the stock-taking
  testing::WriteOffOneItem();
  RunStandardReports(frame);

  // archived from a preview whose caller allows it: the pages printed last
  {
    const std::string pages = dir_ + "pages/";
    fs::create_directories(pages);
    std::vector<std::string> names;
    const print::PageList printed = sink_->jobs.back().pages;
    for (std::size_t i = 0; i < printed.size(); ++i) {
      names.push_back(pages + std::to_string(i + 1) + ".page");
      ASSERT_TRUE(print::WritePageFile(*printed[i], names.back()));
    }
    drv_.Start([names]() mutable {
      reports::PreviewReport(names, {.startOverview = 1, .archiveMode = 2, .reportName = "Программы"});
    });
    const rt::WindowId preview = Wait("P1$PREVIEW:WINDOW");
    ASSERT_NE(preview, 0u);
    ASSERT_EQ(drv_.ReadLong(preview, "?ARCHIVREPORTT", Prop::Disable), 0);
    Shot(preview, "preview_archiving");
    ASSERT_TRUE(drv_.Press(preview, "?ARCHIVREPORTT"));
    const rt::WindowId archive = Wait("P26$ARCHIVWINDOW");
    ASSERT_NE(archive, 0u);
    ASSERT_TRUE(drv_.Type(archive, "?INFO", "Журнал"));
    Shot(archive, "archive");
    ASSERT_TRUE(drv_.Press(archive, "?OKBUTTON"));
    if (const rt::WindowId progress = drv_.Find("P26$PROGRESSWINDOW"); progress != 0 && drv_.IsOpen(progress))
      Shot(progress, "archive_progress");
    for (int i = 0; i < 200 && drv_.ReadLong(preview, "?ARCHIVREPORTT", Prop::Disable) == 0; ++i)
      ASSERT_TRUE(drv_.Advance(100));
    EXPECT_EQ(drv_.ReadLong(preview, "?ARCHIVREPORTT", Prop::Disable), 1) << "a preview archives once";
    ASSERT_TRUE(drv_.Close(preview));
    Show();
    EXPECT_TRUE(fs::exists(dir_ + "ArchRptM.ARF"));
    EXPECT_TRUE(fs::exists(dir_ + "ArchRptS.ARF"));
    EXPECT_TRUE(fs::exists(dir_ + "00000001/00000001.ARF"));
  }

  // ---- 6: each change found again in its journal, each archive in the archive's list
  // a list window opened from the frame's menu, and the texts of its rows
  auto openList = [&](const char* menu, const char* label, rt::WindowId& w) {
    EXPECT_TRUE(drv_.ChooseMenu(frame, menu)) << menu;
    w = Wait(label);
    EXPECT_NE(w, 0u) << label;
    return w == 0 ? std::vector<std::string>{} : RowTexts(drv_.Rows(w, "?LIST"));
  };
  rt::WindowId moves = 0;
  {
    const auto rows = openList("?BROWSE:BHARD", "BHARD$BROWSE", moves);
    ASSERT_NE(moves, 0u);
    EXPECT_TRUE(AnyHolds(rows, core::WindowText(8712) + "|" + kAlphaName)) << ::testing::PrintToString(rows);
    EXPECT_TRUE(AnyHolds(rows, "Склад")) << ::testing::PrintToString(rows);
    EXPECT_TRUE(AnyHolds(rows, core::WindowText(8714) + "|ALPHA-PC")) << ::testing::PrintToString(rows);
  }
  Shot(moves, "journal_moves");
  ASSERT_TRUE(drv_.Close(moves));
  rt::WindowId operations = 0;
  {
    const auto rows = openList("?BROWSE:BSOFT", "BSOFT$BROWSE", operations);
    ASSERT_NE(operations, 0u);
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front().find(core::WindowText(8717) + "|" + removedProgram) != std::string::npos)
        << "the newest row is the removal: " << rows.front();
    // the removal the re-import found, on the moved workstation
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& r) {
      return r.find(core::WindowText(8717) + "|Adobe Acrobat Reader 5.0|" + kAlphaName) != std::string::npos &&
             r.find("|" + core::WindowText(8714) + "|") != std::string::npos;
    })) << ::testing::PrintToString(rows);
  }
  Shot(operations, "journal_software");
  ASSERT_TRUE(drv_.Close(operations));
  rt::WindowId archives = 0;
  {
    const auto rows = openList("?ZRM:ARCHIVE", "ARCHIVE$BROWSE", archives);
    ASSERT_NE(archives, 0u);
    EXPECT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
    EXPECT_TRUE(AnyHolds(rows, "Программы")) << ::testing::PrintToString(rows);
  }
  Shot(archives, "archive_list");
  ASSERT_TRUE(drv_.ChooseRow(archives, "?LIST", 1));
  const rt::WindowId archived = PressFor(archives, "?VIEW", "P1$PREVIEW:WINDOW");
  ASSERT_NE(archived, 0u);
  Shot(archived, "archive_preview");
  ASSERT_TRUE(drv_.Close(archived));
  Show();
  ASSERT_TRUE(drv_.Close(archives));
  Show();
  EXPECT_TRUE(drv_.halts().empty());
  CheckNoSecretInTheProgramFolder();
}

// The station's program folder: the report archive, the reports, the
// settings. No password, no hash, no record text in any of its files: the
// archive's list, index and page files, which hold the reports as printed
// and who printed them where, are enciphered under the owner password as
// the data files are. Passed over: the pages this test wrote for the
// preview itself and the data folder (checked on its own).
void JourneyKest::CheckNoSecretInTheProgramFolder() {
  std::vector<std::string> secrets = {"тайна1", std::string(text::TrimRight(core::DataOwner))};
  AddAccountHashes(secrets);
  ASSERT_GE(secrets.size(), 3u) << "the administrator's hash";
  const std::vector<std::string> records = {"Бухгалтерия", "Склад", kAlphaName, kLiveName, "ALPHA-PC", "WinZip"};
  // Who archived where, as the archive's list keeps it: the account, looked
  // for in every file but the language table (the program's own texts name
  // the first account so), and the station's name, looked for in the
  // archive's files (a short host name may occur anywhere else by chance).
  const std::string account = "Администратор";
  const std::string host = ReadAll(journey_ + "live-name.txt");
  int archive_files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    if (!e.is_regular_file()) continue;
    const std::string relative = e.path().string().substr(dir_.size());
    if (relative.starts_with("pages/") || relative.starts_with("data/")) continue;  // the test's own; the data folder's
    const std::string bytes = ReadAll(e.path().string());
    const bool archive = relative.ends_with(".ARF");
    if (archive && !bytes.empty()) {
      ++archive_files;
      EXPECT_NE(bytes.substr(0, 16), std::string("SQLite format 3\0", 16)) << relative << " is not enciphered";
    }
    for (const std::string& secret : secrets)
      EXPECT_EQ(bytes.find(secret), std::string::npos) << "a secret in " << relative;
    for (const std::string& record : records)
      EXPECT_EQ(bytes.find(record), std::string::npos) << record << " in " << relative;
    if (relative != "resource.dat") {
      EXPECT_EQ(bytes.find(account), std::string::npos) << account << " in " << relative;
    }
    if (archive && host.size() >= 4) {
      EXPECT_EQ(bytes.find(host), std::string::npos) << host << " in " << relative;
    }
  }
  EXPECT_GE(archive_files, 5) << "the archive's list, index, accounts and page files";
}


// ---- the journey: the collectors, then kest, then the PDFs read back ----------------------------------------

// On the shared folder, and with the data set and the hand-over files on a
// server schema of the journey's own.
class Journey : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "kest-journey-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl + "/";
    for (const char* sub : {"bin", "handover", "data", "out"}) fs::create_directories(dir_ + sub);
    // kest's station keeps the owner password beside, never in, the data
    // folder
    ::setenv("KEST_OWNER_KEYS", (dir_ + "station/owner.keys").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KEST_OWNER_KEYS");
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Runs the collector as a workstation would; the store file describes
  // the workstation, none: this machine.
  int Collect(const std::string& store) {
    std::vector<std::string> env = collector::testing::CollectorEnvironment(
        {settings::kMachineStoreVariable, collector::kHandOverKeyVariable, "DISPLAY=", "WAYLAND_DISPLAY="});
    if (!store.empty()) env.push_back(std::string(settings::kMachineStoreVariable) + "=" + store);
    env.push_back(std::string(collector::kHandOverKeyVariable) + "=" + WorkstationKey());
    return collector::testing::RunCollectorProgram(dir_ + "bin/dranvel", std::move(env));
  }
  // The workstation's own key of the hand-over password (outside the
  // shared folder, as the station's owner key is).
  std::string WorkstationKey() const { return dir_ + "workstation/handover.key"; }

  // args run with input as standard input; the exit status, and what it
  // wrote in *output.
  int Run(std::vector<std::string> args, const std::string& input, std::string* output) {
    std::ofstream(dir_ + "stdin.txt") << input;
    std::string command;
    // Each argument quoted for the shell, quotes inside it too (a server's
    // settings carry them).
    for (const std::string& a : args) {
      command += "'";
      for (char ch : a) command += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      command += "' ";
    }
    command += "< '" + dir_ + "stdin.txt' > '" + dir_ + "run.log' 2>&1";
    const int status = std::system(command.c_str());
    *output = ReadAll(dir_ + "run.log");
    fs::remove(dir_ + "stdin.txt");
    fs::remove(dir_ + "run.log");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The pages of a PDF as pdftotext reads them.
  static std::vector<std::string> PdfPages(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::vector<std::string> pages;
    std::string all = ReadAll(txt);
    fs::remove(txt);
    std::size_t start = 0;
    for (std::size_t ff = all.find('\f'); ff != std::string::npos; ff = all.find('\f', start)) {
      pages.push_back(all.substr(start, ff - start));
      start = ff + 1;
    }
    if (start < all.size() && !std::string(text::Trim(all.substr(start))).empty()) pages.push_back(all.substr(start));
    return pages;
  }

  // A copy of the data folder, taken alone, gives nothing away.
  void CheckNoSecretInTheFolder(int seen);

  std::string dir_;
  files::testing::ServerSchema schema_;
};

TEST_P(Journey, FromACollectedWorkstationToAnArchivedReport) {
  std::string handover = dir_ + "handover/";
  std::vector<std::string> environment = {std::string(kJourneyDirVariable) + "=" + dir_};
  if (GetParam()) {
    const std::string server = schema_.Make();
    if (server.empty()) {
      files::testing::SkipWithoutServer();
      GTEST_SKIP();
    }
    handover = server + "/";
    environment.push_back(std::string(kJourneyDataVariable) + "=" + server);
  }
  // dranvel reads its settings beside the program
  fs::copy_file(DRANVEL_EXE, dir_ + "bin/dranvel");
  fs::permissions(dir_ + "bin/dranvel", fs::perms::owner_all);
  std::ofstream(dir_ + "bin/dranvel.ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << handover << "w.tps\nWSoft=" << handover
                                          << "ws.tps\nWHard=" << handover << "wh.tps\n";
  {
    settings::MemoryStoreSource memory;
    collector::testing::BuildAlpha(memory);
    std::ofstream(dir_ + "alpha.store") << memory.ToText();
    // the same workstation later, the reader of PDF files uninstalled
    const std::string acrobat = collector::testing::StoreBuilder::Path(
        collector::Hive::kLocalMachine, std::string(collector::kUninstallKey) + "\\acrobat");
    ASSERT_EQ(memory.DeleteValue(acrobat, "DisplayName"), 0);
    ASSERT_EQ(memory.DeleteKey(acrobat), 0);
    std::ofstream(dir_ + "alpha-later.store") << memory.ToText();
  }
  ASSERT_EQ(Collect(dir_ + "alpha.store"), 0);
  ASSERT_EQ(Collect(""), 0);
  ASSERT_EQ(Collect(dir_ + "alpha-later.store"), 0);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::ofstream(dir_ + "live-name.txt") << collector::ShortComputerName(host);

  core::testing::ChildProcess kest("JourneyKest.Station", environment);
  ASSERT_TRUE(kest.started());
  ASSERT_EQ(kest.Wait(), 0) << "the kest process";
  std::printf("%s", ReadAll(dir_ + "out/notes.txt").c_str());

  // ---- 5b: on the folder, the administrator sets the hand-over password
  // at the importing station (the plain files enciphered in place), types
  // it once at the workstation, which collects again, and kest-import
  // imports that run
  if (!GetParam()) {
    std::string out;
    const std::vector<std::string> where = {"--data", dir_ + "data/", "--collector-ini", dir_ + "bin/dranvel.ini"};
    std::vector<std::string> set = {KEST_IMPORT_EXE, "--set-handover-password"};
    set.insert(set.end(), where.begin(), where.end());
    ASSERT_EQ(Run(set, std::string(kHandOverPassword) + "\n", &out), 0) << out;
    ASSERT_EQ(Run({"env", std::string(collector::kHandOverKeyVariable) + "=" + WorkstationKey(), dir_ + "bin/dranvel",
                   "--set-handover-password"},
                  std::string(kHandOverPassword) + "\n", &out),
              0)
        << out;
    ASSERT_EQ(Collect(dir_ + "alpha-later.store"), 0);
    std::vector<std::string> import = {KEST_IMPORT_EXE, "--add-new", "--department", "Склад", "--type", "Компьютер"};
    import.insert(import.end(), where.begin(), where.end());
    ASSERT_EQ(Run(import, "", &out), 0) << out;
    EXPECT_NE(out.find(" updated"), std::string::npos) << out;
  }

  // ---- 6: the PDFs read back
  ASSERT_EQ(std::system("pdftotext -v > /dev/null 2>&1"), 0) << "pdftotext is missing: scripts/setup installs poppler-utils";
  std::multimap<std::string, std::string> expect;
  {
    std::istringstream in(ReadAll(dir_ + "out/expect.txt"));
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t tab = line.find('\t');
      if (tab != std::string::npos) expect.emplace(line.substr(0, tab), line.substr(tab + 1));
    }
  }
  auto one = [&](const std::string& key) { return expect.count(key) ? expect.find(key)->second : std::string("?"); };
  auto pagesOf = [&](const char* kind) {
    const std::vector<std::string> pages = PdfPages(dir_ + "out/" + kind + ".pdf");
    EXPECT_EQ(std::to_string(pages.size()), one(std::string("pages:") + kind)) << kind << ": the preview's page count";
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const std::string number = "Страница " + std::to_string(i + 1) + " из " + std::to_string(pages.size());
      EXPECT_NE(pages[i].find(number), std::string::npos) << kind << " page " << i + 1 << ":\n" << pages[i];
    }
    return pages;
  };
  const auto tree = pagesOf("tree");
  ASSERT_FALSE(tree.empty());
  const std::size_t a = tree[0].find("Бухгалтерия"), e = tree[0].find("Предприятие"), s = tree[0].find("Склад");
  ASSERT_NE(a, std::string::npos) << tree[0];
  ASSERT_NE(e, std::string::npos) << tree[0];
  ASSERT_NE(s, std::string::npos) << tree[0];
  EXPECT_TRUE(a < e && e < s) << "in name order:\n" << tree[0];

  const auto hard = pagesOf("hard");
  ASSERT_EQ(hard.size(), 2u);
  EXPECT_NE(hard[0].find("Отдел: Бухгалтерия"), std::string::npos) << hard[0];
  EXPECT_NE(hard[0].find("Всего в отделе: " + one("items:Бухгалтерия")), std::string::npos) << hard[0];
  EXPECT_NE(hard[1].find("Отдел: Склад"), std::string::npos) << hard[1];
  EXPECT_NE(hard[1].find("Всего в отделе: " + one("items:Склад")), std::string::npos) << hard[1];
  EXPECT_NE(hard[1].find(kAlphaName), std::string::npos) << hard[1];
  EXPECT_NE(hard[0].find(kLiveName), std::string::npos) << hard[0];
  const auto range = expect.equal_range("computer");
  for (auto it = range.first; it != range.second; ++it) {
    bool found = false;
    for (const std::string& p : hard) found = found || p.find(it->second) != std::string::npos;
    EXPECT_TRUE(found) << it->second << " in the equipment report";
  }

  const auto soft = pagesOf("soft");
  ASSERT_GE(soft.size(), 2u);
  EXPECT_NE(soft.back().find("Всего программ: " + one("programs")), std::string::npos) << soft.back();
  bool winzip = false;
  const std::string alphaWinZip = std::string(kAlphaName) + ": WinZip 8.0";
  for (const std::string& p : soft) winzip = winzip || p.find(alphaWinZip) != std::string::npos;
  EXPECT_TRUE(winzip) << alphaWinZip << " in the software report";

  // ---- 7: the journey's data set moved off the server and back, unchanged
  std::string folder = dir_ + "data/";
  if (GetParam()) {
  core::RegisterDeclarations();
  const std::string server = handover.substr(0, handover.size() - 1);
  // the data set's own owner password, as the station keeps it
  core::DataOwner = migrate::StationOwnerPassword(server);
  ASSERT_FALSE(core::DataOwner.empty());
  files::testing::ServerSchema again;
  const std::string second = again.Make();
  ASSERT_FALSE(second.empty());
  fs::create_directories(dir_ + "moved");
  std::vector<migrate::TableReport> out, in;
  std::string error;
  ASSERT_EQ(migrate::Migrate(server, dir_ + "moved", {}, &out, &error), 0) << error;
  ASSERT_EQ(migrate::Migrate(dir_ + "moved", second, {}, &in, &error), 0) << error;
  ASSERT_EQ(out.size(), in.size());
  int moved = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(out[i].file);
    EXPECT_EQ(out[i].present, in[i].present);
    EXPECT_EQ(out[i].records, in[i].records);
    EXPECT_EQ(out[i].checksum, in[i].checksum);
    moved += out[i].present && out[i].records > 0;
  }
  EXPECT_GE(moved, 8) << "tables with records";
  // The import's marks came along: kest-import on the moved data set
  // imports none of the runs again.
  const auto marks =
      std::find_if(out.begin(), out.end(), [](const migrate::TableReport& r) { return r.file == "impruns.tps"; });
  ASSERT_NE(marks, out.end());
  EXPECT_TRUE(marks->present && marks->equal && marks->records > 0);
  ASSERT_TRUE(migrate::KeepStationOwnerPassword(second, core::DataOwner));
  std::string imported;
  EXPECT_EQ(Run({KEST_IMPORT_EXE, "--add-new", "--department", "Склад", "--type", "Компьютер", "--data", second + "/",
                 "--collector-ini", dir_ + "bin/dranvel.ini"},
                "", &imported),
            0)
      << imported;
  EXPECT_NE(imported.find(": 0 imported, 0 updated"), std::string::npos) << imported;
  EXPECT_EQ(imported.find("(0 imported before)"), std::string::npos) << imported;
  folder = dir_ + "moved/";
  }

  // ---- 8: a copy of the data folder alone (on the server: the one moved
  // off it): every file declared ENCRYPT
  // holds none of the journey's record texts, in any form SQLite keeps them
  std::set<std::string> enciphered;
  for (const files::Declaration* d : core::AllDeclarations()) {
    if ((d->attributes & files::kEncrypt) == 0) continue;
    for (const auto& v : core::DataPathValues())
      if (v.variable == d->path) enciphered.insert(folder + std::string(v.default_name));
  }
  ASSERT_FALSE(enciphered.empty());
  int seen = 0;
  for (const std::string& file : enciphered) {
    if (!fs::exists(file)) continue;
    ++seen;
    const std::string bytes = ReadAll(file);
    EXPECT_NE(bytes.substr(0, 16), std::string("SQLite format 3\0", 16)) << file;
    for (const char* text : {"Бухгалтерия", "Склад", "Предприятие", kAlphaName, kLiveName, "ALPHA-PC", "WinZip",
                             "Компьютер", "_kest_tables"})
      EXPECT_EQ(bytes.find(text), std::string::npos) << text << " in " << file;
  }
  EXPECT_GE(seen, 5) << "enciphered files of the journey";

  // ---- 8: the standard reports read back, in both languages
  testing::CheckStandardReports(expect, [](const std::string& pdf) { return PdfPages(pdf); }, dir_ + "out/");

  // ---- 9: nor any file of the shared folder: no text the journey typed,
  // no account's password or its hash, no owner password (the station keeps
  // that one outside the folder). Tables on a server are the server's to
  // protect.
  if (!GetParam()) CheckNoSecretInTheFolder(seen);
}

void Journey::CheckNoSecretInTheFolder(int seen) {
  std::vector<std::string> secrets = {"Бухгалтерия", "Склад", kAlphaName, kLiveName, "ALPHA-PC", "WinZip",
                                      "Администратор", "тайна1", kHandOverPassword};
  std::string parameters;
  for (const auto& v : core::DataPathValues())
    if (v.variable == &core::DataFileName_STP) parameters = dir_ + "data/" + std::string(v.default_name);
    else if (v.variable == &core::DataFileName_USR) core::DataFileName_USR = dir_ + "data/" + std::string(v.default_name);
  core::OwnerKey station;
  ASSERT_TRUE(core::ReadOwnerKey(core::OwnerKeySet(parameters), station));
  ASSERT_GE(station.current.size(), 20u) << "a password of the data set's own, kept by the station";
  secrets.push_back(station.current);
  core::DataOwner = station.current;
  AddAccountHashes(secrets);
  ASSERT_GE(secrets.size(), 10u) << "the administrator's hash";
  // The whole folder but the stations' own (their keys, the program, what
  // it printed) and the test's inputs (the workstations described, the name
  // of this one). The hand-over files, under the hand-over password, hide
  // what was collected as the data files do.
  // and what the collector found there: the systems, a device, this
  // machine's own name
  std::vector<std::string> collected = {"Windows", "Linux", "Intel", "_kest_tables"};
  if (const std::string host = ReadAll(dir_ + "live-name.txt"); host.size() >= 6) collected.push_back(host);
  int files_seen = 0, handed_over = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = entry.path().string().substr(dir_.size());
    if (relative.starts_with("station/") || relative.starts_with("workstation/") || relative.starts_with("bin/") ||
        relative.starts_with("out/") ||
        (relative.find('/') == std::string::npos && (relative.ends_with(".store") || relative.ends_with(".txt"))))
      continue;
    const bool handover = relative.starts_with("handover/");
    ++(handover ? handed_over : files_seen);
    const std::string bytes = ReadAll(entry.path().string());
    for (const std::string& secret : secrets)
      EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << relative;
    if (!handover) continue;
    for (const std::string& text : collected)
      EXPECT_EQ(bytes.find(text), std::string::npos) << text << " in " << relative;
  }
  EXPECT_GT(files_seen, seen) << "the plain files of the folder too";
  EXPECT_GE(handed_over, 3) << "the hand-over files";
}

INSTANTIATE_TEST_SUITE_P(Stores, Journey, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Server" : "Folder"; });

}  // namespace
}  // namespace kest
