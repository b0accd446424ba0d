// The structure window, its forms and the icon picker as a user meets
// them, drawn by the Qt view under the offscreen platform into the test
// output folder: three levels of departments, a computer with its parts and
// software, the department's data, the item and software forms, the
// computer-name dialog and the icon library.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMainWindow>
#include <QStatusBar>

#include <functional>
#include <string>
#include <utility>

#include "apps/kest/tests/screen_fixture.h"
#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/window_texts.h"
#include "inventory/inventory.h"
#include "inventory/searches.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using namespace kest::core;

// Fills the data files with one small enterprise and then drives the program's windows by control
// names through drv_, checking row counts and field texts and saving pictures along the way. The
// writer methods put records straight into the files, so a test logs in first, writes its data and
// only then opens the window that shows it. The expected counts are tied to the rows of
// Enterprise(): adding an item, program or department there changes them. Windows are closed in
// the reverse of the order they were opened. The language number is shared by the process, so the
// tests that switch it put it back.
class InventoryScreens : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    inventory::RegisterInventoryProcedures();
  }
  // The id carries the place in the tree: four characters for each level, with the parent's id as
  // its beginning. So "0010" is at level 1, "00100010" is below it at level 2 and "001000100010"
  // at level 3. The level is stored separately and not derived here, so the caller must keep it
  // equal to the id's length divided by four.
  void Department(const char* id, const char* name, long level, const char* cab = "", double phone = 0,
                  const char* head = "", long icon = 0) {
    Write(TR, [&] {
      files::SetString(TR, TR_ID, id);
      files::SetString(TR, TR_NAME, name);
      files::SetInt(TR, TR_TREELEVEL, level);
      files::SetString(TR, TR_CAB, cab);
      files::SetReal(TR, TR_TELEPHONE, phone);
      files::SetString(TR, TR_FMAN, head);
      files::SetInt(TR, TR_ICON, icon);
    });
  }
  // Items refer to a type by this id, so an id used in Item() should be one written here. The
  // software flag is 1 for the computer alone among the types of Enterprise().
  void Type(const char* id, const char* name, int software, long icon) {
    Write(TYP, [&] {
      files::SetString(TYP, TYP_ID, id);
      files::SetString(TYP, TYP_NAME, name);
      files::SetInt(TYP, TYP_SOFTREQUIRED, software);
      files::SetInt(TYP, TYP_ICON, icon);
    });
  }
  // The id nests like a department's, but within the equipment: "001000120010" is a part of
  // "00100012", which is a part of "0010". The department is fixed to "00100010", so every item
  // written here belongs to the accounting department, and choosing another department would not
  // show it.
  void Item(long hid, const char* id, const char* name, long level, const char* type, long icon,
            const char* computer = "") {
    Write(HRD, [&] {
      files::SetInt(HRD, HRD_HID, hid);
      files::SetString(HRD, HRD_ID, id);
      files::SetString(HRD, HRD_TREE_ID, "00100010");
      files::SetString(HRD, HRD_NAME, name);
      files::SetInt(HRD, HRD_TREELEVEL, level);
      files::SetString(HRD, HRD_TYPE_ID, type);
      files::SetInt(HRD, HRD_ICON, icon);
      files::SetString(HRD, HRD_COMPUTERNAME, computer);
    });
  }
  // Writes two records for one installed program: the catalogue entry, which alone holds the name,
  // and the installation, which ties that entry to the item numbered hard. The shared catalogue
  // number joins them. Each call adds a catalogue entry, so two calls need different catalogue
  // numbers as well as different ids.
  void Software(long id, long hard, long catalogue, const char* name, long revised) {
    Write(SSFT, [&] {
      files::SetInt(SSFT, SSFT_ID, catalogue);
      files::SetString(SSFT, SSFT_NAME, name);
    });
    Write(SFT, [&] {
      files::SetInt(SFT, SFT_ID, id);
      files::SetInt(SFT, SFT_HARD_ID, hard);
      files::SetInt(SFT, SFT_SSOFT_ID, catalogue);
      files::SetInt(SFT, SFT_DATE_REV, revised);
    });
  }
  // The number 3 is what an asset record must hold in AST_VEND_ID to point at this supplier.
  // Enterprise() writes no supplier, so a test that picks one calls this too.
  void Supplier() {
    Write(VND, [] {
      files::SetInt(VND, VND_ID, 3);
      files::SetString(VND, VND_NAME, "Ситилинк");
    });
  }
  // Six items, two programs and four departments are the figures behind the tests' counts. Items 1
  // to 5 have ids that begin with "0010", so they form the computer with its parts, while the
  // printer "0011" stands beside it. An item's icon is its type's icon number negated, for example
  // 5 for the type and -5 for the computer.
  void Enterprise() {
    Department("0010", "Администрация", 1, "1", 0, "", 59);
    Department("00100010", "Бухгалтерия", 2, "214", 2223344, "Петрова А.В.", 1);
    Department("001000100010", "Касса", 3, "215", 0, "", 17);
    Department("0020", "Склад", 1, "", 0, "Иванов И.И.", 56);
    Type("PC", "Компьютер", 1, 5);
    Type("MON", "Монитор", 0, 7);
    Type("PRN", "Принтер", 0, 8);
    Type("KBD", "Клавиатура", 0, 9);
    Type("HDD", "Диск", 0, 11);
    Type("CPU", "Процессор", 0, 45);
    Item(1, "0010", "Celeron 2.4", 1, "PC", -5, "BUH-1");
    Item(2, "00100010", "Samsung 17\"", 2, "MON", -7);
    Item(3, "00100011", "Genius", 2, "KBD", -9);
    Item(4, "00100012", "Seagate 80 GB", 2, "HDD", -11);
    Item(5, "001000120010", "Intel", 3, "CPU", -45);
    Item(6, "0011", "HP LaserJet 1100", 1, "PRN", -8);
    Software(1, 1, 1, "Microsoft Office", datetime::DayFromDate(2024, 3, 1));
    Software(2, 1, 2, "Антивирус", datetime::DayFromDate(2023, 1, 15));
  }
};

