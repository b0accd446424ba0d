// The help window and the printer set-up, as the menu starts them.
#include "core/help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/printer_setup.h"
#include "core/tests/startup_fixture.h"
#include "platform/print/printer.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;

// Checks help from the file up to the window: a text file is split into titled topics, a search
// gives the numbers of those that match, and the help window lists them beside the text of the
// chosen one. The window tests start procedures by name through the station's driver, so
// registration has to come first, and the help file must be written before its window opens. The
// printer set-up runs on the same fixture, with a list of printers supplied by the test. Topic and
// row numbers count from 1.
TEST(HelpFile, TopicsAndTheirSearch) {
  const std::string path = ::testing::TempDir() + "kest-help-test.hlp";
  std::ofstream(path, std::ios::binary) << "; a remark before the first topic\r\n"
                                        << "# Работа со справкой\r\nСлева разделы.\r\n\r\n"
                                        << "# Отчеты\nМенеджер отчетов.\nПечать в PDF.\n";
  const std::vector<HelpTopic> topics = ReadHelpFile(path);
  std::remove(path.c_str());
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0].title, "Работа со справкой");
  EXPECT_EQ(topics[0].text, "Слева разделы.");
  EXPECT_EQ(topics[1].text, "Менеджер отчетов.\r\nПечать в PDF.");
  const struct {
    const char* words;
    std::vector<long> found;
  } cases[] = {
      {"", {1, 2}},          {"  ", {1, 2}},   {"отчет", {2}},   {"ОТЧЕТ", {2}},
      {"pdf", {2}},          {"справк", {1}},  {"ничего", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindHelpTopics(topics, c.words), c.found) << c.words;
  EXPECT_TRUE(ReadHelpFile(path).empty()) << "a missing file has no topic";
}

// Registers the help and printer procedures once the base station is up, so tests can start them
// by name as the menu does.
class HelpWindow : public testing::Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    UseTable();
    RegisterHelp();
    RegisterPrinterSetup();
  }
  void TearDown() override {
    // The lister and the current printer are held outside the fixture and would outlive it. The
    // test without printers needs both to be empty, whichever test ran before.
    print::InstallPrinterLister(nullptr);
    print::SetCurrentPrinterName("");
    Station::TearDown();
  }
  // The order matters to the tests: the topic about help itself is the second, and the word looked
  // for later occurs only in the third.
  void HelpFile() {
    std::ofstream(dir_ + "kest.hlp") << "# Начало работы\nПервая учетная запись.\n"
                                     << "# Работа со справкой\nРазделы и поиск.\n"
                                     << "# Отчеты\nМенеджер отчетов и печать.\n";
  }
  std::vector<std::string> Topics(rt::WindowId w) {
    std::vector<std::string> out;
    for (const rt::ListRow& r : driver().Rows(w, "?TOPICS")) out.push_back(r.fields.at(0));
    return out;
  }
  // Settling first gives the new thread time to open its window. The result is 0 when there is
  // none, which callers check before they go on.
  rt::WindowId Open(const char* procedure) {
    driver().Start(procedure);
    EXPECT_TRUE(driver().Settle());
    return driver().Find("HELP$WINDOW");
  }
};

TEST_F(HelpWindow, ContentsSearchAndHelpOnHelp) {
  HelpFile();
  rt::WindowId w = Open("Help:Contents");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(driver().Read(w, "", Prop::Text), "Справка");
  EXPECT_EQ(Topics(w), (std::vector<std::string>{"Начало работы", "Работа со справкой", "Отчеты"}));
  EXPECT_EQ(driver().Read(w, "?TEXT"), "Первая учетная запись.");
  ASSERT_TRUE(driver().ChooseRow(w, "?TOPICS", 3));
  EXPECT_EQ(driver().Read(w, "?TEXT"), "Менеджер отчетов и печать.");
  // The word stands in the text of the third topic and not in its title, so the search covers
  // both. The list shrinks to one row and the text follows it; a search without a match empties
  // both.
  ASSERT_TRUE(driver().Type(w, "?FIND", "печать"));
  EXPECT_EQ(Topics(w), (std::vector<std::string>{"Отчеты"}));
  EXPECT_EQ(driver().Read(w, "?TEXT"), "Менеджер отчетов и печать.");
  ASSERT_TRUE(driver().Type(w, "?FIND", "нет такого"));
  EXPECT_TRUE(Topics(w).empty());
  EXPECT_EQ(driver().Read(w, "?TEXT"), "");
  ASSERT_TRUE(driver().Press(w, "?CLOSE"));
  ASSERT_TRUE(driver().WaitAllEnded());

  // The same window opened by another procedure, which chooses the second topic instead of the
  // first.
  w = Open("Help:OnHelp");
  EXPECT_EQ(driver().ReadLong(w, "?TOPICS", Prop::Selected), 2);
  EXPECT_EQ(driver().Read(w, "?TEXT"), "Разделы и поиск.");
  ASSERT_TRUE(driver().Close(w));
  ASSERT_TRUE(driver().WaitAllEnded());

  w = Open("Help:Search");
  {
    // The window object is used directly here and not through the driver, so the test's thread has
    // to hold the baton while it looks at the focus.
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    EXPECT_EQ(win->Focus(), win->Control("?FIND"));
  }
  ASSERT_TRUE(driver().Close(w));
  ASSERT_TRUE(driver().WaitAllEnded());
}

