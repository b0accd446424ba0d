// The hardware-list wizard as a user drives it: a run without questions
// that makes vendors, kinds, types and mapping rows; the decisions of a
// run with questions; a failed write that leaves nothing of the run; the
// in-line wizard on its caller's file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/registry_paths.h"
#include "core/tests/refusal_check.h"
#include "import/tests/import_fixture.h"
#include "import/wizard_common.h"

namespace kest::import {
namespace {

using core::HWIZ;
using core::TTYP;
using core::TYP;
using core::VND;
using testing::Device;
using testing::ImportStation;
namespace rt = kest::runtime;

// Shared starts for the standalone runs. Tests that need a fault, a bad path or a look at tab 1
// call StartWizard with 0 themselves, and the in-line test calls Wizard_Hardware(1) from its own
// thread.
class HardwareWizardTest : public ImportStation {
 protected:
  // Standalone, without questions, through to the final tab; answers the
  // result of "Готово".
  long RunWithoutQuestions() { return RunListWizard(&Wizard_Hardware, "P1$WINDOW"); }
  // With questions, up to the first decision.
  rt::WindowId StartWithQuestions(long& result) { return StartListWizardAsking(&Wizard_Hardware, "P1$WINDOW", result); }
};

TEST_F(HardwareWizardTest, WithoutQuestionsEveryNewDescriptionGetsItsVendorKindTypeAndMapping) {
  // Four records make two of everything: the blank one is passed over, and the last differs from
  // the first only in letter case, so it counts as the same description.
  Devices({{"Intel 82443BX", "Intel", "System", 0},
           {"HP LaserJet 4L", "HP", "Printer", 22},
           {"", "", "", 0},
           {"intel 82443bx", "Intel", "System", 0}});
  EXPECT_EQ(RunWithoutQuestions(), 1);

  const auto vendors = All(VND, core::VND_BY_ID);
  // Each file numbers its own rows, from 10 when it is empty, so vendor Intel, kind System and
  // type Intel 82443BX all get 10 and the second device's rows all get 11.
  EXPECT_EQ(Column(vendors, "VND:ID"), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Column(vendors, "VND:NAME"), (std::vector<std::string>{"Intel", "HP"}));
  const auto kinds = All(TTYP, core::TTYP_BY_ID);
  EXPECT_EQ(Column(kinds, "TTYP:ID"), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Column(kinds, "TTYP:NAME"), (std::vector<std::string>{"System", "Printer"}));
  const auto types = All(TYP, core::TYP_BY_ID);
  EXPECT_EQ(Column(types, "TYP:ID"), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Column(types, "TYP:NAME"), (std::vector<std::string>{"Intel 82443BX", "HP LaserJet 4L"}));
  // Both new types get the same icon although the devices' fourth values differ (0 and 22).
  EXPECT_EQ(Column(types, "TYP:ICON"), (std::vector<std::string>{"62", "62"}));
  // TYP:TYPES holds the id of the kind: 10 is System, 11 is Printer.
  EXPECT_EQ(Column(types, "TYP:TYPES"), (std::vector<std::string>{"10", "11"}));
  const auto rows = All(HWIZ, core::HWIZ_BY_NAME);
  // Read by name, HP comes before Intel, so the row with ids 11 is first although its device was
  // second in the file.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("HWIZ:NAME"), "HP LaserJet 4L");
  EXPECT_EQ(rows[0].at("HWIZ:TYPEID"), "11");
  EXPECT_EQ(rows[0].at("HWIZ:VENDID"), "11");
  EXPECT_EQ(rows[1].at("HWIZ:NAME"), "Intel 82443BX");
  EXPECT_EQ(rows[1].at("HWIZ:TYPEID"), "10");
  EXPECT_EQ(rows[1].at("HWIZ:VENDID"), "10");
  EXPECT_EQ(rows[1].at("HWIZ:SOFTID"), "0");
  // the standalone wizard closed the device file it opened
  EXPECT_EQ(HandOverUseCount(collector::WH), 0);
}

TEST_F(HardwareWizardTest, AnExistingTypeIsReusedAsItIsAndASecondRunWritesNothing) {
  // The name is in capitals to show that a type is matched regardless of case. Kind 99 has no TTYP
  // row; the run neither mends it nor makes the device's kind "System".
  Fill(TYP, {{{"TYP:ID", "7"}, {"TYP:NAME", "INTEL 82443BX"}, {"TYP:ICON", "3"}, {"TYP:TYPES", "99"}}});
  Devices({{"Intel 82443BX", "Intel", "System", 0}});
  EXPECT_EQ(RunWithoutQuestions(), 1);
  EXPECT_EQ(All(TTYP).size(), 0u);  // the type's kind was not looked at
  ASSERT_EQ(All(TYP).size(), 1u);
  auto rows = All(HWIZ);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("HWIZ:TYPEID"), "7");