TEST_F(InventoryScreens, TheStructureWindowAndTheIconPicker) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  // Written after the login and before the structure window opens, so the window finds the rows
  // when it first reads the files.
  Enterprise();
  drv_.Start("Browse:Tree");
  const rt::WindowId tree = Wait("TREE$WINDOW");
  ASSERT_NE(tree, 0u);
  // Row 2 is the accounting department, the second in id order, and the one that owns the items.
  // The name read from the data tab below confirms the choice.
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", 2));
  // One more than the six items written, so the list carries a row that is not an item. That is
  // also why the computer, the first item, is chosen as row 2 further down.
  EXPECT_EQ(drv_.Rows(tree, "?LIST2").size(), 7u);
  Save(tree, "kest_browse_tree.png");
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 2));
  // Again one more than the records: two programs are installed on the computer.
  EXPECT_EQ(drv_.Rows(tree, "?LIST3").size(), 3u);
  Save(tree, "kest_browse_tree_software.png");
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 4));
  EXPECT_EQ(drv_.Read(tree, "?TR:NAME"), "Бухгалтерия");
  Save(tree, "kest_browse_tree_data.png");

  // the item form on the computer, its second tab and the name dialog
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 1));
  // The button pressed next works on the chosen row, so the row has to be chosen first.
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST2", 2));
  ASSERT_TRUE(drv_.Press(tree, "?BUTTON6"));
  const rt::WindowId item = Wait("HRD$FORM");
  ASSERT_NE(item, 0u);
  Save(item, "kest_update_hrd.png");
  ASSERT_TRUE(drv_.ChooseTab(item, "?CURRENTTAB", 2));
  ASSERT_TRUE(drv_.Type(item, "?HRD:SNO", "CZ1234567"));
  Save(item, "kest_update_hrd_more.png");
  // Back to the first tab before the computer-name button is pressed.
  ASSERT_TRUE(drv_.ChooseTab(item, "?CURRENTTAB", 1));
  const rt::WindowId name = PressFor(item, "?CN2", "NAME$WINDOW");
  ASSERT_NE(name, 0u);
  Save(name, "kest_change_computername.png");
  // The dialog lies over the item form, so it is dismissed before the form is cancelled.
  ASSERT_TRUE(drv_.Press(name, "?BUTTON2"));
  ASSERT_TRUE(drv_.Press(item, "?CANCEL"));

  // the software form on a program of the computer
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 2));
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST3", 2));
  ASSERT_TRUE(drv_.Press(tree, "?BUTTON9"));
  const rt::WindowId soft = Wait("SFT$FORM");
  ASSERT_NE(soft, 0u);
  // The name is stored in the catalogue entry and not in the installation, so this also shows that
  // the form follows the catalogue number.
  EXPECT_EQ(drv_.Read(soft, "?SSFT:NAME"), "Антивирус");
  Save(soft, "kest_update_soft.png");
  ASSERT_TRUE(drv_.Press(soft, "?CANCEL"));

  // the equipment search: its results and its criteria
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 1));
  ASSERT_TRUE(drv_.Type(tree, "?FINDHARD", "e"));
  ASSERT_TRUE(drv_.Press(tree, "?BUTTON11"));
  const rt::WindowId findHard = Wait("P21$WINDOW");
  ASSERT_NE(findHard, 0u);
  // The rows are counted only after time has moved on in ten small steps, and a step that fails
  // stops the test.
  for (int tick = 0; tick < 10; ++tick) ASSERT_TRUE(drv_.Advance(10));
  // Five names contain the letter: Celeron, Genius, Seagate, Intel and LaserJet. The check asks
  // for at least three, so it does not pin the exact result.
  EXPECT_GE(drv_.Rows(findHard, "?LIST1").size(), 3u);
  Save(findHard, "kest_find_hard.png");
  ASSERT_TRUE(drv_.ChooseTab(findHard, "?SHEET1", 2));
  ASSERT_TRUE(drv_.Press(findHard, "?TYPEON"));
  Save(findHard, "kest_find_hard_criteria.png");
  ASSERT_TRUE(drv_.Press(findHard, "?CLOSE"));

  // the software search
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 2));
  ASSERT_TRUE(drv_.Type(tree, "?FINDSOFT", "i"));
  ASSERT_TRUE(drv_.Press(tree, "?BUTTON15"));
  const rt::WindowId findSoft = Wait("P42$WINDOW");
  ASSERT_NE(findSoft, 0u);
  for (int tick = 0; tick < 10; ++tick) ASSERT_TRUE(drv_.Advance(10));
  // Only "Microsoft Office" contains the Latin letter; the other program's name is all Cyrillic.
  EXPECT_EQ(drv_.Rows(findSoft, "?LIST1").size(), 1u);
  Save(findSoft, "kest_find_soft.png");
  ASSERT_TRUE(drv_.Press(findSoft, "?CLOSE"));

  // the clipboard viewer with the computer and its parts
  ASSERT_TRUE(drv_.ChooseTab(tree, "?SHEET2", 1));
  // The choice is queued before the right click because the menu opens during that click and takes
  // its answer from the queue.
  drv_.QueuePopupChoice(4);
  ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST2", 2, rt::key::MouseRight));
  drv_.Start("View:ClipBoard");
  const rt::WindowId clip = Wait("CLIP$WINDOW");
  ASSERT_NE(clip, 0u);
  ASSERT_TRUE(drv_.Advance(1000));
  // The computer and the four parts whose ids begin with "0010". The printer "0011" is not among
  // them, which shows that the copy takes the branch and not the whole list.
  EXPECT_EQ(drv_.Rows(clip, "?LIST1").size(), 5u);
  Save(clip, "kest_view_clipboard.png");
  ASSERT_TRUE(drv_.Close(clip));
  // The queue is a global that outlives the windows, so it is emptied to keep the copied items out
  // of later tests.
  core::ClipboardQueue.clear();
  ASSERT_TRUE(drv_.Close(tree));

  drv_.Start("Start:Browse:Icon");
  const rt::WindowId icons = Wait("ICON$WINDOW");
  ASSERT_NE(icons, 0u);
  ASSERT_TRUE(drv_.ChooseRow(icons, "?LIST1", 5));
  Save(icons, "kest_browse_icon.png");
  ASSERT_TRUE(drv_.Close(icons));

  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_TRUE(drv_.halts().empty());
}

