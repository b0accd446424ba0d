// The mapping table's browse and form as a user drives them: the joined
// names of a page, the locator and direction, insert, change and delete
// with their refusals, the save-and-move buttons of the record toolbar,
// the pick lists and their directory forms, the kept list format.
#include <gtest/gtest.h>

#include "core/form.h"
#include "core/record_toolbar.h"
#include "import/tests/import_fixture.h"

namespace kest::import {
namespace {

using core::HWIZ;
using testing::ImportStation;
namespace rt = kest::runtime;

// Each test starts with three types, a vendor and a program in their directories but no mapping
// rows, so it chooses its own: Rows for the common set, or Fill with rows made for one case. Open
// and Form give window handles to drive, while Page and Row read the outcome back, the first as
// the list shows it and the second as the file holds it.
class MappingTest : public ImportStation {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    Fill(core::TYP, {{{"TYP:ID", "10"}, {"TYP:NAME", "Видеоадаптер"}},
                     {{"TYP:ID", "11"}, {"TYP:NAME", "Монитор"}},
                     {{"TYP:ID", "12"}, {"TYP:NAME", "Сетевая карта"}}});
    Fill(core::VND, {{{"VND:ID", "5"}, {"VND:NAME", "Samsung"}}});
    Fill(core::SSFT, {{{"SSFT:ID", "7"}, {"SSFT:NAME", "Microsoft Office"}}});
  }
  // The four rows cover a type alone, a type with a vendor, a program alone, and the type id "0".
  // The list sorts by name, so the places tests choose differ from the order here: Adapter 1,
  // Monitor 2, Nothing 3, Офис 4.
  void Rows() {
    Fill(HWIZ, {{{"HWIZ:NAME", "Adapter"}, {"HWIZ:TYPEID", "10"}},
                {{"HWIZ:NAME", "Monitor"}, {"HWIZ:TYPEID", "11"}, {"HWIZ:VENDID", "5"}},
                {{"HWIZ:NAME", "Офис"}, {"HWIZ:SOFTID", "7"}},
                {{"HWIZ:NAME", "Nothing"}, {"HWIZ:TYPEID", "0"}}});
  }
  rt::WindowId Open() {
    drv().Start("Browse:HWiz");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P1$QUICKWINDOW");
  }
  // Looks the form up anew at every call and gives 0 when none is open. Ask again after a
  // save-and-move button rather than keep an earlier handle.
  rt::WindowId Form() { return drv().Find("P15$QUICKWINDOW"); }
  // The rows the list shows now, top to bottom, with trailing spaces cut so that cells compare
  // equal to plain literals.
  std::vector<std::vector<std::string>> Page(rt::WindowId w) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : drv().Rows(w, "?BROWSE:1")) {
      std::vector<std::string> cells;
      for (const auto& f : r.fields) cells.push_back(std::string(text::TrimRight(f)));
      out.push_back(cells);
    }
    return out;
  }
  // Matches the name exactly, case included. A missing name gives an empty record, which is how
  // the tests see that a row is gone; calling at() on that record throws.
  testing::Record Row(const std::string& name) {
    for (const auto& r : All(HWIZ))
      if (r.at("HWIZ:NAME") == name) return r;
    return {};
  }
};

