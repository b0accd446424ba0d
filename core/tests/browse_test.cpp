// The browse machinery, driven headless as a user would: a small test file
// of names, a test browse over it and a scripted form behind it.
#include "core/browse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "core/tests/machinery_fixture.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::EventCode;
using rt::Prop;
using testing::MachineryTest;

std::string DataFileName_BRT;
const files::Declaration BRT{
    .label = "BRT",
    .message_name = "BrTest",
    .path = &DataFileName_BRT,
    .attributes = files::kCreate | files::kThread,
    .fields = {{.name = "BRT:ID", .type = files::FieldType::Long},
               {.name = "BRT:NAME", .type = files::FieldType::String, .size = 20},
               {.name = "BRT:NOTE", .type = files::FieldType::String, .size = 20}},
    .blobs = {{.name = "BRT:PHOTO"}},
    .keys = {{.name = "BRT:BY_ID", .flags = files::kPrimary | files::kOpt | files::kNoCase, .components = {"BRT:ID"}},
             {.name = "BRT:BY_NAME", .flags = files::kOpt | files::kNoCase, .components = {"BRT:NAME"}}}};

// What the scripted form saw and does.
struct FormScript {
  std::vector<long> requests;
  long answer = 2;           // the response it gives
  bool deleteRecord = true;  // a delete request deletes the current record
  std::string insertName;    // an insert request adds this name
  int deleteError = -1;      // error of the last delete
};
FormScript g_form;
std::string g_locator;  // the incremental locator's text and count after each refresh
long g_locatorCount = 0;

void ScriptedForm() {
  ProcedureFrame frame;
  g_form.requests.push_back(frame.request);
  frame.response = g_form.answer;
  if (frame.request == request::Delete && g_form.deleteRecord) {
    files::Delete(BRT);
    g_form.deleteError = files::ErrorCode();
    frame.response = g_form.deleteError == 0 ? 1 : 2;
  }
  if (frame.request == request::Insert && !g_form.insertName.empty()) {
    files::SetInt(BRT, "BRT:ID", 1000);
    files::SetString(BRT, "BRT:NAME", g_form.insertName);
    files::Add(BRT);
    frame.response = files::ErrorCode() == 0 ? 1 : 2;
  }
}

rt::WindowDesc TestWindow(const std::string& format, bool withLocatorEntry) {
  rt::WindowDesc w;
  w.label = "BRT$BROWSE";
  w.kind = rt::WindowKind::MdiChild;
  w.title = "Тест";
  w.at = {0, 0, 300, 200};
  rt::ControlDesc list;
  list.use = "?LIST";
  list.type = rt::ControlType::List;
  list.at = {4, 4, 200, 88};  // a header row and ten rows of 8 units
  list.format = format;
  list.imm = true;
  list.vscroll = true;
  w.controls.push_back(list);
  for (const char* b : {"?INSERT", "?CHANGE", "?DELETE", "?SELECT", "?CLOSE", "?CHANGEDIRECT"}) {
    rt::ControlDesc c;
    c.use = b;
    c.type = rt::ControlType::Button;
    c.text = b + 1;
    w.controls.push_back(c);
  }
  if (withLocatorEntry) {
    rt::ControlDesc e;
    e.use = "?BRT:NAME";
    e.type = rt::ControlType::Entry;
    e.picture = "@s20";
    e.variable = BindField(BRT, "BRT:NAME");
    w.controls.push_back(e);
  }
  return w;
}

constexpr char kFormat[] = "80L(2)|M~Имя~@s20@";
constexpr char kTwoColumns[] = "80L(2)|M~Имя~@s20@80L(2)|M~Заметка~@s20@";

