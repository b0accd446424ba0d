// The equipment types and kinds as a user meets them: the type browse with
// its two tabs, the type form with its kind combo and icon, the re-stamp
// of item icons, the kind browse with its typed locator and the kind form.
#include <sqlite3.h>

#include <cmath>

#include "core/procedure_frame.h"
#include "inventory/tests/directory_fixture.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/list_format.h"

namespace kest::inventory {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::DirectoryStation;
using testing::FaultBy;

constexpr const char* kTypes = "P47$QUICKWINDOW";
constexpr const char* kTypeForm = "P35$QUICKWINDOW";
constexpr const char* kKinds = "P1$QUICKWINDOW";
constexpr const char* kKindForm = "P29$QUICKWINDOW";

long g_icon = 0;
long PickFixed() { return g_icon; }

class TypesTest : public DirectoryStation {
 protected:
  rt::WindowId Types() { return Open("Browse:Type", kTypes); }
  // The type list's names (second column with icons shown).
  std::vector<std::string> TypeNames(rt::WindowId w) { return Names(w, "?BROWSE:1", core::ShowIcons ? 2 : 1); }
  // Inserts a type through the browse's form; the form is left to the caller
  // when it stays open.
  rt::WindowId InsertForm(rt::WindowId list) {
    EXPECT_TRUE(drv().Press(list, "?INSERT:3"));
    return drv().Find(kTypeForm);
  }
};

TEST_F(TypesTest, AFreshDataSetNumbersTypesFromTenAndAddsAKindTypedInTheCombo) {
  const rt::WindowId list = Types();
  ASSERT_NE(list, 0u);
  EXPECT_EQ(drv().Read(list, "", Prop::Text), Text(1965));
  rt::WindowId form = InsertForm(list);
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Type(form, "?TYP:NAME", "Принтер"));
  ASSERT_TRUE(drv().Type(form, "?TTYPE:TEMP", "Сканеры"));
  // the combo's own Accepted asks at once; the kind form opens with the name
  Box asked = Answer(rt::button::Yes);
  ASSERT_TRUE(asked.shown);
  EXPECT_EQ(asked.text, Text(2234));
  EXPECT_EQ(asked.caption, Text(632));
  const rt::WindowId kind = drv().Find(kKindForm);
  ASSERT_NE(kind, 0u);
  EXPECT_EQ(drv().Read(kind, "?TTYP:NAME"), "Сканеры");
  ASSERT_TRUE(drv().Press(kind, "?OK"));
  EXPECT_FALSE(drv().IsOpen(kind));
  EXPECT_EQ(drv().Read(form, "?TTYPE:TEMP"), "Сканеры");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(Rows(core::TTYP, {core::TTYP_ID, core::TTYP_NAME}), (std::vector<std::string>{"10|Сканеры"}));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ID, core::TYP_NAME, core::TYP_TYPES}),
            (std::vector<std::string>{"10|Принтер|10"}));

  // the next type takes the next code; a known kind is taken without a question
  form = InsertForm(list);
  ASSERT_TRUE(drv().Type(form, "?TYP:NAME", "Монитор"));
  ASSERT_TRUE(drv().Type(form, "?TTYPE:TEMP", "сканеры"));
  const size_t shown = drv().messages().size();
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(drv().messages().size(), shown);
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ID, core::TYP_TYPES}), (std::vector<std::string>{"10|10", "11|10"}));
  EXPECT_EQ(TypeNames(list), (std::vector<std::string>{"Монитор", "Принтер"}));
}

