// The import windows as the Qt view draws them (offscreen), saved as PNG
// files into the test output folder for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>
#include <QWidget>

#include <memory>
#include <string>

#include "collector/handover/computer_name.h"
#include "import/tests/import_fixture.h"
#include "platform/qt/qt.h"

namespace kest::import {
namespace {

namespace rt = kest::runtime;

// Drives the import wizards and the mapping browse through the test driver against small made-up
// records, and pictures chosen steps. The fixture sets up the Qt application, then the station,
// then a renderer, which Save uses to turn a driver window into a widget and a PNG. The tests
// assert the step numbers and message boxes on the way, so a picture comes from the step it is
// named after. How a picture looks is compared with nothing.
QApplication& App() {
  // QApplication keeps references to argc and argv for as long as it lives, so these must be
  // static, not locals of the first call.
  static int argc = 1;
  static char name[] = "import_screens_tests";
  static char* argv[] = {name, nullptr};
  // Made on the first call and never deleted: Qt allows one application object in a process, and
  // every test of the fixture shares it.
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    if (QStyleFactory::keys().contains(QStringLiteral("Fusion"))) QApplication::setStyle(QStringLiteral("Fusion"));
    // Tests close their windows one after another; without this, closing the last one would ask
    // the shared application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    qt::ApplyDefaultFont();
    return a;
  }();
  return *app;
}

class ImportScreens : public testing::ImportStation {
 protected:
  void SetUp() override {
    // Comes first because no widget may be made before the application exists.
    App();
    ImportStation::SetUp();
    renderer_ = std::make_unique<qt::Renderer>(/*take_dialogs=*/false);
  }
  void TearDown() override {
    // Closes from the top down, so a form goes before the browse under it. A test stopped halfway,
    // or one that leaves its window open, relies on this. The loop also ends when a window refuses
    // to close, instead of trying it forever.
    for (rt::WindowId w = drv().Top(); w != 0 && drv().IsOpen(w); w = drv().Top())
      if (!drv().Close(w)) break;
    drv().WaitAllEnded();
    // The renderer goes while the station it draws from is still set up.
    renderer_.reset();
    ImportStation::TearDown();
  }
  // The order matters: the driver comes to rest, the renderer brings its widgets up to date, and
  // Qt handles its pending events before the grab; otherwise the picture could show an earlier
  // state. A failed ASSERT here leaves only Save, and the calling test goes on.
  void Save(rt::WindowId w, const char* file) {
    ASSERT_TRUE(drv().Settle());
    renderer_->Sync();
    QApplication::processEvents();
    QWidget* widget = renderer_->WidgetOf(w);
    ASSERT_NE(widget, nullptr) << file;
    const std::string path = std::string(KEST_TEST_OUTPUT_DIR) + "/" + file;
    EXPECT_TRUE(widget->grab().toImage().save(QString::fromStdString(path))) << file;
  }
  std::unique_ptr<qt::Renderer> renderer_;
};

TEST_F(ImportScreens, HardwareDecisionAndSoftwareList) {
  Devices({{"Intel(R) 82371AB/EB PCI Bus Master IDE Controller", "Intel", "hdc", 0}});
  long result = 0;
  StartWizard(&Wizard_Hardware, 0, result);
  rt::WindowId w = Wizard("P1$WINDOW");
  Save(w, "import_hardware_file.png");
  ASSERT_TRUE(Choose(w, "?STOPQUESTION", 1));
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  ASSERT_EQ(Step(w), 3);
  Save(w, "import_hardware_decision.png");
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());

  // Numbers and names rise in the same order, so the second entry is Microsoft Office 2003 either
  // way, the natural match for the program reported below.
  Fill(core::SSFT, {{{"SSFT:ID", "1"}, {"SSFT:NAME", "Adobe Reader 9"}},
                    {{"SSFT:ID", "2"}, {"SSFT:NAME", "Microsoft Office 2003"}},
                    {{"SSFT:ID", "3"}, {"SSFT:NAME", "Mozilla Firefox"}},
                    {{"SSFT:ID", "4"}, {"SSFT:NAME", "WinRAR"}}});
  Programs({{"Microsoft Office Professional Edition 2003"}});
  StartWizard(&Wizard_Software, 0, result);
  w = Wizard("P33$WINDOW");
  ASSERT_TRUE(Choose(w, "?STOPQUESTION", 1));
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 1));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  ASSERT_EQ(Step(w), 4);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST", 2));
  Save(w, "import_software_list.png");
}

