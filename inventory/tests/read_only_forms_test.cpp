// Every form behind a right, called to change a stored record by users who
// hold each right in turn: the form takes typing only from a user who may
// change the record; to any other it shows the record read-only (no field
// takes typing, OK and the buttons that change the record are disabled)
// and says why in its title, its tips and its status messages, so that
// nothing is typed only to be refused at OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/file_access.h"
#include "core/procedure_frame.h"
#include "inventory/inventory.h"
#include "inventory/tests/directory_fixture.h"

namespace kest::inventory {
namespace {

namespace rt = kest::runtime;
namespace right = core::right;
using rt::Prop;

// A user of the table: his surname and the one right he holds (0: an
// operator without any of the rights the forms ask for).
struct Holder {
  long id;
  const char* family;
  int right;
};
const Holder kUsers[] = {
    {1, "Админов", right::Administrator},
    {2, "Операторов", right::Operator},
    {3, "Структуров", right::Structure},
    {4, "Справочников", right::References},
};

// A form of the table: how it is called on its record, the right a change
// needs, what the refusal says, an entry to type into and the buttons that
// change the record.
struct FormCase {
  const char* procedure;
  const char* label;  // its window
  int (*open)();
  int (*close)();
  const files::Declaration* file;
  const char* key;
  int right;
  const char* refusal;
  const char* entry;
  std::vector<const char*> buttons;
};

class ReadOnlyFormsTest : public testing::DirectoryStation {
 protected:
  void SetUp() override {
    DirectoryStation::SetUp();
    static const bool registered = [] {
      RegisterInventoryProcedures();
      return true;
    }();
    (void)registered;
    std::vector<core::testing::Account> accounts;
    for (const Holder& u : kUsers) accounts.push_back({.id = u.id, .family = u.family, .password = "", .rights = {u.right}});
    Accounts(accounts);
    Kind(10, "Компьютеры");
    Type("10", "Компьютер", 5, 10);
    Vendor(10, "Acme");
    Software(10, "Офис");
    Add(core::TR, {{core::TR_ID, std::string("0010")}, {core::TR_NAME, std::string("Бухгалтерия")},
                   {core::TR_TREELEVEL, std::int64_t{1}}});
    Add(core::HRD, {{core::HRD_HID, std::int64_t{1}}, {core::HRD_ID, std::string("00100010")},
                    {core::HRD_TREE_ID, std::string("0010")}, {core::HRD_NAME, std::string("PC-1")},
                    {core::HRD_TREELEVEL, std::int64_t{1}}, {core::HRD_TYPE_ID, std::string("10")}});
    Add(core::SFT, {{core::SFT_ID, std::int64_t{1}}, {core::SFT_HARD_ID, std::int64_t{1}},
                    {core::SFT_SSOFT_ID, std::int64_t{10}}});
  }

  // Calls the form on the first record of its file, as its browse does.
  rt::WindowId Call(const FormCase& f) {
    drv().Start([f] {
      f.open();
      files::Set(*f.file, f.key);
      files::Next(*f.file);
      core::CallRequest() = core::request::Change;
      (*rt::FindProcedure(f.procedure))();
      f.close();
    });
    EXPECT_TRUE(drv().Settle());
    return drv().Find(f.label);
  }
};

TEST_F(ReadOnlyFormsTest, AFormOpensReadOnlyForAUserWithoutItsRightAndSaysWhy) {
  const char* kStructure = "Недостаточно прав: Изменение структуры предприятия";
  const char* kReferences = "Недостаточно прав: Работа со справочниками";
  const std::vector<FormCase> forms = {
      {"Update:HRD", "HRD$FORM", &core::FileOpen_HRD, &core::FileClose_HRD, &core::HRD, core::HRD_BY_HID,
       right::Structure, kStructure, "?HRD:NAME", {"?B4", "?B5", "?B6"}},
      {"Update:SOFT", "SFT$FORM", &core::FileOpen_SFT, &core::FileClose_SFT, &core::SFT, core::SFT_BY_ID,
       right::Structure, kStructure, "?SFT:DATE_IN", {"?BUTTON4"}},
      {"Update:Type", "P35$QUICKWINDOW", &core::FileOpen_TYP, &core::FileClose_TYP, &core::TYP, core::TYP_BY_ID,
       right::References, kReferences, "?TYP:NAME", {"?BUTTON4"}},
      {"Update:TTYPE", "P29$QUICKWINDOW", &core::FileOpen_TTYP, &core::FileClose_TTYP, &core::TTYP, core::TTYP_BY_ID,
       right::References, kReferences, "?TTYP:NAME", {}},
      {"Update:Vend", "P37$FORMWINDOW", &core::FileOpen_VND, &core::FileClose_VND, &core::VND, core::VND_BY_ID,
       right::References, kReferences, "?VND:NAME", {}},
      {"Update:SSoft", "P34$QUICKWINDOW", &core::FileOpen_SSFT, &core::FileClose_SSFT, &core::SSFT, core::SSFT_BY_ID,
       right::References, kReferences, "?SSFT:NAME", {}},
      // the record of the first account, the administrator's: his own to him
      {"View:USR", "P25$QUICKWINDOW", &core::FileOpen_USR_, &core::FileClose_USR_, &core::USR_, core::USR_BY_ID,
       right::Administrator, "Для этого нужны права администратора.", "?USR_:FAMILY", {"?BUTTON4"}},
  };
  for (const FormCase& f : forms) {
    for (const Holder& u : kUsers) {
      SCOPED_TRACE(std::string(f.procedure) + " for " + u.family);
      LogIn(u.family);
      const bool may = u.right == f.right || u.right == right::Administrator;
      const rt::WindowId w = Call(f);
      ASSERT_NE(w, 0u) << "no form opened";
      const std::string title = drv().Read(w, "", Prop::Text);
      EXPECT_EQ(title.find("(только просмотр)") != std::string::npos, !may) << title;
      EXPECT_EQ(drv().Type(w, f.entry, "Новое"), may);
      EXPECT_EQ(drv().ReadLong(w, "?OK", Prop::Disable), may ? 0 : 1);
      for (const char* b : f.buttons) EXPECT_EQ(drv().ReadLong(w, b, Prop::Disable), may ? 0 : 1) << b;
      if (!may) {
        EXPECT_EQ(drv().Read(w, "?OK", Prop::Tip), f.refusal);
        EXPECT_EQ(drv().Read(w, f.entry, Prop::Msg), f.refusal);
        EXPECT_FALSE(drv().Press(w, "?OK"));
        EXPECT_EQ(drv().ReadLong(w, "?CANCEL", Prop::Disable), 0);
      }
      EXPECT_TRUE(drv().messages().empty()) << drv().messages().back().text;
      ASSERT_TRUE(drv().Press(w, "?CANCEL"));
      ASSERT_TRUE(drv().WaitAllEnded());
    }
  }
}

}  // namespace
}  // namespace kest::inventory