// A kind added from the type form among others is the one the kind list
// then has selected, also when its name was changed in the kind form; the
// type is saved with it.
TEST_F(TypesTest, AKindAddedFromTheTypeFormIsSelectedInItsList) {
  // (numbers the counter of kinds does not give first)
  Kind(20, "Дисковые накопители");
  Kind(21, "Мониторы");
  const rt::WindowId list = Types();
  const rt::WindowId form = InsertForm(list);
  ASSERT_NE(form, 0u);
  // the field of the kind is named a kind, as its form is
  EXPECT_EQ(drv().Read(form, "?STRING2", Prop::Text), "Вид оборудования:");
  EXPECT_EQ(drv().Read(form, "?TTYPE:TEMP", Prop::Tip), "Вид оборудования");
  ASSERT_TRUE(drv().Type(form, "?TYP:NAME", "Ноутбук"));
  ASSERT_TRUE(drv().Type(form, "?TTYPE:TEMP", "компьютеры"));
  ASSERT_TRUE(Answer(rt::button::Yes).shown);
  const rt::WindowId kind = drv().Find(kKindForm);
  ASSERT_NE(kind, 0u);
  EXPECT_EQ(drv().Read(kind, "", Prop::Text), "Вид оборудования");
  EXPECT_EQ(drv().Read(kind, "?TTYP:NAME:PROMPT", Prop::Text), "Вид оборудования:");
  ASSERT_TRUE(drv().Type(kind, "?TTYP:NAME", "Компьютеры и ноутбуки"));
  ASSERT_TRUE(drv().Press(kind, "?OK"));
  EXPECT_FALSE(drv().IsOpen(kind));
  EXPECT_EQ(drv().Read(form, "?TTYPE:TEMP"), "Компьютеры и ноутбуки");
  EXPECT_EQ(drv().Read(form, "?TTYPE:TEMP", Prop::From), "Дисковые накопители|Компьютеры и ноутбуки|Мониторы");
  EXPECT_EQ(drv().ReadLong(form, "?TTYPE:TEMP", Prop::Selected), 2);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_NAME, core::TYP_TYPES}), (std::vector<std::string>{"Ноутбук|10"}));
}

TEST_F(TypesTest, AnUnknownKindAnsweredNoStopsTheSaveWithTheFocusOnTheCombo) {
  const rt::WindowId list = Types();
  const rt::WindowId form = InsertForm(list);
  ASSERT_TRUE(drv().Type(form, "?TYP:NAME", "Принтер"));
  ASSERT_TRUE(drv().Press(form, "?OK"));  // a blank combo asks too
  Box asked = Answer(rt::button::No);
  ASSERT_TRUE(asked.shown);
  EXPECT_EQ(asked.text, Text(2234));
  EXPECT_TRUE(drv().IsOpen(form));
  EXPECT_EQ(drv().Find(kKindForm), 0u);
  EXPECT_EQ(Focus(form), drv().ControlOf(form, "?TTYPE:TEMP"));
  EXPECT_TRUE(Rows(core::TYP, {core::TYP_ID}).empty());
  EXPECT_TRUE(Rows(core::TTYP, {core::TTYP_ID}).empty());
}

TEST_F(TypesTest, ANameLikeAnotherButForCaseOrBlankIsRefused) {
  Kind(10, "Принтеры");
  Type("50", "Принтер", 0, 10);
  const rt::WindowId list = Types();
  const rt::WindowId form = InsertForm(list);
  ASSERT_TRUE(drv().Type(form, "?TYP:NAME", "ПРИНТЕР"));
  ASSERT_TRUE(drv().Type(form, "?TTYPE:TEMP", "Принтеры"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  Box dup = Answer(rt::button::Ok);
  ASSERT_TRUE(dup.shown);
  EXPECT_TRUE(dup.text.ends_with(" ключе По алфавиту")) << dup.text;  // the key named in the interface language
  EXPECT_TRUE(drv().IsOpen(form));
  EXPECT_EQ(drv().Read(form, "?TYP:NAME"), "ПРИНТЕР");
  EXPECT_EQ(Focus(form), drv().ControlOf(form, "?TYP:NAME"));

  // a blank name would be listed nowhere: refused before anything is written
  ASSERT_TRUE(drv().Type(form, "?TYP:NAME", ""));
  const long beeps = drv().beeps();
  const size_t shown = drv().messages().size();
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_EQ(drv().messages().size(), shown);
  EXPECT_TRUE(drv().IsOpen(form));
  EXPECT_EQ(Focus(form), drv().ControlOf(form, "?TYP:NAME"));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ID}), (std::vector<std::string>{"50"}));
  // the counter value the insert drew stays drawn; no second type exists
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  EXPECT_FALSE(drv().IsOpen(form));
}