BrowseDesc TestBrowse(LocatorKind locator = LocatorKind::Step, const std::string& format = kFormat) {
  BrowseDesc d;
  d.procedure = "Browse:Test";
  d.file = &BRT;
  d.openFiles = [] { return FileOpenCounted(BRT); };
  d.closeFiles = [] { FileCloseCounted(BRT); };
  d.readErrorText = "BrTest";
  d.window = TestWindow(format, locator == LocatorKind::Incremental || locator == LocatorKind::Entry);
  d.fields = {"BRT:NAME", "BRT:NOTE", "BRT:ID"};
  d.orders = {{.key = "BRT:BY_NAME", .locator = locator, .locatorField = "BRT:NAME"}};
  d.insertButton = "?INSERT";
  d.changeButton = "?CHANGE";
  d.deleteButton = "?DELETE";
  d.selectButton = "?SELECT";
  d.closeButton = "?CLOSE";
  d.directionButton = "?CHANGEDIRECT";
  if (locator == LocatorKind::Entry) d.locatorEntry = "?BRT:NAME";
  d.needRecord = {"?CHANGE", "?DELETE", "?CHANGEDIRECT"};
  d.keys = {rt::key::MouseRight, rt::key::MouseLeftDouble, rt::key::Insert, rt::key::Delete, rt::key::CtrlEnter};
  d.form = ScriptedForm;
  return d;
}

class BrowseTest : public MachineryTest {
 protected:
  void SetUp() override {
    SetUpDir("browse");
    DataFileName_BRT = dir_ + "brt.tps";
    g_form = FormScript{};
  }

  // Records named as given, numbered from 1, each with a note.
  void Fill(const std::vector<std::string>& names) {
    files::Create(BRT);
    files::Open(BRT, files::kShared);
    long id = 1;
    for (const std::string& n : names) {
      files::Clear(BRT);
      files::SetInt(BRT, "BRT:ID", id++);
      files::SetString(BRT, "BRT:NAME", n);
      files::SetString(BRT, "BRT:NOTE", "note " + n);
      files::Add(BRT);
      ASSERT_EQ(files::ErrorCode(), 0);
    }
    files::Close(BRT);
  }
  void FillNumbered(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back(i < 10 ? "R0" + std::to_string(i) : "R" + std::to_string(i));
    Fill(names);
  }

  void Open(const BrowseDesc& desc) {
    desc_ = desc;
    drv_.Start([this] { Browse(desc_).Run(); });
    ASSERT_TRUE(drv_.Settle());
    w_ = drv_.Find("BRT$BROWSE");
    ASSERT_NE(w_, 0u);
  }

  std::vector<std::string> Page() {
    std::vector<std::string> out;
    for (const auto& r : drv_.Rows(w_, "?LIST")) out.push_back(r.fields.at(0));
    return out;
  }
  std::string Selected() {
    long s = drv_.ReadLong(w_, "?LIST", Prop::Selected);
    auto p = Page();
    return s >= 1 && s <= static_cast<long>(p.size()) ? p[static_cast<size_t>(s - 1)] : std::string();
  }
  static std::vector<std::string> Range(int from, int to, std::vector<int> skip = {}) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) {
      if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
      out.push_back(i < 10 ? "R0" + std::to_string(i) : "R" + std::to_string(i));
    }
    return out;
  }
  void Scroll(EventCode e, int times = 1) {
    for (int i = 0; i < times; ++i) ASSERT_TRUE(drv_.Scroll(w_, "?LIST", e));
  }
  bool Disabled(const char* use) { return drv_.ReadLong(w_, use, Prop::Disable) != 0; }

  BrowseDesc desc_;
  rt::WindowId w_ = 0;
};