// A refusal's reason stands in the frame's status bar, whole, while the
// window that refused stays in front: the directory form's blank name and
// the structure window's search with nothing to look for.
TEST_F(InventoryScreens, ARefusalSaysWhyInTheStatusBar) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  Enterprise();
  // The cast gives null when the widget is not a main window, and the check after it stops the
  // test before the status bar is reached.
  auto* main = qobject_cast<QMainWindow*>(renderer_->WidgetOf(frame));
  ASSERT_NE(main, nullptr);
  QStatusBar* bar = main->statusBar();
  // Compares the bar with the program's own text for that number, so the wording can change
  // without touching the test. The width is measured in the bar's own font, because the message
  // property holds the full string even when the drawn text does not fit. The checks do not stop
  // the test, so the picture is still saved after a mismatch.
  auto expectShown = [&](long text, const char* file) {
    Show();
    Show();
    const QString reason = QString::fromStdString(WindowText(text));
    EXPECT_EQ(bar->currentMessage(), reason);
    EXPECT_LE(QFontMetrics(bar->font()).horizontalAdvance(reason), bar->width()) << "the reason is not cut";
    EXPECT_TRUE(main->grab().toImage().save(QString::fromStdString(testing::Out(file)))) << file;
  };

  drv_.Start("Browse:Vend");
  const rt::WindowId vendors = Wait("P8$QUICKWINDOW");
  ASSERT_NE(vendors, 0u);
  ASSERT_TRUE(drv_.Key(vendors, "?BROWSE:1", rt::key::Insert));
  const rt::WindowId form = Wait("P37$FORMWINDOW");
  ASSERT_NE(form, 0u);
  // The new record's name is still blank, so the form must refuse and stay open; the picture and
  // the cancel that follow depend on it.
  ASSERT_TRUE(drv_.Press(form, "?OK"));
  expectShown(8003, "kest_refused_directory_form.png");
  Save(form, "kest_refused_directory_form_window.png");
  ASSERT_TRUE(drv_.Press(form, "?CANCEL"));
  ASSERT_TRUE(drv_.Close(vendors));

  drv_.Start("Browse:Tree");
  const rt::WindowId tree = Wait("TREE$WINDOW");
  ASSERT_NE(tree, 0u);
  // Nothing has been typed into the search field, which is what brings the refusal.
  ASSERT_TRUE(drv_.Press(tree, "?BUTTON4"));
  expectShown(8008, "kest_refused_structure_search.png");
  ASSERT_TRUE(drv_.Close(tree));

  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