// The items of a type with icon 5: two follow the type, one has its own
// icon, one none; an item of another type follows that type.
class RestampTest : public TypesTest {
 protected:
  void SetUp() override {
    TypesTest::SetUp();
    Kind(10, "Принтеры");
    Type("10", "Принтер", 5, 10);
    Type("11", "Сканер", 5, 10);
    Item("1", "10", -5);
    Item("2", "10", 12);
    Item("3", "10", 0);
    Item("4", "11", -5);
    Item("5", "10", -5);
    g_icon = 7;
    SetIconPicker(&PickFixed);
  }
  // Opens the first type (Принтер) for change and gives it icon 7.
  rt::WindowId ChangeIcon() {
    const rt::WindowId list = Types();
    EXPECT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));
    EXPECT_TRUE(drv().Press(list, "?CHANGE:3"));
    const rt::WindowId form = drv().Find(kTypeForm);
    EXPECT_NE(form, 0u);
    EXPECT_EQ(drv().Read(form, "?IMAGE1", Prop::Text), dir_ + "icon.dll[5]");
    EXPECT_TRUE(drv().Press(form, "?BUTTON4"));
    EXPECT_EQ(drv().Read(form, "?IMAGE1", Prop::Text), dir_ + "icon.dll[" + std::to_string(g_icon) + "]");
    return form;
  }
  std::vector<std::string> Icons() { return Rows(core::HRD, {core::HRD_ID, core::HRD_ICON}); }
};

TEST_F(RestampTest, ANewIconReachesTheItemsThatShowTheTypesIcon) {
  const rt::WindowId form = ChangeIcon();
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ID, core::TYP_ICON}), (std::vector<std::string>{"10|7", "11|5"}));
  EXPECT_EQ(Icons(), (std::vector<std::string>{"1|-7", "2|12", "3|0", "4|-5", "5|-7"}));
  EXPECT_TRUE(drv().messages().empty());
}

// A type merged into another: its items take the other's code, as the
// type key then finds them (the key's folded column written with it), and
// the type is gone.
TEST_F(RestampTest, ATypeMergedIntoAnotherMovesItsItemsWhereItsKeyFindsThem) {
  const rt::WindowId list = Types();
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));  // Принтер, 10
  ASSERT_TRUE(drv().Press(list, "?CONNECT"));
  const rt::WindowId merge = drv().Find("P1$WINDOW");
  ASSERT_NE(merge, 0u);
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Сканер"));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ConfirmMerge();
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(drv().IsOpen(merge));
  EXPECT_EQ(Rows(core::HRD, {core::HRD_ID, core::HRD_TYPE_ID}),
            (std::vector<std::string>{"1|11", "2|11", "3|11", "4|11", "5|11"}));
  const std::string folded = "\"k$TYPE:ID\"";
  EXPECT_EQ(Query(core::HRD, "SELECT count(*) FROM data WHERE " + folded + " = '11'"), std::vector<std::string>{"5"});
  EXPECT_EQ(Query(core::HRD, "SELECT count(*) FROM data WHERE " + folded + " = '10'"), std::vector<std::string>{"0"});
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ID}), std::vector<std::string>{"11"});
  ASSERT_TRUE(drv().Close(list));
}

TEST_F(RestampTest, AKeptIconOrACancelReStampsNothing) {
  rt::WindowId form = ChangeIcon();
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  g_icon = 5;
  form = ChangeIcon();
  ASSERT_TRUE(drv().Type(form, "?TYP:NAME", "Принтер лазерный"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_NAME, core::TYP_ICON}),
            (std::vector<std::string>{"Принтер лазерный|5", "Сканер|5"}));
  EXPECT_EQ(Icons(), (std::vector<std::string>{"1|-5", "2|12", "3|0", "4|-5", "5|-5"}));
}