TEST_F(BrowseTest, EmptyFileOffersOnlyInsertAndInsertCallsTheFormWithRequest1) {
  Fill({});
  Open(TestBrowse());
  EXPECT_TRUE(Page().empty());
  EXPECT_EQ(drv_.ReadLong(w_, "?LIST", Prop::Selected), 0);
  EXPECT_TRUE(Disabled("?CHANGE"));
  EXPECT_TRUE(Disabled("?DELETE"));
  EXPECT_TRUE(Disabled("?CHANGEDIRECT"));
  EXPECT_FALSE(Disabled("?INSERT"));

  // A double click and Delete do nothing on an empty page.
  ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::Delete));
  EXPECT_TRUE(g_form.requests.empty());

  // The right button: the popup's only enabled item is Insert.
  drv_.QueuePopupChoice(1);
  ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::MouseRight));
  auto popups = drv_.popups();
  ASSERT_EQ(popups.size(), 1u);
  std::vector<std::pair<std::string, bool>> items;
  for (const auto& it : popups[0])
    if (!it.separator) items.emplace_back(it.text, it.disabled);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (std::pair<std::string, bool>{"&Добавить", false}));
  for (size_t i = 1; i < items.size(); ++i) EXPECT_TRUE(items[i].second) << items[i].first;
  EXPECT_EQ(items[4].first, "&Направление [>");
  ASSERT_EQ(g_form.requests, std::vector<long>{request::Insert});

  // The Insert key still works; a completed insert selects the new record.
  g_form.insertName = "NEW";
  ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::Insert));
  EXPECT_EQ(g_form.requests.back(), request::Insert);
  EXPECT_EQ(Page(), std::vector<std::string>{"NEW"});
  EXPECT_EQ(Selected(), "NEW");
  EXPECT_FALSE(Disabled("?CHANGE"));
}

TEST_F(BrowseTest, PagingKeepsTheSelectionOnItsLineAndStopsAtTheEnd) {
  FillNumbered(20);
  Open(TestBrowse());
  EXPECT_EQ(Page(), Range(1, 10));
  EXPECT_EQ(Selected(), "R01");
  Scroll(EventCode::ScrollUp);  // row 1 at the start of the file: nothing
  EXPECT_EQ(Page(), Range(1, 10));
  EXPECT_EQ(Selected(), "R01");

  Scroll(EventCode::ScrollDown, 16);
  EXPECT_EQ(Page(), Range(8, 17));
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 2));
  EXPECT_EQ(Selected(), "R09");

  Scroll(EventCode::PageDown);  // three records left: the selection moves seven rows
  EXPECT_EQ(Page(), Range(11, 20));
  EXPECT_EQ(Selected(), "R19");

  Scroll(EventCode::ScrollDown);
  EXPECT_EQ(Selected(), "R20");
  Scroll(EventCode::ScrollDown);
  EXPECT_EQ(Page(), Range(11, 20));
  EXPECT_EQ(Selected(), "R20");

  Scroll(EventCode::PageUp);
  EXPECT_EQ(Page(), Range(1, 10));
  Scroll(EventCode::ScrollBottom);
  EXPECT_EQ(Page(), Range(11, 20));
  EXPECT_EQ(Selected(), "R20");
  Scroll(EventCode::ScrollTop);
  EXPECT_EQ(Page(), Range(1, 10));
  EXPECT_EQ(Selected(), "R01");
}

// The wheel moves the rows under the selection, as lists on a desktop do:
// the selected record keeps the highlight while it is in view, and the
// edge row takes it once it is out of view; End and Home go to the last and
// the first record, as Ctrl with them does.
TEST_F(BrowseTest, TheWheelScrollsTheRowsAndEndAndHomeGoToTheEnds) {
  FillNumbered(20);
  Open(TestBrowse());
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 4));
  ASSERT_EQ(Selected(), "R04");
  ASSERT_TRUE(drv_.Wheel(w_, "?LIST", 3));
  EXPECT_EQ(Page(), Range(4, 13));
  EXPECT_EQ(Selected(), "R04");
  ASSERT_TRUE(drv_.Wheel(w_, "?LIST", 3));
  EXPECT_EQ(Page(), Range(7, 16));
  EXPECT_EQ(Selected(), "R07") << "the first row in view takes the highlight";
  ASSERT_TRUE(drv_.Wheel(w_, "?LIST", 30));
  EXPECT_EQ(Page(), Range(11, 20));
  ASSERT_TRUE(drv_.Wheel(w_, "?LIST", -2));
  EXPECT_EQ(Page(), Range(9, 18));
  EXPECT_EQ(Selected(), "R11");
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 5));
  EXPECT_EQ(Selected(), "R13");

  ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::End));
  EXPECT_EQ(Page(), Range(11, 20));
  EXPECT_EQ(Selected(), "R20");
  ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::Home));
  EXPECT_EQ(Page(), Range(1, 10));
  EXPECT_EQ(Selected(), "R01");
}