TEST_F(ImportScreens, ComputerRunsAndQuestions) {
  // The runs are given out of number order, and run 2 has a return code of -1 and no system name,
  // so the list has an unlike row to show.
  Runs({{3, "BUH-01", 0, "Windows 98 4.10.2222"},
        {1, "KASSA", 0, "Windows NT 4.0", 80200, 4500001},
        {2, "***unknown***", -1, ""}});
  Devices({});
  Programs({});
  // A department's key begins with its parent's: 00100010 at level 2 lies under 0010, while 0011
  // is a second top-level one.
  Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}},
                  {{"TR:ID", "00100010"}, {"TR:NAME", "Касса"}, {"TR:TREELEVEL", "2"}},
                  {{"TR:ID", "0011"}, {"TR:NAME", "Отдел кадров"}, {"TR:TREELEVEL", "1"}}});
  Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}}, {{"TYP:ID", "2"}, {"TYP:NAME", "Ноутбук"}}});
  long result = 0;
  StartWizard(&Wizard_Revizovur, 0, result);
  const rt::WindowId w = Wizard("P48$WINDOW");
  Save(w, "import_computer_files.png");
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  ASSERT_EQ(Step(w), 2);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  Save(w, "import_computer_runs.png");
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  ASSERT_EQ(Step(w), 3);
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 2));
  Save(w, "import_computer_questions.png");
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());

  // The menu stays open at the end of the test; TearDown closes it.
  drv().Start("Menu:Wizard");
  const rt::WindowId menu = Wizard("P1$WINDOW");
  ASSERT_TRUE(drv().ChooseTab(menu, "?SHEET", 4));
  Save(menu, "import_wizard_menu.png");
}

// A run of a computer already on record: the wizard asks whether to bring
// that computer up to date.
TEST_F(ImportScreens, ComputerOnRecordQuestion) {
  Runs({{1, "KASSA", 0, "Windows NT 4.0"}});
  Devices({});
  Programs({});
  Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
  Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}}});
  // The question depends on this record: a top-level item whose computer name equals the run's,
  // KASSA.
  Fill(core::HRD, {{{"HRD:HID", "5"}, {"HRD:ID", "0010"}, {"HRD:TREE:ID", "0010"}, {"HRD:TREELEVEL", "1"},
                    {"HRD:TYPE:ID", "1"}, {"HRD:COMPUTERNAME", "KASSA"}}});
  long result = 0;
  StartWizard(&Wizard_Revizovur, 0, result);
  const rt::WindowId w = Wizard("P48$WINDOW");
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId question = drv().TopMessageBox();
  // Checked before Save, which could not stop the test if there were no box.
  ASSERT_NE(question, 0u);
  Save(question, "import_computer_update_question.png");
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(Step(w), 5);
}