TEST_F(MappingTest, AnEmptyFileOffersOnlyInsertAndANewRowOpensWithBothBoxesTicked) {
  Fill(HWIZ, {});
  const rt::WindowId w = Open();
  ASSERT_NE(w, 0u);
  // With no row to act on, change, delete, the direction button and the locator are disabled,
  // leaving insert.
  for (const char* use : {"?CHANGE:3", "?DELETE:3", "?CHANGEDIRECT", "?HWIZ:NAME"})
    EXPECT_EQ(drv().Read(w, use, rt::Prop::Disable), "1") << use;
  ASSERT_TRUE(drv().Press(w, "?INSERT:3"));
  rt::WindowId f = Form();
  ASSERT_NE(f, 0u);
  EXPECT_EQ(drv().Read(f, "?DONOTIMPORT"), "1");
  EXPECT_EQ(drv().Read(f, "?DONOTIMPORTSOFT"), "1");
  // A ticked box hides its pick lists, so a new row shows neither the vendor list nor the program
  // list.
  EXPECT_EQ(drv().Read(f, "?VENDTEMP", rt::Prop::Hide), "1");
  EXPECT_EQ(drv().Read(f, "?S:TEMP", rt::Prop::Hide), "1");
  ASSERT_TRUE(drv().Press(f, "?CANCEL"));
  // The Insert key, and below it the first item of the context menu, must open the same form as
  // the button.
  ASSERT_TRUE(drv().Key(w, "?BROWSE:1", rt::key::Insert));
  f = Form();
  ASSERT_NE(f, 0u);
  ASSERT_TRUE(drv().Press(f, "?CANCEL"));
  drv().QueuePopupChoice(1);
  ASSERT_TRUE(drv().Key(w, "?BROWSE:1", rt::key::MouseRight));
  EXPECT_NE(Form(), 0u);
  ASSERT_TRUE(drv().Press(Form(), "?CANCEL"));
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(MappingTest, ThePageShowsTheJoinedNamesAndTheLocatorAndDirectionMoveIt) {
  Rows();
  const rt::WindowId w = Open();
  const auto page = Page(w);
  ASSERT_EQ(page.size(), 4u);
  // The cells are name, type, program and vendor. The row stores ids, and the page shows the names
  // they join to: type id 10 becomes "Видеоадаптер", and an id that is blank leaves its cell
  // empty.
  EXPECT_EQ(page[0], (std::vector<std::string>{"Adapter", "Видеоадаптер", "", ""}));
  EXPECT_EQ(page[1], (std::vector<std::string>{"Monitor", "Монитор", "", "Samsung"}));
  // Type id "0" matches no type, so this row looks the same on the page as one with a blank type.
  EXPECT_EQ(page[2], (std::vector<std::string>{"Nothing", "", "", ""}));
  EXPECT_EQ(page[3], (std::vector<std::string>{"Офис", "", "Microsoft Office", ""}));

  // Lower-case "mo" has to find "Monitor", so the locator ignores case.
  ASSERT_TRUE(drv().Type(w, "?HWIZ:NAME", "mo"));
  const long at = drv().ReadLong(w, "?BROWSE:1", rt::Prop::Selected);
  // The selected row counts from 1. The check comes before the cast, since a selection of 0 would
  // turn into a huge index.
  ASSERT_GE(at, 1);
  EXPECT_EQ(Page(w).at(static_cast<size_t>(at - 1)).at(0), "Monitor");
  ASSERT_TRUE(drv().Press(w, "?CHANGEDIRECT"));
  // Reversing the direction brings the last name in ascending order to the top.
  EXPECT_EQ(Page(w).front().at(0), "Офис");
  EXPECT_EQ(drv().Read(w, "?CHANGEDIRECT", rt::Prop::Text), Lang(43));
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(MappingTest, InsertRefusesATakenNameInAnyCaseAndABlankOne) {
  Rows();
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv().Press(w, "?INSERT:3"));
  const rt::WindowId f = Form();
  // Beeps are counted from here, so that one more after OK proves the blank name was refused,
  // without a message box to answer.
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Press(f, "?OK"));
  EXPECT_EQ(drv().beeps(), beeps + 1);  // blank name
  EXPECT_TRUE(drv().IsOpen(f));
  // Differs from the stored "Monitor" in case alone, and is still a duplicate.
  ASSERT_TRUE(drv().Type(f, "?HWIZ:NAME", "monitor"));
  ASSERT_TRUE(drv().Press(f, "?OK"));
  EXPECT_NE(LastMessage().text.find(Lang(3028)), std::string::npos) << LastMessage().text;
  AnswerOk();
  EXPECT_TRUE(drv().IsOpen(f));
  // The refusal keeps what the user typed, and the file still has its four rows.
  EXPECT_EQ(drv().Read(f, "?HWIZ:NAME"), "monitor");
  EXPECT_EQ(All(HWIZ).size(), 4u);
  ASSERT_TRUE(drv().Press(f, "?CANCEL"));

  // the ditto key in a new row brings back the name of the last attempt
  ASSERT_TRUE(drv().Press(w, "?INSERT:3"));
  const rt::WindowId again = Form();
  // The new form starts blank, so the name that appears next can have come from the ditto key
  // alone.
  EXPECT_EQ(drv().Read(again, "?HWIZ:NAME"), "");
  ASSERT_TRUE(drv().Key(again, "?HWIZ:NAME", rt::key::Ctrl | rt::key::Quote));
  EXPECT_EQ(drv().Read(again, "?HWIZ:NAME"), "monitor");
  ASSERT_TRUE(drv().Press(again, "?CANCEL"));
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(MappingTest, ChangeWritesOnlyWhatChangedAndAnUntickedBoxWithoutTypeSavesABlankType) {
  Rows();
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv().ChooseRow(w, "?BROWSE:1", 2));
  ASSERT_TRUE(drv().Press(w, "?CHANGE:3"));
  rt::WindowId f = Form();
  EXPECT_EQ(drv().Read(f, "?DONOTIMPORT"), "0");
  // The whole record is kept, so that OK on an untouched form is shown to alter no field, not just
  // the visible ones.
  const auto before = Row("Monitor");
  ASSERT_TRUE(drv().Press(f, "?OK"));
  EXPECT_FALSE(drv().IsOpen(f));
  EXPECT_EQ(Row("Monitor"), before);

  // "Nothing": TYPEID "0" opens ticked; unticked without a choice it saves blank
  ASSERT_TRUE(drv().ChooseRow(w, "?BROWSE:1", 3));
  ASSERT_TRUE(drv().Press(w, "?CHANGE:3"));
  f = Form();
  EXPECT_EQ(drv().Read(f, "?DONOTIMPORT"), "1");
  ASSERT_TRUE(drv().Press(f, "?DONOTIMPORT"));
  // Unticking the box reveals the type list, but nothing is chosen in it before OK.
  EXPECT_EQ(drv().Read(f, "?SSOFT:TEMP", rt::Prop::Hide), "0");
  ASSERT_TRUE(drv().Press(f, "?OK"));
  EXPECT_EQ(Row("Nothing").at("HWIZ:TYPEID"), "");
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(MappingTest, DeleteAsksAndOpensNoWindow) {
  Rows();
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv().ChooseRow(w, "?BROWSE:1", 1));
  // The answer is queued before the press because the question comes up while the press is being
  // handled.
  drv().QueueMessageAnswer(rt::button::No);
  ASSERT_TRUE(drv().Press(w, "?DELETE:3"));
  EXPECT_EQ(Form(), 0u);
  EXPECT_EQ(All(HWIZ).size(), 4u);
  drv().QueueMessageAnswer(rt::button::Yes);
  ASSERT_TRUE(drv().Press(w, "?DELETE:3"));
  EXPECT_EQ(All(HWIZ).size(), 3u);
  EXPECT_TRUE(Row("Adapter").empty());
  // The list is refreshed after the delete, and the next name moves to the top.
  EXPECT_EQ(Page(w).front().at(0), "Monitor");
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(MappingTest, TheRecordToolbarSavesAndMovesOn) {
  Rows();
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv().ChooseRow(w, "?BROWSE:1", 1));
  ASSERT_TRUE(drv().Press(w, "?CHANGE:3"));
  rt::WindowId f = Form();
  EXPECT_TRUE(core::RecordButtonEnabled(core::record_button::NextRecord));
  EXPECT_EQ(core::RecordButtonTip(core::record_button::NextRecord), "Сохранение изменений и переход к следующей записи");
  ASSERT_TRUE(drv().Type(f, "?HWIZ:NAME", "Adapter 2"));
  ASSERT_TRUE(core::PressRecordButton(core::record_button::NextRecord));
  // The toolbar button is pressed outside the driver, so the program must settle before the file
  // or the form is looked at.
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(Row("Adapter 2").empty());
  f = Form();
  ASSERT_NE(f, 0u);
  // "Adapter 2" still sorts before "Monitor", so the next record is the same one as before the
  // rename.
  EXPECT_EQ(drv().Read(f, "?HWIZ:NAME"), "Monitor");
  // 2000 goes on to a new row
  ASSERT_TRUE(core::PressRecordButton(core::record_button::Insert));
  ASSERT_TRUE(drv().Settle());
  f = Form();
  ASSERT_NE(f, 0u);
  EXPECT_EQ(drv().Read(f, "?HWIZ:NAME"), "");
  EXPECT_EQ(drv().Read(f, "?DONOTIMPORT"), "1");
  EXPECT_TRUE(core::RecordButtonEnabled(core::record_button::Insert));
  EXPECT_FALSE(core::RecordButtonEnabled(core::record_button::Last));
  ASSERT_TRUE(drv().Press(f, "?CANCEL"));
  // Cancelling the new row ends the chain of forms instead of opening another.
  EXPECT_EQ(Form(), 0u);
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(MappingTest, ATypeDeletedFromThePickListLeavesTheFormItsOwnRow) {
  Fill(HWIZ, {{{"HWIZ:NAME", "Adapter"}, {"HWIZ:TYPEID", "10"}},
              {{"HWIZ:NAME", "Card A"}, {"HWIZ:TYPEID", "12"}},
              {{"HWIZ:NAME", "Card B"}, {"HWIZ:TYPEID", "12"}}});
  // the type form's delete clears the rows that point to it, as the
  // integrity walk does: through this thread's HWIZ buffer
  rt::RegisterProcedure("Update:Type", [] {
    // The request is read once and reset, so that a later call does not find it still set.
    const long request = core::CallRequest();
    core::CallRequest() = 0;
    if (request == core::request::Delete) {
      const std::string id(text::TrimRight(files::GetString(core::TYP, core::TYP_ID)));
      // The other fields are cleared so that the seek depends on the type id alone and starts at
      // the first row holding it.
      files::Clear(HWIZ);
      files::SetString(HWIZ, core::HWIZ_TYPEID, id);
      files::SetFrom(HWIZ, core::HWIZ_BY_TYPEID);
      for (files::Next(HWIZ); files::ErrorCode() == 0 && text::TrimRight(files::GetString(HWIZ, core::HWIZ_TYPEID)) == id;
           files::Next(HWIZ)) {
        // The id is part of the key being walked, so writing a blank moves the row away from the
        // scan. The walk therefore seeks the same id again after each write: the first pass blanks
        // one card, the second the other, and the third finds no row with 12 and stops.
        files::SetString(HWIZ, core::HWIZ_TYPEID, "");
        files::Put(HWIZ);
        files::Reset(HWIZ, files::GetPosition(HWIZ, core::HWIZ_BY_TYPEID));
        files::Clear(HWIZ);
        files::SetString(HWIZ, core::HWIZ_TYPEID, id);
        files::SetFrom(HWIZ, core::HWIZ_BY_TYPEID);
      }
      // The type goes last, after the rows that pointed to it have been cleared.
      files::Delete(core::TYP);
    }
    core::CallResponse() = core::response::Completed;
  });
  rt::RegisterProcedure("Update:Vend", [] {
    const long request = core::CallRequest();
    core::CallRequest() = 0;
    if (request == core::request::Insert) {
      // Leaves the new vendor in the file under id 77, which is how the saved mapping row is
      // recognised below.
      files::SetInt(core::VND, core::VND_ID, 77);
      files::SetString(core::VND, core::VND_NAME, "Acer");
      files::Add(core::VND);
    }
    core::CallResponse() = core::response::Completed;
  });
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv().ChooseRow(w, "?BROWSE:1", 1));
  ASSERT_TRUE(drv().Press(w, "?CHANGE:3"));
  const rt::WindowId f = Form();
  const auto types = drv().Rows(f, "?SSOFT:TEMP");
  ASSERT_EQ(types.size(), 3u);
  ASSERT_TRUE(drv().ChooseRow(f, "?SSOFT:TEMP", 3));  // "Сетевая карта", id 12
  ASSERT_TRUE(drv().Key(f, "?SSOFT:TEMP", rt::key::Delete));
  EXPECT_EQ(drv().Rows(f, "?SSOFT:TEMP").size(), 2u);
  // a vendor added from its pick list becomes the chosen one
  ASSERT_TRUE(drv().Key(f, "?VENDTEMP", rt::key::Insert));
  EXPECT_EQ(drv().Rows(f, "?VENDTEMP").front().fields.at(0), "Acer");
  ASSERT_TRUE(drv().Press(f, "?OK"));
  EXPECT_FALSE(drv().IsOpen(f));
  // The walk left card rows in the shared buffer while the form was open on Adapter. OK must still
  // write Adapter with its own type 10, and the cards must keep their blank types and their names.
  EXPECT_EQ(Row("Adapter").at("HWIZ:TYPEID"), "10");
  EXPECT_EQ(Row("Adapter").at("HWIZ:VENDID"), "77");
  EXPECT_EQ(Row("Card A").at("HWIZ:TYPEID"), "");
  EXPECT_EQ(Row("Card B").at("HWIZ:TYPEID"), "");
  EXPECT_EQ(Row("Card A").at("HWIZ:NAME"), "Card A");
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
  rt::RegisterProcedure("Update:Type", nullptr);
  rt::RegisterProcedure("Update:Vend", nullptr);
}