TEST_F(RestampTest, ItemsHeldByAnotherStationKeepTheirIconsAndTheUserIsTold) {
  const std::string items = std::string(text::TrimRight(*core::HRD.path));
  const std::string types = std::string(text::TrimRight(*core::TYP.path));
  // another station takes the items once the type has been written
  bool typeWritten = false;
  FaultBy held([&](files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) {
    if (op == files::FaultOp::Write && path == types) typeWritten = true;
    return typeWritten && op == files::FaultOp::Lock && path == items ? SQLITE_BUSY : 0;
  });
  const rt::WindowId form = ChangeIcon();
  files::SetFaults(&held);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Advance(11000));
  Box box = Answer(rt::button::Ok);
  files::SetFaults(nullptr);
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text, Text(8));
  EXPECT_EQ(box.caption, Text(9));
  EXPECT_EQ(box.icon, rt::icon::Hand);
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ID, core::TYP_ICON}), (std::vector<std::string>{"10|7", "11|5"}));
  EXPECT_EQ(Icons(), (std::vector<std::string>{"1|-5", "2|12", "3|0", "4|-5", "5|-5"}));
}

TEST_F(TypesTest, TheKindTabListsOnlyTheChosenKindAndInsertsIntoIt) {
  Kind(10, "Мониторы");
  Kind(11, "Принтеры");
  Type("50", "Матричный", 0, 11);
  Type("51", "ЭЛТ", 0, 10);
  Type("52", "Лазерный", 0, 11);
  Type("53", "Без вида", 0, 0);
  const rt::WindowId list = Types();
  EXPECT_EQ(TypeNames(list), (std::vector<std::string>{"Без вида", "Лазерный", "Матричный", "ЭЛТ"}));
  ASSERT_TRUE(drv().ChooseTab(list, "?CURRENTTAB", 2));
  EXPECT_TRUE(Names(list, "?BROWSE:1").empty());
  for (const char* use : {"?CHANGE:3", "?DELETE:3", "?CHANGEDIRECT"})
    EXPECT_EQ(drv().ReadLong(list, use, Prop::Disable), 1) << use;
  EXPECT_EQ(drv().ReadLong(list, "?CONNECT", Prop::Disable), 0);
  EXPECT_EQ(drv().Read(list, "?TEMP:TTYP", Prop::From), "Мониторы|Принтеры");

  ASSERT_TRUE(drv().Type(list, "?TEMP:TTYP", "Принтеры"));
  EXPECT_EQ(TypeNames(list), (std::vector<std::string>{"Матричный", "Лазерный"}));
  EXPECT_EQ(drv().ReadLong(list, "?CHANGE:3", Prop::Disable), 0);
  ASSERT_TRUE(drv().Type(list, "?TEMP:TTYP", "Мониторы"));
  EXPECT_EQ(TypeNames(list), (std::vector<std::string>{"ЭЛТ"}));

  // an insert here belongs to the kind shown
  const rt::WindowId form = InsertForm(list);
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().Read(form, "?TTYPE:TEMP"), "Мониторы");
  ASSERT_TRUE(drv().Type(form, "?TYP:NAME", "ЖК"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_NAME, core::TYP_TYPES}).back(), "ЖК|10");
  EXPECT_EQ(TypeNames(list), (std::vector<std::string>{"ЭЛТ", "ЖК"}));
  // back in the name order an insert starts without a kind
  ASSERT_TRUE(drv().ChooseTab(list, "?CURRENTTAB", 1));
  const rt::WindowId plain = InsertForm(list);
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(drv().Read(plain, "?TTYPE:TEMP"), "");
  ASSERT_TRUE(drv().Press(plain, "?CANCEL"));
}