// The item form's accounting tab, in both languages.
TEST_F(InventoryScreens, TheAccountingTabInBothLanguages) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  Enterprise();
  Supplier();
  // Kept so that the language in force before the loop can be put back after it.
  const long language = core::LanguageNumber;
  for (const long lang : {1L, 2L}) {
    core::LanguageNumber = lang;
    // The structure window is opened anew in each round, after the language is set, so that it is
    // built in that language.
    drv_.Start("Browse:Tree");
    const rt::WindowId tree = Wait("TREE$WINDOW");
    ASSERT_NE(tree, 0u);
    ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST1", 2));
    ASSERT_TRUE(drv_.ChooseRow(tree, "?LIST2", 2));
    ASSERT_TRUE(drv_.Press(tree, "?BUTTON6"));
    const rt::WindowId item = Wait("HRD$FORM");
    ASSERT_NE(item, 0u);
    ASSERT_TRUE(drv_.ChooseTab(item, "?CURRENTTAB", 3));
    ASSERT_TRUE(drv_.Type(item, "?AST:INVNO", "INV-00042"));
    ASSERT_TRUE(drv_.Type(item, "?AST:PURCHASED", "15.03.2025"));
    ASSERT_TRUE(drv_.Type(item, "?AST:PRICE", "45990.50"));
    ASSERT_TRUE(drv_.Type(item, "?AST:DOCUMENT", "СФ-2025/118"));
    ASSERT_TRUE(drv_.Type(item, "?AST:WARRANTY", "15.03.2028"));
    // the supplier and the person picked from their directories, whose
    // lists head their column in the language of the moment (each list's
    // description is made once, in the first language)
    const struct {
      const char* button;
      const char* list;
      long header;
    } selectors[] = {{"?AST:VEND:PICK", "P8$QUICKWINDOW", 2140}, {"?AST:USR:PICK", "P1$QUICKWINDOW", 1502}};
    for (const auto& [button, list, header] : selectors) {
      ASSERT_TRUE(drv_.Press(item, button));
      const rt::WindowId selector = Wait(list);
      ASSERT_NE(selector, 0u) << button;
      // The column heading stands between tildes in the list's format string, so the search
      // includes both of them and matches the whole heading, not a part of a longer one.
      EXPECT_NE(drv_.Read(selector, "?BROWSE:1", rt::Prop::Format).find("~" + core::WindowText(header) + "~"),
                std::string::npos)
          << button << " in language " << lang << ": " << drv_.Read(selector, "?BROWSE:1", rt::Prop::Format);
      // The supplier written above is the only one this test adds, so the first row is the one
      // whose name is checked afterwards.
      ASSERT_TRUE(drv_.ChooseRow(selector, "?BROWSE:1", 1));
      ASSERT_TRUE(drv_.Press(selector, "?SELECT:2"));
      ASSERT_TRUE(drv_.Settle());
    }
    EXPECT_EQ(drv_.Read(item, "?AVND:NAME"), "Ситилинк");
    // Only checked for not being empty, since the person's name comes from the login and is not
    // set in this test.
    EXPECT_FALSE(drv_.Read(item, "?USR_:FAMILY").empty());
    Save(item, lang == 1 ? "kest_update_hrd_accounting_ru.png" : "kest_update_hrd_accounting_en.png");
    ASSERT_TRUE(drv_.Press(item, "?CANCEL"));
    ASSERT_TRUE(drv_.Close(tree));
  }
  core::LanguageNumber = language;
}