TEST_F(BrowseTest, DeletingRowsOfAFullPage) {
  struct Case {
    const char* what;
    long row;  // row of the page R05..R14 to delete
    std::vector<std::string> page;
    std::string selected;
  };
  const std::vector<Case> cases = {
      {"the last row", 10, Range(5, 15, {14}), "R13"},
      {"row 4", 4, Range(5, 15, {8}), "R09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillNumbered(20);
    Open(TestBrowse());
    Scroll(EventCode::ScrollDown, 13);
    ASSERT_EQ(Page(), Range(5, 14));
    ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", c.row));
    ASSERT_TRUE(drv_.Press(w_, "?DELETE"));
    EXPECT_EQ(g_form.requests.back(), request::Delete);
    EXPECT_EQ(Page(), c.page);
    EXPECT_EQ(Selected(), c.selected);
    ASSERT_TRUE(drv_.Press(w_, "?CLOSE"));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
}

TEST_F(BrowseTest, ACancelledFormLeavesPageAndSelection) {
  FillNumbered(20);
  Open(TestBrowse());
  Scroll(EventCode::ScrollDown, 12);
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 3));
  const auto page = Page();
  g_form.answer = 2;
  ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::CtrlEnter));
  EXPECT_EQ(g_form.requests, std::vector<long>{request::Change});
  EXPECT_EQ(Page(), page);
  EXPECT_EQ(Selected(), page[2]);
}

TEST_F(BrowseTest, ARecordDeletedElsewhereIsNotReplacedByAnother) {
  FillNumbered(20);
  Open(TestBrowse());
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 5));  // R05
  // Another station deletes R05 while the page shows it.
  files::Open(BRT, files::kShared);
  files::SetString(BRT, "BRT:NAME", "R05");
  files::Get(BRT, "BRT:BY_NAME");
  ASSERT_EQ(files::ErrorCode(), 0);
  files::Delete(BRT);
  ASSERT_EQ(files::ErrorCode(), 0);

  ASSERT_TRUE(drv_.Press(w_, "?DELETE"));
  EXPECT_EQ(g_form.deleteError, files::kNoRecord);  // nothing current to delete
  EXPECT_EQ(files::Records(BRT), 19);
  for (const char* name : {"R04", "R06", "R01", "R20"}) {
    files::Clear(BRT);
    files::SetString(BRT, "BRT:NAME", name);
    files::Get(BRT, "BRT:BY_NAME");
    EXPECT_EQ(files::ErrorCode(), 0) << name;
  }
  files::Close(BRT);
  EXPECT_EQ(Page(), Range(1, 11, {5}));
}

