// A window that refuses what the user asked says why, where the user looks:
// the control to act on takes the focus and its message (shown in the
// frame's status bar) is the reason, or a box tells it. A beep alone is
// heard by nobody.
#include <functional>
#include <string>

#include "core/refusal.h"
#include "core/tests/refusal_check.h"
#include "inventory/searches.h"
#include "inventory/tests/directory_fixture.h"
#include "inventory/tests/inventory_fixture.h"

namespace kest::inventory {
namespace {

namespace rt = kest::runtime;
using core::testing::SaysWhy;

// The directories' forms, each opened for a new entry from its list.
class DirectoryRefusals : public testing::DirectoryStation {};

TEST_F(DirectoryRefusals, EachFormSaysWhyItRefusesAnEntry) {
  const struct {
    const char* procedure;
    const char* list;
    const char* form;
    const char* entry;   // the name entry of the form
    std::string typed;   // what the user leaves there before OK
    long why;
  } cases[] = {
      {"Browse:Vend", "P8$QUICKWINDOW", "P37$FORMWINDOW", "?VND:NAME", "", core::kTypeTheName},
      {"Browse:Type", "P47$QUICKWINDOW", "P35$QUICKWINDOW", "?TYP:NAME", "", core::kTypeTheName},
      {"Browse:TType", "P1$QUICKWINDOW", "P29$QUICKWINDOW", "?TTYP:NAME", "", core::kTypeTheName},
      // more than the entry holds is refused as it is typed
      {"Browse:Vend", "P8$QUICKWINDOW", "P37$FORMWINDOW", "?VND:NAME", std::string(300, 'x'), 8006},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.procedure) + " " + c.typed.substr(0, 3));
    const rt::WindowId list = Open(c.procedure, c.list);
    ASSERT_NE(list, 0u);
    ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::Insert));
    const rt::WindowId form = drv().Find(c.form);
    ASSERT_NE(form, 0u);
    const long beeps = drv().beeps();
    ASSERT_TRUE(drv().Type(form, c.entry, c.typed));
    if (c.typed.empty()) {
      ASSERT_TRUE(drv().Press(form, "?OK"));
    }
    ASSERT_TRUE(drv().Settle());
    EXPECT_TRUE(drv().IsOpen(form));
    EXPECT_EQ(drv().beeps(), beeps + 1);
    EXPECT_TRUE(SaysWhy(drv(), form, c.entry, c.why));
    ASSERT_TRUE(drv().Press(form, "?CANCEL"));
    ASSERT_TRUE(drv().Close(list));
    ASSERT_TRUE(drv().WaitAllEnded());
  }
}

// The structure window and the windows it opens.
class StructureRefusals : public testing::InventoryStation {
 protected:
  void SetUp() override {
    InventoryStation::SetUp();
    AddType("PC", "Компьютер", 1, 5);
    AddDepartment({.id = "0010", .name = "Бухгалтерия"});
    AddDepartment({.id = "00100010", .name = "Касса", .level = 2});
    AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Celeron", .type = "PC", .icon = -5,
             .computer = "BUH-1"});
    AddCatalogue(1, "Microsoft Office");
    SetCounter("HRD:HID", 1);
  }
  rt::WindowId Top(const char* label) {
    EXPECT_TRUE(drv().Settle());
    return drv().Find(label);
  }
};

TEST_F(StructureRefusals, EachRefusalSaysWhy) {
  struct Where {
    rt::WindowId window = 0;  // where the reason is; 0: in a box
    const char* control = nullptr;
  };
  const struct {
    const char* name;
    // Brings the structure window to the refusal; tells where to look.
    std::function<Where(rt::WindowId)> provoke;
    long why;
  } cases[] = {
      {"a department search with nothing to look for",
       [this](rt::WindowId w) {
         EXPECT_TRUE(drv().Type(w, "?FINDSTR", ""));
         EXPECT_TRUE(drv().Press(w, "?BUTTON4"));
         return Where{w, "?FINDSTR"};
       },
       8008},
      {"an installed program with no catalogue program",
       [this](rt::WindowId w) {
         EXPECT_TRUE(drv().ChooseTab(w, "?SHEET2", 2));
         EXPECT_TRUE(drv().ChooseRow(w, "?LIST3", 1));
         EXPECT_TRUE(drv().Press(w, "?BUTTON8"));
         const rt::WindowId form = Top("SFT$FORM");
         EXPECT_TRUE(drv().Press(form, "?OK"));
         return Where{form, "?BUTTON4"};
       },
       8009},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const rt::WindowId w = OpenTree();
    ASSERT_NE(w, 0u);
    const long beeps = drv().beeps();
    const Where at = c.provoke(w);
    ASSERT_TRUE(drv().Settle());
    EXPECT_EQ(drv().beeps(), beeps + 1);
    ASSERT_NE(at.window, 0u);
    EXPECT_TRUE(SaysWhy(drv(), at.window, at.control, c.why));
    if (at.window != w) {
      ASSERT_TRUE(drv().Press(at.window, "?CANCEL"));
    }
    Finish(w);
  }
}

TEST_F(StructureRefusals, ADepartmentWithSubDepartmentsIsNotDeletedAndTheBoxSaysWhy) {
  const rt::WindowId w = OpenTree();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
  drv().QueueMessageAnswer(rt::button::Yes);  // delete it?
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Press(w, "?BUTTON3"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_FALSE(drv().messages().empty());
  EXPECT_EQ(drv().messages().back().text, core::WindowText(1951));
  EXPECT_TRUE(ReadDepartment("0010").found);
  Finish(w);
}

TEST_F(StructureRefusals, TakingAFoundItemFromAnEmptyListSaysWhy) {
  drv().Start([] { (void)Find_Hard("no such item"); });
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("P21$WINDOW");
  ASSERT_NE(w, 0u);
  for (int tick = 0; tick < 1000 && drv().ReadLong(w, "?STOP", rt::Prop::Hide) == 0; ++tick)
    ASSERT_TRUE(drv().Advance(10));
  ASSERT_TRUE(drv().Settle());
  ASSERT_TRUE(drv().Rows(w, "?LIST1").empty());
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Key(w, "?LIST1", rt::key::Enter));  // the found entry taken from an empty list
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_TRUE(drv().IsOpen(w));
  EXPECT_TRUE(SaysWhy(drv(), w, "?LIST1", 8020));
  ASSERT_TRUE(drv().Press(w, "?CLOSE"));
  EXPECT_TRUE(drv().WaitAllEnded());
}

}  // namespace
}  // namespace kest::inventory