  // The description now has its mapping row, so this run finds nothing to add and still answers 1.
  EXPECT_EQ(RunWithoutQuestions(), 1);
  EXPECT_EQ(All(HWIZ).size(), 1u);
  EXPECT_EQ(All(VND).size(), 1u);
  EXPECT_EQ(All(TYP).size(), 1u);
}

TEST_F(HardwareWizardTest, ABlankManufacturerOrClassMakesNoNamelessVendorOrKind) {
  // Only the second device has a class, so exactly one kind is expected and no vendor at all.
  Devices({{"Mystery box", "", "", 0}, {"Another box", "", "Disk", 0}});
  EXPECT_EQ(RunWithoutQuestions(), 1);
  EXPECT_EQ(All(VND).size(), 0u);
  EXPECT_EQ(Column(All(TTYP), "TTYP:NAME"), std::vector<std::string>{"Disk"});
  const auto types = All(TYP, core::TYP_BY_NAME);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].at("TYP:NAME"), "Another box");
  EXPECT_EQ(types[0].at("TYP:TYPES"), "10");
  // "Mystery box" has no class: its type is still made, with 0 in place of a kind's id.
  EXPECT_EQ(types[1].at("TYP:TYPES"), "0");
  for (const auto& r : All(HWIZ)) EXPECT_EQ(r.at("HWIZ:VENDID"), "0");
}