TEST_F(BrowseTest, SelectorOpensAtTheBuffersValueAndHandsTheWholeRecordBack) {
  FillNumbered(20);
  struct Result {
    long response = 0;
    std::string name, note;
    long id = 0;
  };
  static Result result;
  static BrowseDesc desc;
  desc = TestBrowse();
  result = Result{};
  drv_.Start([] {
    FileOpenCounted(BRT);
    files::Clear(BRT);
    files::SetString(BRT, "BRT:NAME", "R07A");  // between R07 and R08
    CallRequest() = request::Select;
    Browse(desc).Run();
    result.response = CallResponse();
    result.name = files::GetString(BRT, "BRT:NAME");
    result.note = files::GetString(BRT, "BRT:NOTE");
    result.id = files::GetInt(BRT, "BRT:ID");
    FileCloseCounted(BRT);
  });
  ASSERT_TRUE(drv_.Settle());
  w_ = drv_.Find("BRT$BROWSE");
  EXPECT_EQ(Selected(), "R08");
  EXPECT_EQ(Page().front(), "R08");
  EXPECT_FALSE(Disabled("?SELECT"));
  EXPECT_EQ(drv_.Read(w_, "?SELECT", Prop::Hide), "0");
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 3));
  ASSERT_TRUE(drv_.Press(w_, "?SELECT"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result.response, 1);
  EXPECT_EQ(result.name, "R10");
  EXPECT_EQ(result.note, "note R10");  // not a page field: read again from the file
  EXPECT_EQ(result.id, 10);

  // An ordinary browse hides its select button and closes with 2.
  Open(TestBrowse());
  EXPECT_EQ(drv_.Read(w_, "?SELECT", Prop::Hide), "1");
}

TEST_F(BrowseTest, StepLocatorCyclesThroughTheNamesOfOneLetter) {
  Fill({"Anna", "Boris", "Kate", "Kira", "Lena", "Oleg", "Zoe"});
  Open(TestBrowse(LocatorKind::Step));
  struct Step {
    rt::KeyCode key;
    const char* selected;
  };
  const std::vector<Step> steps = {
      {'K', "Kate"}, {'K', "Kira"}, {'K', "Kate"},  // back to the first after the last
      {'M', "Oleg"},                               // no name with M: the next record
      {'Z', "Zoe"},  {'Z', "Zoe"},                 // the last record stays
      {'Y', "Zoe"},  {'A', "Anna"},
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(drv_.Key(w_, "?LIST", s.key));
    EXPECT_EQ(Selected(), s.selected) << static_cast<char>(s.key);
  }
}

// Russian names are typed on a Russian keyboard: the letter comes as the
// typed character, not as a Latin key code.
TEST_F(BrowseTest, LocatorsTakeTheTypedCyrillicLetter) {
  Fill({"Анна", "Борис", "Иванов", "Игорь", "Петров"});
  Open(TestBrowse(LocatorKind::Step));
  const std::vector<std::pair<const char*, const char*>> steps = {
      {"и", "Иванов"}, {"И", "Игорь"}, {"и", "Иванов"}, {"п", "Петров"}, {"а", "Анна"}, {"в", "Иванов"}};  // no name with В: the next one
  for (const auto& [typed, selected] : steps) {
    ASSERT_TRUE(drv_.TypeChar(w_, "?LIST", typed));
    EXPECT_EQ(Selected(), selected) << typed;
  }
}

TEST_F(BrowseTest, IncrementalLocatorTakesTypedLetters) {
  Fill({"Иванов", "Игорь", "Петров"});
  Open(TestBrowse(LocatorKind::Incremental));
  ASSERT_TRUE(drv_.TypeChar(w_, "?LIST", "и"));
  ASSERT_TRUE(drv_.TypeChar(w_, "?LIST", "г"));
  EXPECT_EQ(Selected(), "Игорь");
}