// A name kept shortened: the question tab shows the whole one, and the
// wizard asks before the run takes over the computer of its cut name;
// then the run made again with the clock set back is refused, and a run
// another wizard imported meanwhile is told.
TEST_F(ImportScreens, LongNameTakeOverOlderRunAndJustImported) {
  // 45 characters, five more than are kept. Cut at 40 it ends in "-a-floo", which is the name the
  // recorded computer gets below.
  const std::string whole = "ws-accounting-department-building-a-floor3-01";
  // Run 2 has the higher number but the earlier date, 79800 against 80200, so it counts as older
  // than run 1.
  Runs({{1, collector::ShortComputerName(whole), 0, "Debian GNU/Linux 12 (bookworm)", 80200, 4500001},
        {2, collector::ShortComputerName(whole), 0, "Debian GNU/Linux 12 (bookworm)", 79800, 4500001}});
  // Each run needs its own name row: the whole name is read from there, and the cut name is taken
  // from the whole one.
  Fill(collector::WH, {{{"WH:ID", "1"}, {"WH:KEY", collector::kNameDeviceKey},
                        {"WH:HARDWAREKEY", collector::kNameHardwarePrefix + whole}},
                       {{"WH:ID", "2"}, {"WH:KEY", collector::kNameDeviceKey},
                        {"WH:HARDWAREKEY", collector::kNameHardwarePrefix + whole}}});
  Programs({});
  Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
  Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}}});
  Fill(core::HRD, {{{"HRD:HID", "5"}, {"HRD:ID", "0100"}, {"HRD:TREE:ID", "0010"}, {"HRD:TREELEVEL", "1"},
                    {"HRD:TYPE:ID", "1"}, {"HRD:COMPUTERNAME", text::Clip(whole, 40)}}});
  // Takes a new wizard as far as the questions, with type and department chosen. The window is
  // looked up by its thread, since two of these wizards are open at once later on. It returns a
  // value, so it uses EXPECT, and a failed step does not stop the test.
  auto toQuestions = [&](long row, long& result) {
    const rt::ThreadId thread = StartWizard(&Wizard_Revizovur, 0, result);
    EXPECT_TRUE(drv().Settle());
    const rt::WindowId w = drv().Top(thread);
    EXPECT_TRUE(drv().Press(w, "?NEXT1"));
    EXPECT_TRUE(drv().ChooseRow(w, "?LIST1", row));
    EXPECT_TRUE(drv().Press(w, "?NEXT2"));
    EXPECT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    EXPECT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
    return w;
  };
  long result = 0, other = 0;
  rt::WindowId w = toQuestions(1, result);
  Save(w, "import_computer_whole_name.png");
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  ASSERT_NE(drv().TopMessageBox(), 0u);
  Save(drv().TopMessageBox(), "import_computer_take_over_question.png");
  // The computer takes the kept name here, so the next pass meets the ordinary question about a
  // computer on record, not this one.
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  ASSERT_EQ(Step(w), 5);
  ASSERT_TRUE(drv().Press(w, "?FINISH"));
  ASSERT_TRUE(drv().WaitAllEnded());

  // run 2, dated before run 1
  w = toQuestions(2, result);
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  ASSERT_NE(drv().TopMessageBox(), 0u);  // the computer on record
  // Yes asks for an update, and only an update is held against the computer's last imported run:
  // 79800 is before 80200, so it is refused.
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  ASSERT_NE(drv().TopMessageBox(), 0u);
  Save(drv().TopMessageBox(), "import_computer_older_run.png");
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv().WaitAllEnded());

  // run 2 again at two wizards: the second is told
  w = toQuestions(2, result);
  const rt::WindowId second = toQuestions(2, other);
  ASSERT_TRUE(drv().Press(second, "?NEXT3"));
  // No also gets past the date check, which concerns only a computer being updated; that is how
  // the older run can be imported here.
  ASSERT_TRUE(drv().AnswerMessage(rt::button::No));  // a new computer beside the one on record
  ASSERT_EQ(Step(second), 5);
  ASSERT_TRUE(drv().Press(second, "?FINISH"));
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  ASSERT_NE(drv().TopMessageBox(), 0u);
  Save(drv().TopMessageBox(), "import_computer_just_imported.png");
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(ImportScreens, MappingBrowseAndForm) {
  Fill(core::TYP, {{{"TYP:ID", "10"}, {"TYP:NAME", "Видеоадаптер"}}, {{"TYP:ID", "11"}, {"TYP:NAME", "Монитор"}}});
  Fill(core::VND, {{{"VND:ID", "5"}, {"VND:NAME", "Samsung"}}, {{"VND:ID", "6"}, {"VND:NAME", "S3 Inc."}}});
  Fill(core::SSFT, {{{"SSFT:ID", "7"}, {"SSFT:NAME", "Microsoft Office 97"}}});
  // Device names lead to a type and a vendor, program names to a catalogue entry through SOFTID.
  // The last one has type 0, which matches no type filled in above.
  Fill(core::HWIZ, {{{"HWIZ:NAME", "S3 Trio64V+ PCI"}, {"HWIZ:TYPEID", "10"}, {"HWIZ:VENDID", "6"}},
                    {{"HWIZ:NAME", "SyncMaster 753DF"}, {"HWIZ:TYPEID", "11"}, {"HWIZ:VENDID", "5"}},
                    {{"HWIZ:NAME", "Microsoft Office 97 SR-2"}, {"HWIZ:SOFTID", "7"}},
                    {{"HWIZ:NAME", "Стандартный модем"}, {"HWIZ:TYPEID", "0"}}});
  drv().Start("Browse:HWiz");
  const rt::WindowId w = Wizard("P1$QUICKWINDOW");
  ASSERT_NE(w, 0u);
  Save(w, "import_mapping_browse.png");
  // By name or as filled in, the second row is a device with both type and vendor, so the form has
  // both to show.
  ASSERT_TRUE(drv().ChooseRow(w, "?BROWSE:1", 2));
  ASSERT_TRUE(drv().Press(w, "?CHANGE:3"));
  const rt::WindowId f = drv().Find("P15$QUICKWINDOW");
  ASSERT_NE(f, 0u);
  Save(f, "import_mapping_form.png");
}

}  // namespace
}  // namespace kest::import