TEST_F(HardwareWizardTest, WithQuestionsSkipIgnoreAndLinkWriteWhatWasChosen) {
  Fill(TYP, {{{"TYP:ID", "20"}, {"TYP:NAME", "Монитор"}}, {{"TYP:ID", "21"}, {"TYP:NAME", "Принтер"}}});
  Fill(VND, {{{"VND:ID", "5"}, {"VND:NAME", "Acer"}}, {{"VND:ID", "6"}, {"VND:NAME", "Benq"}}});
  // "Dev A" comes twice on purpose. The course is: A skipped, B ignored, the second A linked, C
  // skipped, then the final tab.
  Devices({{"Dev A", "Acme", "Cls", 0}, {"Dev B", "Acme", "Cls", 0}, {"Dev A", "Acme", "Cls", 0}, {"Dev C", "Acme", "Cls", 0}});
  // The wizard's answer arrives through this reference, so it must outlive the wizard and is read
  // only after WaitAllEnded.
  long result = 0;
  const rt::WindowId w = StartWithQuestions(result);
  // Step 3 is the decision tab, 4 the link tab and 5 the final one.
  ASSERT_EQ(Step(w), 3);
  EXPECT_EQ(drv().Read(w, "?NAME"), "Dev A");
  EXPECT_EQ(drv().Read(w, "?VENDOR"), "Acme");
  EXPECT_EQ(drv().Read(w, "?VID"), "Cls");

  // skip: nothing written
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 2));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  EXPECT_EQ(drv().Read(w, "?NAME"), "Dev B");
  EXPECT_EQ(All(HWIZ).size(), 0u);
  // the next device starts with the previous choice
  EXPECT_EQ(drv().Read(w, "?WHAT:MAKE"), "2");

  // do not import: a row with a blank type
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 3));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  // The row can be read while the wizard is still open: with questions, a decision is on file as
  // soon as it is confirmed, not at ?FINISH.
  auto rows = All(HWIZ);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("HWIZ:NAME"), "Dev B");
  EXPECT_EQ(rows[0].at("HWIZ:TYPEID"), "");
  EXPECT_EQ(rows[0].at("HWIZ:VENDID"), "0");

  // the skipped description is asked about again
  EXPECT_EQ(drv().Read(w, "?NAME"), "Dev A");
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 1));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  ASSERT_EQ(Step(w), 4);
  EXPECT_EQ(drv().Rows(w, "?TEMPNAME").size(), 2u);
  // accepting rows names them in the fields; the link takes the highlighted ones
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMPNAME", 2, rt::key::MouseLeftDouble));
  EXPECT_EQ(drv().Read(w, "?NAME:2"), "Принтер");
  ASSERT_TRUE(drv().ChooseRow(w, "?TYPEVEND", 2, rt::key::MouseLeftDouble));
  EXPECT_EQ(drv().Read(w, "?VENDOR:2"), "Benq");
  ASSERT_TRUE(drv().Press(w, "?SELECT"));
  // By name "Dev A" comes before "Dev B", so the new link is row 0 and the ignored device's row
  // moves to 1.
  rows = All(HWIZ, core::HWIZ_BY_NAME);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("HWIZ:NAME"), "Dev A");
  EXPECT_EQ(rows[0].at("HWIZ:TYPEID"), "21");
  EXPECT_EQ(rows[0].at("HWIZ:VENDID"), "6");

  EXPECT_EQ(Step(w), 3);
  EXPECT_EQ(drv().Read(w, "?NAME"), "Dev C");
  // No device follows Dev C, so this skip leads to the final tab.
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 2));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  EXPECT_EQ(Step(w), 5);
  ASSERT_TRUE(drv().Press(w, "?FINISH"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(result, 1);
}

// "Дальше >>>" of the link step never does nothing: a blank field, or one
// that names no row of its list (the manufacturer the collector found is
// often not a vendor on record), is refused in a box that says which, and
// the place to mend it has the focus.
TEST_F(HardwareWizardTest, TheLinkRefusesABlankOrUnlistedFieldInABoxSayingWhy) {
  Fill(TYP, {{{"TYP:ID", "20"}, {"TYP:NAME", "Монитор"}}});
  Fill(VND, {{{"VND:ID", "5"}, {"VND:NAME", "Acer"}}});
  Devices({{"Dev A", "Acme", "Cls", 0}});
  long result = 0;
  const rt::WindowId w = StartWithQuestions(result);
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 1));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  ASSERT_EQ(Step(w), 4);
  // Each case spoils one field and keeps the other valid, so the refusal can only come from that
  // field. A blank field gets the focus itself; a name that is not listed sends the focus to the
  // list to choose from.
  const struct {
    const char* name;
    const char* vendor;
    std::string said;
    const char* focus;
  } cases[] = {
      {"", "Acer", core::WindowText(core::kTypeTheName), "?NAME:2"},
      {"Монитор", "", core::WindowText(8007), "?VENDOR:2"},
      {"Dev A", "Acer", core::WindowText(8153) + "|Dev A|" + core::WindowText(8150), "?TEMPNAME"},
      {"Монитор", "Acme", core::WindowText(8154) + "|Acme|" + core::WindowText(8151), "?TYPEVEND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.vendor);
    ASSERT_TRUE(drv().Type(w, "?NAME:2", c.name));
    ASSERT_TRUE(drv().Type(w, "?VENDOR:2", c.vendor));
    // The driver keeps a running total of beeps, so it is read before the press and compared
    // afterwards.
    const long beeps = drv().beeps();
    const core::testing::RefusalBox box(drv());
    ASSERT_TRUE(drv().Press(w, "?SELECT"));
    EXPECT_TRUE(box.Said(c.said));
    EXPECT_EQ(drv().beeps(), beeps + 1);
    // A refusal keeps the link tab and writes nothing, which also lets the next case start from
    // the same state.
    EXPECT_EQ(Step(w), 4);
    EXPECT_EQ(All(HWIZ).size(), 0u);
    // The window is reached directly here, not through the driver, so the lock is needed. It
    // stands last in the loop body and is released before the next case's driver calls.
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    EXPECT_EQ(win->Focus(), win->Control(c.focus));
  }
  // both named rows of their lists: the link is made
  ASSERT_TRUE(drv().Type(w, "?NAME:2", "Монитор"));
  ASSERT_TRUE(drv().Type(w, "?VENDOR:2", "Acer"));
  ASSERT_TRUE(drv().Press(w, "?SELECT"));
  const auto rows = All(HWIZ);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("HWIZ:TYPEID"), "20");
  EXPECT_EQ(rows[0].at("HWIZ:VENDID"), "5");
  if (drv().IsOpen(w)) drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(HardwareWizardTest, AFailedWriteLeavesNothingOfTheRunAndNamesTheFile) {
  Devices({{"Intel 82443BX", "Intel", "System", 0}, {"HP LaserJet 4L", "HP", "Printer", 0}});
  // Only the mapping file fails. The empty vendor, kind and type files below therefore show that
  // the run is kept or dropped as a whole.
  testing::FailWrites faults("hwiz");
  long result = 0;
  StartWizard(&Wizard_Hardware, 0, result);
  const rt::WindowId w = Wizard("P1$WINDOW");
  // The faults are on only around the press, so neither the wizard's opening nor the reads that
  // check the files can meet them.
  files::SetFaults(&faults);
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  files::SetFaults(nullptr);
  const auto messages = drv().messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().text.find(core::DataFileName_HWIZ), std::string::npos) << messages.back().text;
  EXPECT_EQ(messages.back().caption, Lang(2118));
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(All(VND).size(), 0u);
  EXPECT_EQ(All(TTYP).size(), 0u);  // kinds go with the roll-back too
  EXPECT_EQ(All(TYP).size(), 0u);
  EXPECT_EQ(All(HWIZ).size(), 0u);
}

TEST_F(HardwareWizardTest, AMissingDeviceFileIsNamedAndNotCreated) {
  collector::DataFileName_WH = dir_ + "nowhere/wh.tps";
  long result = 0;
  StartWizard(&Wizard_Hardware, 0, result);
  const rt::WindowId w = Wizard("P1$WINDOW");
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  EXPECT_NE(LastMessage().text.find(collector::DataFileName_WH), std::string::npos);
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  // The folder is checked rather than the file: neither may have been made.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "nowhere"));
}