// In the kind tab End shows the chosen kind's last types, with more of
// them than a page and other kinds on both sides, and Home its first.
TEST_F(TypesTest, EndAndHomeInTheKindTabGoToTheEndsOfTheChosenKind) {
  Kind(10, "Мониторы");
  Kind(11, "Принтеры");
  Kind(12, "Сканеры");
  Type("50", "ЭЛТ", 0, 10);
  for (int i = 1; i <= 40; ++i) Type(std::to_string(100 + i), "Принтер " + std::to_string(i), 0, 11);
  Type("60", "Планшетный", 0, 12);
  const rt::WindowId list = Types();
  ASSERT_TRUE(drv().ChooseTab(list, "?CURRENTTAB", 2));
  ASSERT_TRUE(drv().Type(list, "?TEMP:TTYP", "Принтеры"));
  auto selected = [&] {
    const std::vector<std::string> names = TypeNames(list);
    const long sel = drv().ReadLong(list, "?BROWSE:1", Prop::Selected);
    if (sel < 1 || sel > static_cast<long>(names.size())) return std::string("(none of ") + std::to_string(names.size()) + ")";
    return names[static_cast<size_t>(sel - 1)];
  };
  EXPECT_EQ(selected(), "Принтер 1");
  for (const rt::KeyCode end : {rt::key::End, rt::key::Ctrl | rt::key::End}) {
    ASSERT_TRUE(drv().Key(list, "?BROWSE:1", end));
    EXPECT_EQ(selected(), "Принтер 40");
    EXPECT_GT(TypeNames(list).size(), 1u);
    ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::Home));
    EXPECT_EQ(selected(), "Принтер 1");
  }
}

TEST_F(TypesTest, WithoutIconsTheFirstColumnShowsTheNumbersAndTheIconButtonGivesNone) {
  core::ShowIcons = 0;  // the picker gives 0 at once, without a window
  Kind(10, "Принтеры");
  Type("10", "Принтер", 5, 10);
  Type("11", "Сканер", 0, 10);
  const rt::WindowId list = Types();
  EXPECT_EQ(drv().Read(list, "?BROWSE:1", Prop::Format).substr(0, 8), "32L(2)~" + Text(18).substr(0, 1));
  ASSERT_EQ(drv().Rows(list, "?BROWSE:1").size(), 2u);
  EXPECT_EQ(Names(list, "?BROWSE:1", 0), (std::vector<std::string>{"5", "0"}));
  // the column shows the number, and nothing for a type without an icon
  const rt::ListFormat shown = rt::ParseListFormat(drv().Read(list, "?BROWSE:1", Prop::Format));
  const auto rows = drv().Rows(list, "?BROWSE:1");
  EXPECT_EQ(text::Trim(rt::CellOf(shown, 0, rows[0]).text), "5");
  EXPECT_EQ(text::Trim(rt::CellOf(shown, 0, rows[1]).text), "");
  EXPECT_EQ(Names(list, "?BROWSE:1", 1), (std::vector<std::string>{"Принтер", "Сканер"}));
  EXPECT_EQ(drv().Read(list, "?BROWSE:1", Prop::IconList, 5), "");
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  const rt::WindowId form = drv().Find(kTypeForm);
  EXPECT_EQ(drv().Read(form, "?IMAGE1", Prop::Text), dir_ + "icon.dll[5]");
  ASSERT_TRUE(drv().Press(form, "?BUTTON4"));
  // no icon: the form shows the library's first picture, the list nothing
  EXPECT_EQ(drv().Read(form, "?IMAGE1", Prop::Text), dir_ + "icon.dll[0]");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ICON}), (std::vector<std::string>{"0", "0"}));
}

TEST_F(TypesTest, WithIconsEveryIconNumberInUseGetsOneIconTableEntry) {
  Type("10", "Принтер", 5);
  Type("11", "Сканер", 7);
  Type("12", "Плоттер", 5);
  const rt::WindowId list = Types();
  EXPECT_EQ(drv().Read(list, "?BROWSE:1", Prop::IconList, 5), dir_ + "icon.dll[5]");
  EXPECT_EQ(drv().Read(list, "?BROWSE:1", Prop::IconList, 7), dir_ + "icon.dll[7]");
  EXPECT_EQ(drv().ReadLong(list, "?BROWSE:1", Prop::LineHeight),
            std::lround(static_cast<double>(rt::DefaultLineHeight()) * 1.3));
  // icon number, icon-table entry, name
  const auto rows = drv().Rows(list, "?BROWSE:1");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fields[0], "5");
  EXPECT_EQ(rows[0].fields[1], "5");
  EXPECT_EQ(rows[0].fields[2], "Плоттер");
}