TEST_F(BrowseTest, IncrementalLocatorKeepsThirtyCharactersAndCountsEveryOne) {
  Fill({"AAAA", "Kate", "Kira", "Lena"});
  BrowseDesc d = TestBrowse(LocatorKind::Incremental);
  d.afterRefresh = [](Browse& b) {
    g_locator = b.locatorText();
    g_locatorCount = b.locatorCount();
  };
  Open(d);
  auto shown = [&] { return std::string(text::TrimRight(drv_.Read(w_, "?BRT:NAME"))); };
  ASSERT_TRUE(drv_.Key(w_, "?LIST", 'K'));
  EXPECT_EQ(Selected(), "Kate");
  ASSERT_TRUE(drv_.Key(w_, "?LIST", 'I'));
  EXPECT_EQ(Selected(), "Kira");
  EXPECT_EQ(shown(), "KI");
  ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::Backspace));
  EXPECT_EQ(shown(), "K");
  ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::Backspace));
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(Selected(), "AAAA");

  for (int i = 0; i < 32; ++i) ASSERT_TRUE(drv_.Key(w_, "?LIST", 'B'));
  EXPECT_EQ(shown(), std::string(20, 'B'));  // the entry shows the field's 20
  EXPECT_EQ(g_locator, std::string(30, 'B'));
  EXPECT_EQ(g_locatorCount, 32);
  // 32 typed, 30 kept: two Backspaces change nothing kept, the third does.
  const std::vector<std::pair<size_t, long>> back = {{30, 31}, {30, 30}, {29, 29}};
  for (const auto& [kept, count] : back) {
    ASSERT_TRUE(drv_.Key(w_, "?LIST", rt::key::Backspace));
    EXPECT_EQ(g_locator, std::string(kept, 'B'));
    EXPECT_EQ(g_locatorCount, count);
  }
  EXPECT_EQ(Selected(), "Kate");  // "BBB..." locates the first name not below it
  // A scroll clears what was typed: the next letter starts a new search.
  Scroll(EventCode::ScrollUp);
  ASSERT_TRUE(drv_.Key(w_, "?LIST", 'L'));
  EXPECT_EQ(Selected(), "Lena");
  EXPECT_EQ(shown(), "L");
}

TEST_F(BrowseTest, EntryLocatorPositionsOnTheTypedName) {
  Fill({"Anna", "Boris", "Kate", "Kira", "Lena"});
  Open(TestBrowse(LocatorKind::Entry));
  ASSERT_TRUE(drv_.Type(w_, "?BRT:NAME", "ki"));
  EXPECT_EQ(Selected(), "Kira");
  EXPECT_EQ(std::string(text::TrimRight(drv_.Read(w_, "?BRT:NAME"))), "");  // blanked after the refresh
  ASSERT_TRUE(drv_.Type(w_, "?BRT:NAME", ""));  // blank: nothing moves
  EXPECT_EQ(Selected(), "Kira");
}

TEST_F(BrowseTest, DirectionToggleRebuildsThePageAroundTheSelection) {
  FillNumbered(20);
  Open(TestBrowse());
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 4));  // R04
  ASSERT_TRUE(drv_.Press(w_, "?CHANGEDIRECT"));
  EXPECT_EQ(drv_.Read(w_, "?CHANGEDIRECT", Prop::Text), "&Направление <]");
  EXPECT_EQ(Selected(), "R04");
  auto page = Page();
  ASSERT_EQ(page.size(), 10u);
  // Descending: R04 and the three below it, then filled upwards to a full page.
  EXPECT_EQ(page.front(), "R10");
  EXPECT_EQ(page.back(), "R01");
  ASSERT_TRUE(drv_.Press(w_, "?CHANGEDIRECT"));
  EXPECT_EQ(drv_.Read(w_, "?CHANGEDIRECT", Prop::Text), "&Направление [>");
  EXPECT_EQ(Selected(), "R04");
}