// The report designer's help opens at its own section.
TEST_F(HelpWindow, TheDesignersHelpOpensAtItsSection) {
  std::ofstream(dir_ + "kest.hlp") << "# Начало работы\nПервая учетная запись.\n"
                                   << "# Редактор отчетов\nПолосы и кадры.\n";
  // The designer's section is the second of the two just written, so a window that merely opened
  // at the top would show row 1.
  const rt::WindowId w = Open("Help:Designer");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(driver().ReadLong(w, "?TOPICS", Prop::Selected), 2);
  EXPECT_EQ(driver().Read(w, "?TEXT"), "Полосы и кадры.");
  ASSERT_TRUE(driver().Close(w));
  ASSERT_TRUE(driver().WaitAllEnded());
  // the program's own help file has that section
  bool found = false;
  // The small file above proves only the lookup. This reads the help file in the source tree, so
  // renaming or dropping the section there fails the test.
  for (const HelpTopic& t : ReadHelpFile(std::string(KEST_SOURCE_DIR) + "/resources/kest.hlp"))
    found = found || text::Lower(t.title).find("редактор отчетов") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(HelpWindow, AMissingHelpFileIsNamed) {
  const rt::WindowId w = Open("Help:Contents");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(Topics(w).empty());
  // The window opens all the same, with an empty list, and gives the full path it looked under in
  // place of a topic's text.
  EXPECT_EQ(driver().Read(w, "?TEXT"), "Не найден файл справки: " + dir_ + "kest.hlp");
  ASSERT_TRUE(driver().Close(w));
  ASSERT_TRUE(driver().WaitAllEnded());
}

TEST_F(HelpWindow, ThePrinterSetUpMakesTheChosenPrinterCurrent) {
  // Accounts is current and second in the list, so row 2 starts out selected. Choosing row 1 has
  // no effect until OK: the first round cancels and keeps Accounts, the second makes Office
  // current.
  print::InstallPrinterLister([] { return std::vector<std::string>{"Office", "Accounts"}; });
  print::SetCurrentPrinterName("Accounts");
  driver().Start("Setup:Printer");
  ASSERT_TRUE(driver().Settle());
  rt::WindowId w = driver().Find("PRINTSETUP$WINDOW");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(driver().Read(w, "", Prop::Text), "Выбор принтера");
  EXPECT_EQ(driver().ReadLong(w, "?PRINTERS", Prop::Selected), 2) << "the current one";
  EXPECT_EQ(driver().ReadLong(w, "?NOPRINTER", Prop::Hide), 1);
  ASSERT_TRUE(driver().ChooseRow(w, "?PRINTERS", 1));
  ASSERT_TRUE(driver().Press(w, "?CANCEL"));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(print::CurrentPrinterName(), "Accounts") << "cancel changes nothing";

  driver().Start("Setup:Printer");
  ASSERT_TRUE(driver().Settle());
  w = driver().Find("PRINTSETUP$WINDOW");
  ASSERT_TRUE(driver().ChooseRow(w, "?PRINTERS", 1));
  ASSERT_TRUE(driver().Press(w, "?OK"));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(print::CurrentPrinterName(), "Office");
}

// No lister is installed, so the list is empty and the notice about PDF files is shown. OK is
// disabled as there is nothing to choose, and the current printer stays blank.
TEST_F(HelpWindow, WithoutPrintersReportsGoToPdfFiles) {
  driver().Start("Setup:Printer");
  ASSERT_TRUE(driver().Settle());
  const rt::WindowId w = driver().Find("PRINTSETUP$WINDOW");
  ASSERT_NE(w, 0u);
  EXPECT_TRUE(driver().Rows(w, "?PRINTERS").empty());
  EXPECT_EQ(driver().ReadLong(w, "?NOPRINTER", Prop::Hide), 0);
  EXPECT_EQ(driver().Read(w, "?NOPRINTER", Prop::Text), "Принтер не установлен: отчеты печатаются в файл PDF.");
  EXPECT_EQ(driver().ReadLong(w, "?OK", Prop::Disable), 1);
  ASSERT_TRUE(driver().Press(w, "?CANCEL"));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(print::CurrentPrinterName(), "");
}

}  // namespace
}  // namespace kest::core