TEST_F(TypesTest, WithoutTheRightAnInsertIsRefusedAndTheSelectorStillSelects) {
  User({});
  Type("10", "Принтер");
  Type("11", "Сканер");
  const rt::WindowId list = Types();
  ASSERT_TRUE(drv().Press(list, "?INSERT:3"));
  Box refused = Answer(rt::button::Ok);
  ASSERT_TRUE(refused.shown);
  EXPECT_EQ(refused.text, Text(1919) + " " + Text(1518));
  EXPECT_EQ(drv().Find(kTypeForm), 0u);
  EXPECT_TRUE(Query(core::ID, "SELECT * FROM data").empty()) << "no counter value drawn";
  ASSERT_TRUE(drv().Close(list));

  // the type selector of the item form: the buffer names the type shown first
  long response = 0;
  std::string chosen;
  drv().Start([&] {
    core::FileOpen_TYP();
    files::Clear(core::TYP);
    files::SetString(core::TYP, core::TYP_ID, "11");
    files::Get(core::TYP, core::TYP_BY_ID);
    core::CallRequest() = core::request::Select;
    Browse_Type();
    response = core::CallResponse();
    chosen = std::string(text::TrimRight(files::GetString(core::TYP, core::TYP_NAME)));
    core::FileClose_TYP();
  });
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId selector = drv().Find(kTypes);
  ASSERT_NE(selector, 0u);
  EXPECT_EQ(drv().ReadLong(selector, "?SELECT:2", Prop::Hide), 0);
  EXPECT_EQ(drv().ReadLong(selector, "?BROWSE:1", Prop::Selected), 2);
  ASSERT_TRUE(drv().Press(selector, "?SELECT:2"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(response, 1);
  EXPECT_EQ(chosen, "Сканер");
}

// ---- kinds ---------------------------------------------------------------------------

class KindsTest : public DirectoryStation {
 protected:
  void SetUp() override {
    DirectoryStation::SetUp();
    Kind(10, "Мониторы");
    Kind(11, "Принтеры");
    Kind(12, "Сканеры");
    Kind(13, "Сетевые");
    Kind(14, "Проекторы");
  }
  rt::WindowId Kinds() { return Open("Browse:TType", kKinds); }
  std::string Selected(rt::WindowId w) {
    const long row = drv().ReadLong(w, "?BROWSE:1", Prop::Selected);
    auto names = Names(w, "?BROWSE:1");
    return row >= 1 && row <= static_cast<long>(names.size()) ? names[static_cast<size_t>(row - 1)] : "";
  }
};

TEST_F(KindsTest, TypedLettersFindTheFirstKindNotBelowThemUntilAScrollClearsThem) {
  const rt::WindowId list = Kinds();
  ASSERT_NE(list, 0u);
  EXPECT_EQ(Names(list, "?BROWSE:1"),
            (std::vector<std::string>{"Мониторы", "Принтеры", "Проекторы", "Сетевые", "Сканеры"}));
  ASSERT_TRUE(drv().TypeChar(list, "?BROWSE:1", "с"));
  EXPECT_EQ(Selected(list), "Сетевые");
  EXPECT_EQ(drv().Read(list, "?TTYP:NAME"), "С");
  ASSERT_TRUE(drv().TypeChar(list, "?BROWSE:1", "к"));
  EXPECT_EQ(Selected(list), "Сканеры");
  ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::Backspace));
  EXPECT_EQ(Selected(list), "Сетевые");
  EXPECT_EQ(drv().Read(list, "?TTYP:NAME"), "С");
  // a scroll clears what was typed: the next letter starts a new search
  ASSERT_TRUE(drv().Scroll(list, "?BROWSE:1", rt::EventCode::ScrollUp));
  EXPECT_EQ(drv().Read(list, "?TTYP:NAME"), "");
  ASSERT_TRUE(drv().TypeChar(list, "?BROWSE:1", "п"));
  EXPECT_EQ(Selected(list), "Принтеры");
  // and so does coming back from the kind form
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  const rt::WindowId form = drv().Find(kKindForm);
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  EXPECT_EQ(drv().Read(list, "?TTYP:NAME"), "");
  ASSERT_TRUE(drv().TypeChar(list, "?BROWSE:1", "м"));
  EXPECT_EQ(Selected(list), "Мониторы");
}