// The equipment search's accounting criteria, the supplier and the person
// picked from their directories, in both languages.
TEST_F(InventoryScreens, TheSearchByAssetRecordsInBothLanguages) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  Enterprise();
  Supplier();
  // Ties the computer, item 1, to supplier 3 and person 1. No other item gets an asset record, so
  // a search by these criteria has a single possible hit.
  Write(AST, [] {
    files::SetInt(AST, AST_HID, 1);
    files::SetString(AST, AST_INVNO, "INV-00042");
    files::SetInt(AST, AST_VEND_ID, 3);
    files::SetInt(AST, AST_USR_ID, 1);
  });
  const long language = core::LanguageNumber;
  for (const long lang : {1L, 2L}) {
    core::LanguageNumber = lang;
    // Started through a lambda because the procedure takes an argument; the empty string leaves
    // the search without a text, so the criteria decide.
    drv_.Start([] { inventory::Find_Hard(""); });
    const rt::WindowId find = Wait("P21$WINDOW");
    ASSERT_NE(find, 0u);
    ASSERT_TRUE(drv_.ChooseTab(find, "?SHEET1", 3));
    ASSERT_TRUE(drv_.Press(find, "?D:SUPPLIERON"));
    ASSERT_TRUE(drv_.Press(find, "?D:PERSONON"));
    ASSERT_TRUE(drv_.Type(find, "?D:WARRANTY", "01.01.2030"));
    ASSERT_TRUE(drv_.Press(find, "?D:WARRANTYZN:RADIO1"));
    // No directory window is answered between the two presses and these reads, so the names must
    // be filled in by the presses themselves.
    EXPECT_EQ(drv_.Read(find, "?D:SUPPLIERTEMP"), "Ситилинк");
    EXPECT_FALSE(drv_.Read(find, "?D:PERSONTEMP").empty());
    Save(find, lang == 1 ? "kest_find_hard_accounting_ru.png" : "kest_find_hard_accounting_en.png");
    ASSERT_TRUE(drv_.Press(find, "?GO"));
    for (int tick = 0; tick < 10; ++tick) ASSERT_TRUE(drv_.Advance(10));
    // Stops the test on a wrong count, because the next line indexes the first row.
    ASSERT_EQ(drv_.Rows(find, "?LIST1").size(), 1u);
    EXPECT_NE(drv_.Rows(find, "?LIST1")[0].fields.at(0).find("Celeron"), std::string::npos);
    ASSERT_TRUE(drv_.Press(find, "?CLOSE"));
  }
  core::LanguageNumber = language;
  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

}  // namespace
}  // namespace kest
