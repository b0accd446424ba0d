/*
 * Checks which rows the view of a report kind yields, and how a filter and an order change them,
 * against a small inventory put into the files before each fixture test. Rows opens the view,
 * steps it until an error code ends the loop, and builds each text from the record buffers that
 * the step filled. Filters and orders are expressions over bound names, so the names are bound in
 * an open scope before such a view is opened. The last two tests need no inventory: they split
 * order strings and look at the bound names alone.
 */
#include "reports/report_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/tests/startup_fixture.h"
#include "reports/tests/kinds_fixture.h"
#include "platform/expr/expr.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::reports {
namespace {

std::string S(const files::Declaration& d, const char* field) {
  return std::string(text::TrimRight(files::GetString(d, field)));
}

// The kinds' station, with two departments, two items and two installed
// programs of one of them.
class ReportViewsTest : public testing::KindsStation {
 protected:
  void SetUp() override {
    KindsStation::SetUp();
    Department("0010", "Бухгалтерия");
    Department("0011", "Склад");  // no equipment
    Item(10, "0010", "0010", "Системный блок", "A1", 5, "10");
    Item(11, "0011", "0010", "Принтер", "B2", 0, "");  // no software, no vendor
    Software(10, 10, 5, 100);
    Software(11, 10, 3, 101);  // revised earlier: first in SFT:BY_HARD
    Put(core::VND, {{"VND:ID", 5}}, {{"VND:NAME", "Dell"}});
    Put(core::TYP, {}, {{"TYP:ID", "10"}, {"TYP:NAME", "Компьютер"}});
    Put(core::SSFT, {{"SSFT:ID", 100}}, {{"SSFT:NAME", "LibreOffice"}});
    Put(core::SSFT, {{"SSFT:ID", 101}}, {{"SSFT:NAME", "Firefox"}});
    expr::PushScope();
  }
  void TearDown() override {
    // The view goes first, while the scope with the names its expressions use and the station's
    // files are still there.
    view_.Close();
    expr::PopScope();
    KindsStation::TearDown();
  }

  // The icon is -5 for every item, a value NotProjectedFieldsAreNotRead can tell from its own 77,
  // and the serial number serves as the computer name too.
  static void Item(long hid, const char* id, const char* tree, const char* name, const char* sno, long vend,
                   const char* type) {
    Put(core::HRD, {{"HRD:HID", hid}, {"HRD:VEND:ID", vend}, {"HRD:ICON", -5}},
        {{"HRD:ID", id}, {"HRD:TREE:ID", tree}, {"HRD:NAME", name}, {"HRD:SNO", sno}, {"HRD:TYPE:ID", type},
         {"HRD:COMPUTERNAME", sno}});
  }
  static void Software(long id, long hard, long revised, long catalogue) {
    Put(core::SFT, {{"SFT:ID", id}, {"SFT:HARD:ID", hard}, {"SFT:DATE_REV", revised}, {"SFT:SSOFT:ID", catalogue}},
        {});
  }

  std::vector<std::string> Rows(ReportKind kind, std::string_view order = {}, std::string_view filter = {}) {
    OpenKindView(view_, kind, order, filter);
    EXPECT_EQ(files::ErrorCode(), 0);
    std::vector<std::string> out;
    // Any error code ends the loop, the end of the view included.
    for (view_.Next(); files::ErrorCode() == 0; view_.Next()) {
      std::string row = S(core::TR, "TR:NAME");
      if (kind != ReportKind::Tree)
        row += "/" + S(core::HRD, "HRD:NAME") + "/" + S(core::VND, "VND:NAME") + "/" + S(core::TYP, "TYP:NAME");
      if (kind == ReportKind::Soft) row += "/" + S(core::SSFT, "SSFT:NAME");
      out.push_back(row);
    }
    return out;
  }

  files::View view_;
};

TEST_F(ReportViewsTest, RowsOfTheThreeKinds) {
  EXPECT_EQ(Rows(ReportKind::Tree), (std::vector<std::string>{"Бухгалтерия", "Склад"}));
  // A record without a match below it still gives a row with empty parts: the printer has vendor 0
  // and no type, and the second department has no equipment at all, hence "Склад///".
  EXPECT_EQ(Rows(ReportKind::Hard), (std::vector<std::string>{"Бухгалтерия/Системный блок/Dell/Компьютер",
                                                              "Бухгалтерия/Принтер//", "Склад///"}));
  EXPECT_EQ(Rows(ReportKind::Soft),
            (std::vector<std::string>{"Бухгалтерия/Системный блок/Dell/Компьютер/Firefox",
                                      "Бухгалтерия/Системный блок/Dell/Компьютер/LibreOffice",
                                      "Бухгалтерия/Принтер///", "Склад////"}));
}

TEST_F(ReportViewsTest, NotProjectedFieldsAreNotRead) {
  // The buffers are filled before the view opens: a field the view leaves out keeps 77 although
  // the stored record has -5.
  files::SetInt(core::HRD, "HRD:ICON", 77);
  files::SetString(core::HRD, "HRD:COMPUTERNAME", "untouched");
  OpenKindView(view_, ReportKind::Hard, {}, {});
  view_.Next();
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(S(core::HRD, "HRD:NAME"), "Системный блок");
  EXPECT_EQ(files::GetInt(core::HRD, "HRD:ICON"), 77);
  // the computer's name is a field of the equipment reports: it is read
  EXPECT_NE(S(core::HRD, "HRD:COMPUTERNAME"), "untouched");
}

TEST_F(ReportViewsTest, FilterAndOrderThroughTheBoundNames) {
  BindKindNames(ReportKind::Hard);
  EXPECT_EQ(Rows(ReportKind::Hard, {}, "HRD:SNO = 'A1'"),
            (std::vector<std::string>{"Бухгалтерия/Системный блок/Dell/Компьютер"}));
  // A leading minus sorts downwards, so B2 comes before A1.
  EXPECT_EQ(Rows(ReportKind::Hard, "-HRD:SNO"),
            (std::vector<std::string>{"Бухгалтерия/Принтер//", "Бухгалтерия/Системный блок/Dell/Компьютер",
                                      "Склад///"}));
  // A sort item with a comma inside its call stays one item.
  EXPECT_EQ(Rows(ReportKind::Tree, "SUB(TR:Name,1,1), TR:ID"), (std::vector<std::string>{"Бухгалтерия", "Склад"}));
}

TEST(ReportViews, SplitOrder) {
  EXPECT_EQ(SplitOrder("A,B"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(SplitOrder("SUB(TR:Name,1,3),-HRD:SNO"), (std::vector<std::string>{"SUB(TR:Name,1,3)", "-HRD:SNO"}));
  // A comma inside quotes does not split, blanks around an item are cut and an empty item is
  // dropped, so three commas here leave two items.
  EXPECT_EQ(SplitOrder("'a,b' & X , ,Y"), (std::vector<std::string>{"'a,b' & X", "Y"}));
  EXPECT_TRUE(SplitOrder("  ").empty());
}

TEST(ReportViews, TreeBindsTheNineDepartmentNames) {
  // A plain TEST has no fixture to open a scope, so it pushes and pops its own.
  expr::PushScope();
  BindKindNames(ReportKind::Tree);
  EXPECT_TRUE(expr::IsBound("TR:Name"));
  EXPECT_TRUE(expr::IsBound("tr:is_op"));
  EXPECT_FALSE(expr::IsBound("HRD:SNO"));
  expr::Evaluate("HRD:SNO");
  EXPECT_EQ(expr::ErrorCode(), expr::kBadExpression);
  expr::PopScope();
}

}  // namespace
}  // namespace kest::reports