TEST_F(KindsTest, ANameGivenInTheEntryPositionsTheListAndTypingGoesOnFromIt) {
  const rt::WindowId list = Kinds();
  ASSERT_TRUE(drv().Type(list, "?TTYP:NAME", "Пр"));
  EXPECT_EQ(Selected(list), "Принтеры");
  EXPECT_EQ(Focus(list), drv().ControlOf(list, "?BROWSE:1"));
  ASSERT_TRUE(drv().TypeChar(list, "?BROWSE:1", "о"));
  EXPECT_EQ(Selected(list), "Проекторы");
  EXPECT_EQ(drv().Read(list, "?TTYP:NAME"), "ПрО");
}

TEST_F(KindsTest, AKindTypesReferToIsNotDeletedAndCancelKeepsItsForm) {
  Type("10", "ЭЛТ", 0, 10);
  const rt::WindowId list = Kinds();
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));
  ASSERT_TRUE(drv().Press(list, "?DELETE:3"));
  const rt::WindowId form = drv().Find(kKindForm);
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().Read(form, "?TTYP:NAME"), "Мониторы");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  Box refused = Answer(rt::button::Ok);
  ASSERT_TRUE(refused.shown);
  EXPECT_NE(refused.text.find("Type"), std::string::npos) << refused.text;
  EXPECT_EQ(refused.caption, Text(426)) << "warning 13";
  Box retry = Answer(rt::button::Cancel);
  ASSERT_TRUE(retry.shown);
  EXPECT_EQ(retry.text, Text(439));
  EXPECT_TRUE(drv().IsOpen(form));
  EXPECT_EQ(drv().Read(form, "?TTYP:NAME"), "Мониторы");
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  EXPECT_EQ(Rows(core::TTYP, {core::TTYP_ID}).size(), 5u);
}

TEST_F(KindsTest, AFreshKindIsNumberedTenAndABlankNameIsRefused) {
  Exec(core::TTYP, "DELETE FROM data");
  const rt::WindowId list = Kinds();
  EXPECT_EQ(drv().ReadLong(list, "?CHANGE:3", Prop::Disable), 1);
  EXPECT_EQ(drv().ReadLong(list, "?DELETE:3", Prop::Disable), 1);
  EXPECT_EQ(drv().ReadLong(list, "?TTYP:NAME", Prop::Disable), 1);
  ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::Insert));
  const rt::WindowId form = drv().Find(kKindForm);
  ASSERT_NE(form, 0u);
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_TRUE(drv().IsOpen(form));
  ASSERT_TRUE(drv().Type(form, "?TTYP:NAME", "Сканеры"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(Rows(core::TTYP, {core::TTYP_ID, core::TTYP_NAME}), (std::vector<std::string>{"10|Сканеры"}));
  EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{"Сканеры"}));
}

TEST_F(RestampTest, AnItemThatCannotBeWrittenKeepsItsIconAndTheUserIsTold) {
  // The disk fills up as the items go into the journal, at the write of
  // them all and at the first item's: that item's write alone is undone.
  // Items large enough for a page each, so that one item's write is one
  // page going into the journal.
  for (const char* id : {"1", "5"})
    Exec(core::HRD, std::string("UPDATE data SET \"REM\" = printf('%.1000c', 'x') WHERE rtrim(\"ID\") = '") + id + "'");
  const std::string journal = std::string(text::TrimRight(*core::HRD.path)) + "-journal";
  int pages = 0;
  FaultBy fault([&](files::FaultOp op, std::string_view path, std::int64_t offset, std::int64_t) {
    if (op != files::FaultOp::Write || path != journal || offset == 0) return 0;
    return ++pages <= 2 ? SQLITE_FULL : 0;
  });
  const rt::WindowId form = ChangeIcon();
  files::SetFaults(&fault);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  Box box = Answer(rt::button::Ok);
  files::SetFaults(nullptr);
  ASSERT_TRUE(box.shown);
  EXPECT_NE(box.text.find("Hard"), std::string::npos) << box.text;
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(drv().IsOpen(form));
  // the failed item as it was, the other item of the type re-stamped and committed
  EXPECT_EQ(Icons(), (std::vector<std::string>{"1|-5", "2|12", "3|0", "4|-5", "5|-7"}));
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ID, core::TYP_ICON}), (std::vector<std::string>{"10|7", "11|5"}));
}