TEST_F(BrowseTest, KeptFormatRoundTripsUntilTheDesignChanges) {
  FillNumbered(3);
  auto TestBrowse = [](LocatorKind locator, const std::string& format) {
    BrowseDesc d = core::TestBrowse(locator, format);
    d.keptFormat = true;
    return d;
  };
  Open(TestBrowse(LocatorKind::Step, kTwoColumns));
  // The popup's column submenu: items 6 and 7, both ticked; hide column 2.
  drv_.QueuePopupChoice(7);
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 1, rt::key::MouseRight));
  ASSERT_EQ(drv_.popups().size(), 1u);
  const rt::PopupItem submenu = drv_.popups()[0].back();
  ASSERT_EQ(submenu.text, "Колонки");
  ASSERT_EQ(submenu.children.size(), 2u);
  EXPECT_TRUE(submenu.children[1].checked);
  const std::string hidden = drv_.Read(w_, "?LIST", Prop::Format);
  EXPECT_EQ(rt::ParseListFormat(hidden).columns.at(1).width, 0);
  ASSERT_TRUE(drv_.Press(w_, "?CLOSE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(GETINI("Browse:Test", "?Browse:1", "", SettingsFile), hidden);
  EXPECT_EQ(GETINI("Browse:Test", "?Browse:1:Original", "", SettingsFile), kTwoColumns);

  // Reopened with the same design: the user's format comes back, and the
  // hidden column shows again with its designed width.
  Open(TestBrowse(LocatorKind::Step, kTwoColumns));
  EXPECT_EQ(drv_.Read(w_, "?LIST", Prop::Format), hidden);
  drv_.QueuePopupChoice(7);
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 1, rt::key::MouseRight));
  EXPECT_FALSE(drv_.popups().back().back().children[1].checked);
  EXPECT_EQ(rt::ParseListFormat(drv_.Read(w_, "?LIST", Prop::Format)).columns.at(1).width, 80);
  drv_.QueuePopupChoice(7);
  ASSERT_TRUE(drv_.ChooseRow(w_, "?LIST", 1, rt::key::MouseRight));
  ASSERT_TRUE(drv_.Press(w_, "?CLOSE"));
  ASSERT_TRUE(drv_.WaitAllEnded());

  // A changed design (another header text) drops the user's format, in
  // the settings file too as the list opens: a program killed before the
  // list closes does not bring the old header back with the new design.
  const std::string redesigned = "80L(2)|M~Имя~@s20@80L(2)|M~Примечание~@s20@";
  Open(TestBrowse(LocatorKind::Step, redesigned));
  EXPECT_EQ(drv_.Read(w_, "?LIST", Prop::Format), redesigned);
  EXPECT_EQ(GETINI("Browse:Test", "?Browse:1:Original", "", SettingsFile), redesigned);
  EXPECT_EQ(GETINI("Browse:Test", "?Browse:1", "", SettingsFile), redesigned);
}

TEST_F(BrowseTest, FailuresOfTheViewAndOfReadsAreWarned) {
  FillNumbered(20);
  // A view that cannot be opened: warning 36, and the browse stays open.
  BrowseDesc bad = TestBrowse();
  bad.orders[0].key = "BRT:BY_NOTHING";
  drv_.QueueMessageAnswer(rt::button::Ok);
  drv_.QueueMessageAnswer(rt::button::Ok);
  Open(bad);
  EXPECT_GE(CountMessages("#407"), 1u);
  EXPECT_EQ(drv_.messages().front().caption, "#477");
  EXPECT_TRUE(drv_.IsOpen(w_));
  ASSERT_TRUE(drv_.Press(w_, "?CLOSE"));
  ASSERT_TRUE(drv_.WaitAllEnded());

  // A read that fails while the page fills: warning 35, and the browse closes.
  BrowseDesc d = TestBrowse();
  d.onEvent = [](Browse&, const rt::Event& e) {
    if (e.code != EventCode::User) return false;
    files::Close(BRT);  // every further read of the thread fails
    return true;
  };
  Open(d);
  ASSERT_TRUE(drv_.Post(w_, EventCode::User));
  drv_.QueueMessageAnswer(rt::button::Ok);
  Scroll(EventCode::PageDown);
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(drv_.messages().back().caption, "#475");
  EXPECT_FALSE(drv_.IsOpen(w_));
}