TEST_F(HardwareWizardTest, TheMultiTableCheckAddsTheTableSuffixAndIsShownCutOnReopening) {
  // The name ends in \!HARD; the wizard shows the part before it, h.tps, and ticks the table check
  // instead.
  collector::DataFileName_WH = dir_ + "h.tps\\!HARD";
  long result = 0;
  StartWizard(&Wizard_Hardware, 0, result);
  rt::WindowId w = Wizard("P1$WINDOW");
  EXPECT_EQ(drv().Read(w, "?WHARD:FILE"), dir_ + "h.tps");
  EXPECT_EQ(drv().Read(w, "?TABLE:INCLUDED"), "1");
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());

  // a blank name beeps and keeps tab 1; the window stays where it opened
  collector::DataFileName_WH.clear();
  StartWizard(&Wizard_Hardware, 0, result);
  w = Wizard("P1$WINDOW");
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_EQ(Step(w), 1);
  // The lock lives only inside the lambda, so it is released before the driver is asked to resize.
  const rt::Rect before = [&] {
    rt::BatonLock lock;
    return rt::FindWindow(w)->position();
  }();
  // A pure move, 40 across and 30 down with the size unchanged; the position must come out as it
  // was.
  ASSERT_TRUE(drv().Resize(w, rt::Rect{before.x + 40, before.y + 30, before.w, before.h}));
  {
    rt::BatonLock lock;
    EXPECT_EQ(rt::FindWindow(w)->position(), before);
  }
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(HardwareWizardTest, InLineItWorksOnTheCallersFileAndLeavesItOpen) {
  Devices({{"Dev A", "Acme", "Cls", 0}});
  long result = -1;
  long countAfter = -1;
  std::string fileStatus;
  // The file is opened on the thread that runs the wizard because hand-over files are counted per
  // thread; opened elsewhere, it would not be the caller's file to the wizard.
  drv().Start([&] {
    ASSERT_EQ(OpenHandOver(collector::WH), 0);
    result = Wizard_Hardware(1);
    // Taken before the caller's own close: 1 means the wizard has given back whatever use it added
    // and left the caller's.
    countAfter = HandOverUseCount(collector::WH);
    fileStatus = std::to_string(files::FileStatus(collector::WH));
    CloseHandOver(collector::WH);
  });
  const rt::WindowId w = Wizard("P1$WINDOW");
  // The file is the caller's, so the controls for choosing another one are hidden.
  EXPECT_EQ(drv().Read(w, "?WHARD:FILE", rt::Prop::Hide), "1");
  EXPECT_EQ(drv().Read(w, "?LOOKUP", rt::Prop::Hide), "1");
  EXPECT_EQ(drv().Read(w, "?TABLE:INCLUDED", rt::Prop::Hide), "1");
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(countAfter, 1);
  EXPECT_NE(fileStatus, "0");
  EXPECT_EQ(All(HWIZ).size(), 1u);
}

TEST_F(HardwareWizardTest, HandOverFilesAreCountedPerThread) {
  Devices({{"Dev A"}});
  long firstStatus = -1, firstCount = -1, secondCount = -1;
  // the first thread opens and waits in a window; the second opens and
  // closes on its own, which must not touch the first one's file
  drv().Start([&] {
    ASSERT_EQ(OpenHandOver(collector::WH), 0);
    rt::WindowDesc d;
    d.label = "FIRST";
    rt::Window w(d);
    w.Open();
    // Holds the thread, with its file open, until the test closes the window.
    while (w.Accept()) {
    }
    firstStatus = files::FileStatus(collector::WH);
    firstCount = HandOverUseCount(collector::WH);
    CloseHandOver(collector::WH);
  });
  // The first thread must have its file open and be waiting before the second starts, or the two
  // uses would not overlap.
  ASSERT_TRUE(drv().Settle());
  drv().Start([&] {
    ASSERT_EQ(OpenHandOver(collector::WH), 0);
    CloseHandOver(collector::WH);
    secondCount = HandOverUseCount(collector::WH);
  });
  ASSERT_TRUE(drv().Settle());
  // Ends the first thread's loop; only then does it take its status and count, after the second
  // thread's close.
  drv().Close(drv().Find("FIRST"));
  ASSERT_TRUE(drv().WaitAllEnded());
  // The second thread sees 0 although the first still holds its file, and the first keeps its 1.
  EXPECT_EQ(secondCount, 0);
  EXPECT_EQ(firstCount, 1);
  EXPECT_NE(firstStatus, 0);
}

}  // namespace
}  // namespace kest::import