TEST_F(MappingTest, HiddenColumnsComeBackWithTheirWidthsAndAnotherLanguageDropsTheKeptFormat) {
  Rows();
  rt::WindowId w = Open();
  // Taken before any column is hidden, as the measure for the reset and for the later reopenings.
  const std::string designed = drv().Read(w, "?BROWSE:1", rt::Prop::Format);
  for (int column = 1; column <= 4; ++column) {
    // the column submenu's items follow the five items before it
    drv().QueuePopupChoice(3 + 1 + column);
    // One right click per pass hides one column, until all four have width 0.
    ASSERT_TRUE(drv().ChooseRow(w, "?BROWSE:1", 1, rt::key::MouseRight));
  }
  const rt::ListFormat hidden = rt::ParseListFormat(drv().Read(w, "?BROWSE:1", rt::Prop::Format));
  for (const auto& c : hidden.columns) EXPECT_EQ(c.width, 0);
  ASSERT_TRUE(drv().Press(w, "?RESETFORMAT"));
  EXPECT_EQ(drv().Read(w, "?BROWSE:1", rt::Prop::Format), designed);

  // a user's widths are kept for the same designed format ...
  ASSERT_TRUE(drv().Close(w));
  // Closing writes the list format to the settings, so the window must have ended before the test
  // puts its own format there.
  ASSERT_TRUE(drv().WaitAllEnded());
  PutIni("Browse:HWiz", "?Browse:1", "50L(2)|M~A~@s200@50L(2)|M~B~@s80@50L(2)|M~C~@s80@50L(2)|M~D~@s40@");
  w = Open();
  // The width 50 comes from the kept format, which still applies because the designed format
  // stored beside it has not changed.
  EXPECT_EQ(rt::ParseListFormat(drv().Read(w, "?BROWSE:1", rt::Prop::Format)).columns.at(0).width, 50);
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());
  // ... but not after a change of language, and overwritten at closing
  PutIni("Browse:HWiz", "?Browse:1:Original", "something designed in another language");
  w = Open();
  EXPECT_EQ(drv().Read(w, "?BROWSE:1", rt::Prop::Format), designed);
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());
  // Closing replaced the widths of 50 with the designed format, so the dropped format does not
  // return at the next opening.
  EXPECT_EQ(Ini("Browse:HWiz", "?Browse:1"), designed);
}

}  // namespace
}  // namespace kest::import
