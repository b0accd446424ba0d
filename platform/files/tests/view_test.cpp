#include "platform/files/view.h"

#include <string>
#include <vector>

#include "platform/files/tests/fixture.h"
#include "platform/text/text.h"

namespace kest::files::testing {
namespace {

class ViewTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Open(PPL, kShared);
    Open(ORD, kShared);
    AddPerson(PPL, 3, "Carol", "Omsk");
    AddPerson(PPL, 1, "Alice", "Tver");
    AddPerson(PPL, 2, "Bob", "Perm");
    AddOrder(10, 1, "pen");
    AddOrder(11, 3, "ink");
    AddOrder(12, 1, "desk");
    AddOrder(13, 9, "nobody's");
  }
  void TearDown() override {
    view_.Close();
    StoreTest::TearDown();
  }
  static void AddOrder(int id, int who, const std::string& text) {
    Clear(ORD);
    SetInt(ORD, "ORD:ID", id);
    SetInt(ORD, "ORD:WHO", who);
    SetString(ORD, "ORD:TEXT", text);
    Add(ORD);
    ASSERT_EQ(ErrorCode(), 0);
  }
  // People with their orders; the orders project only their text.
  static ViewDesc PeopleWithOrders() {
    return ViewDesc{{{.file = &PPL, .key = "PPL:BY_ID"},
                     {.file = &ORD, .key = "ORD:BY_WHO", .link = {"PPL:ID"}, .parent = 0,
                      .fields = {"ORD:ID", "ORD:TEXT"}}}};
  }
  // Every row as "name:order text".
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (view_.Next(); ErrorCode() == 0; view_.Next()) {
      out.push_back(std::string(text::TrimRight(GetString(PPL, "PPL:NAME"))) + ":" +
                    std::string(text::TrimRight(GetString(ORD, "ORD:TEXT"))));
    }
    EXPECT_EQ(ErrorCode(), kNoRecord);
    return out;
  }

  View view_;
};
KEST_ON_BOTH_STORES(ViewTest);

TEST_P(ViewTest, OuterJoinInKeyOrder) {
  view_.Open(PeopleWithOrders());
  ASSERT_EQ(ErrorCode(), 0);
  // Bob has no orders and still comes once, with the order cleared; the
  // order of nobody is not reached from any person.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice:pen", "Alice:desk", "Bob:", "Carol:ink"}));
}

TEST_P(ViewTest, OnlyProjectedFieldsAreSet) {
  view_.Open(PeopleWithOrders());
  SetInt(ORD, "ORD:WHO", 77);  // not projected: no row touches it
  view_.Next();
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(GetInt(ORD, "ORD:ID"), 10);
  EXPECT_EQ(GetInt(ORD, "ORD:WHO"), 77);
}

TEST_P(ViewTest, FilterAndSort) {
  // Orders by text descending; numbers compare as numbers.
  AddOrder(14, 2, "9");
  AddOrder(15, 2, "10");
  view_.Open(
      PeopleWithOrders(), [] { return GetInt(ORD, "ORD:ID") != 0; },
      [] {
        const std::string t(text::TrimRight(GetString(ORD, "ORD:TEXT")));
        const bool numeric = !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
        return std::vector<SortItem>{{numeric ? SortItem{std::stod(t), false} : SortItem{t, false}}};
      });
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bob:9", "Bob:10", "Alice:desk", "Carol:ink", "Alice:pen"}));
  view_.Open(PeopleWithOrders(), {}, [] {
    return std::vector<SortItem>{{std::string(GetString(PPL, "PPL:CITY")), true}};
  });
  // Descending by city; Alice's two rows keep their walk order.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice:pen", "Alice:desk", "Bob:9", "Bob:10", "Carol:ink"}));
}

TEST_P(ViewTest, SiblingsPairAndChildrenOfAMissingParentAreMissing) {
  Open(APPL, kShared);
  // Under each person: the orders, and beside them the person read again
  // through the second declaration; under each order, whoever placed it.
  ViewDesc desc = PeopleWithOrders();
  desc.files.push_back({.file = &APPL, .key = "APPL:BY_ID", .link = {"ORD:WHO"}, .parent = 1});
  view_.Open(desc);
  std::vector<std::string> rows;
  for (view_.Next(); ErrorCode() == 0; view_.Next()) {
    rows.push_back(std::string(text::TrimRight(GetString(ORD, "ORD:TEXT"))) + "/" +
                   std::string(text::TrimRight(GetString(APPL, "APPL:NAME"))));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"pen/Alice", "desk/Alice", "/", "ink/Carol"}));
  Close(APPL);
}

TEST_P(ViewTest, OrdersLookUpTheirPersonByAUniqueKey) {
  // Alice and nobody are each looked up twice: the second lookup finds
  // the same, a person or none.
  AddOrder(14, 9, "stray");
  view_.Open(ViewDesc{{{.file = &ORD, .key = "ORD:BY_ID"},
                       {.file = &PPL, .key = "PPL:BY_ID", .link = {"ORD:WHO"}, .parent = 0,
                        .fields = {"PPL:NAME"}}}});
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice:pen", "Carol:ink", "Alice:desk", ":nobody's", ":stray"}));
}

TEST_P(ViewTest, ATextLinkTakesItsRangeAsKeysCompareTexts) {
  // Case and trailing blanks aside, "ALICE  " names both Alices, in the
  // order of the name key (the record order among equal names).
  AddPerson(PPL, 4, "alice", "Kazan");
  AddOrder(20, 0, "ALICE  ");
  view_.Open(ViewDesc{{{.file = &ORD, .key = "ORD:BY_ID"},
                       {.file = &PPL, .key = "PPL:BY_NAME", .link = {"ORD:TEXT"}, .parent = 0,
                        .fields = {"PPL:CITY"}}}});
  ASSERT_EQ(ErrorCode(), 0);
  std::vector<std::string> rows;
  for (view_.Next(); ErrorCode() == 0; view_.Next()) {
    rows.push_back(std::string(text::TrimRight(GetString(ORD, "ORD:TEXT"))) + ":" +
                   std::string(text::TrimRight(GetString(PPL, "PPL:CITY"))));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"pen:", "ink:", "desk:", "nobody's:", "ALICE:Tver", "ALICE:Kazan"}));
}

TEST_P(ViewTest, StatesAndVanishedRecords) {
  view_.Next();
  EXPECT_EQ(ErrorCode(), kNotOpen);
  view_.Open(PeopleWithOrders());
  EXPECT_EQ(view_.Rows(), 4u);
  // Another writer deletes an order after the view was made: its row goes.
  Clear(ORD);
  SetInt(ORD, "ORD:ID", 12);
  Get(ORD, "ORD:BY_ID");
  Delete(ORD);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Alice:pen", "Bob:", "Carol:ink"}));
  view_.Reset();
  EXPECT_EQ(Rows().size(), 3u);
  view_.Close();
  view_.Close();
  EXPECT_FALSE(view_.IsOpen());
}

TEST_P(ViewTest, EmptyPrimaryGivesNoRow) {
  Close(PPL);
  Create(PPL);
  Open(PPL, kShared);
  view_.Open(PeopleWithOrders());
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace kest::files::testing