TEST_F(TypesTest, TheImportsInsertTakesTheNewCodeAndTheRecallKeyTheLastSavedValues) {
  Kind(10, "Принтеры");
  long response = 0;
  std::string code;
  drv().Start([&] {
    core::FileOpenCounted(core::TYP);
    files::Reget(core::TYP, files::Position{});
    files::Clear(core::TYP);
    files::SetString(core::TYP, core::TYP_NAME, "HP LaserJet");
    files::SetInt(core::TYP, core::TYP_TYPES, 10);
    files::SetInt(core::TYP, core::TYP_SOFTREQUIRED, 1);
    core::CallRequest() = core::request::Insert;
    Update_Type();
    response = core::CallResponse();
    code = std::string(text::TrimRight(files::GetString(core::TYP, core::TYP_ID)));
    core::FileCloseCounted(core::TYP);
  });
  ASSERT_TRUE(drv().Settle());
  rt::WindowId form = drv().Find(kTypeForm);
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().Read(form, "?TYP:NAME"), "HP LaserJet");
  EXPECT_EQ(drv().Read(form, "?TTYPE:TEMP"), "Принтеры");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(response, 1);
  EXPECT_EQ(code, "10");

  // the next form recalls the name and the software switch last saved
  const rt::WindowId list = Types();
  form = InsertForm(list);
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().Read(form, "?TYP:SOFTREQUIRED"), "0");
  ASSERT_TRUE(drv().Key(form, "?TYP:NAME", rt::key::Ctrl | rt::key::Quote));
  EXPECT_EQ(drv().Read(form, "?TYP:NAME"), "HP LaserJet");
  {
    rt::BatonLock lock;  // the user moves to the check box
    rt::Window* w = rt::FindWindow(form);
    w->Select(w->Control("?TYP:SOFTREQUIRED"));
  }
  ASSERT_TRUE(drv().Key(form, "?TYP:SOFTREQUIRED", rt::key::Ctrl | rt::key::Quote));
  EXPECT_EQ(drv().Read(form, "?TYP:SOFTREQUIRED"), "1");
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
}

TEST_F(TypesTest, ThePopupOffersSixItemsAndTheMergeEvenOnAnEmptyList) {
  const rt::WindowId list = Types();
  auto items = [&] {
    std::vector<std::pair<std::string, bool>> out;  // text, disabled
    const auto popups = drv().popups();
    for (const auto& it : popups.back())
      if (!it.separator) out.emplace_back(it.text, it.disabled);
    return out;
  };
  drv().QueuePopupChoice(0);
  ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::MouseRight));
  const auto empty = items();
  ASSERT_EQ(empty.size(), 6u);
  const std::vector<bool> emptyDisabled{false, true, true, true, false, true};
  for (size_t i = 0; i < empty.size(); ++i) EXPECT_EQ(empty[i].second, emptyDisabled[i]) << empty[i].first;
  EXPECT_EQ(empty[4].first, Text(1967));
  EXPECT_EQ(empty[5].first, Text(42));
  ASSERT_TRUE(drv().Close(list));

  Type("50", "Принтер");
  const rt::WindowId again = Types();
  drv().QueuePopupChoice(6);  // the direction
  ASSERT_TRUE(drv().ChooseRow(again, "?BROWSE:1", 1, rt::key::MouseRight));
  const auto full = items();
  ASSERT_EQ(full.size(), 6u);
  const std::vector<bool> fullDisabled{false, false, false, true, false, false};  // select: not a selector
  for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(full[i].second, fullDisabled[i]) << full[i].first;
  EXPECT_EQ(drv().Read(again, "?CHANGEDIRECT", Prop::Text), Text(43));
}

}  // namespace
}  // namespace kest::inventory