TEST_F(BrowseTest, DesignMinimumKeepsTheWindowAtLeastItsDesignSize) {
  FillNumbered(3);
  BrowseDesc d = TestBrowse();
  d.sizing = BrowseSizing::DesignMinimum;
  Open(d);
  EXPECT_EQ(drv_.Read(w_, "", Prop::Resize), "1");
  ASSERT_TRUE(drv_.Resize(w_, {0, 0, 100, 50}));
  EXPECT_EQ(drv_.ReadLong(w_, "", Prop::Width), 300);
  EXPECT_EQ(drv_.ReadLong(w_, "", Prop::Height), 200);
  ASSERT_TRUE(drv_.Resize(w_, {0, 0, 400, 250}));
  EXPECT_EQ(drv_.ReadLong(w_, "", Prop::Width), 400);
}

TEST(ScrollStopsTest, StopsSpreadBetweenTheBounds) {
  struct Case {
    const char* low;
    const char* high;
    const char* first;
    const char* last;
  };
  const std::vector<Case> cases = {
      {"АБРАМОВ", "ЯКОВЛЕВ", "АБРА", "ЯКОВ"},
      {"ИВАНОВ", "ИВАНОВ", "ИВАНОВ    ", "ИВАНОВЯЯЯЯ"},
      {"Абрамов", "яковлев", "АБРА", "ЯКОВ"},
  };
  for (const Case& c : cases) {
    ScrollStops s;
    s.Setup(c.low, c.high, 20);
    std::vector<std::string> stops;
    for (int i = 0; i < 100; ++i) stops.push_back(s.Next());
    EXPECT_EQ(stops.front(), c.first) << c.low;
    EXPECT_EQ(stops.back(), c.last) << c.low;
  }
  ScrollStops s;
  s.Setup("АБРАМОВ", "ЯКОВЛЕВ", 20);
  std::string middle;
  for (int i = 0; i < 50; ++i) middle = s.Next();
  // The middle of А..Я lies among the letters П and Р.
  EXPECT_TRUE(middle.rfind("О", 0) == 0 || middle.rfind("П", 0) == 0 || middle.rfind("Р", 0) == 0) << middle;
  EXPECT_EQ(ScrollStops::Alphabet().size(), 26u + 14u + 32u);
}

TEST_F(BrowseTest, DraggingTheThumbLocatesTheStopsName) {
  std::vector<std::string> names;
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string(1, c) + "name");
  Fill(names);
  BrowseDesc d = TestBrowse(LocatorKind::Step);
  d.thumbStops = true;
  Open(d);
  ASSERT_TRUE(drv_.Scroll(w_, "?LIST", EventCode::ScrollDrag, 50));
  const std::string s = Selected();
  ASSERT_FALSE(s.empty());
  EXPECT_GE(s[0], 'L');
  EXPECT_LE(s[0], 'O');
  ASSERT_TRUE(drv_.Scroll(w_, "?LIST", EventCode::ScrollDrag, 100));
  EXPECT_EQ(Selected(), "Zname");
  ASSERT_TRUE(drv_.Scroll(w_, "?LIST", EventCode::ScrollDrag, 1));
  EXPECT_EQ(Selected(), "Aname");
}

TEST(KeyCharacterTest, LettersDigitsAndSpace) {
  EXPECT_EQ(KeyCharacter('K'), "K");
  EXPECT_EQ(KeyCharacter('K' | rt::key::Shift), "K");
  EXPECT_EQ(KeyCharacter('7'), "7");
  EXPECT_EQ(KeyCharacter(0x63), "3");
  EXPECT_EQ(KeyCharacter(rt::key::Space), " ");
  EXPECT_EQ(KeyCharacter('K' | rt::key::Ctrl), "");
  EXPECT_EQ(KeyCharacter(rt::key::Down), "");
  // the typed character wins, in upper case
  EXPECT_EQ(KeyCharacter(rt::key::Character, "ж"), "Ж");
  EXPECT_EQ(KeyCharacter('B', "и"), "И");
  EXPECT_EQ(KeyCharacter('K', "k"), "K");
  EXPECT_EQ(KeyCharacter(rt::key::Character), "");
  EXPECT_EQ(KeyCharacter(rt::key::Character | rt::key::Ctrl, "ж"), "");
}

}  // namespace
}  // namespace kest::core
