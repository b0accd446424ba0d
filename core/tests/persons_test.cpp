// The persons list and the person's window with the photo.
#include "core/persons.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/about.h"
#include "core/browse.h"
#include "core/tests/accounts_fixture.h"
#include "platform/runtime/dialogs.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::AccountsStation;

// Binary mode keeps the bytes unchanged, so pictures can be compared exactly. A file that can't be
// opened gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A well-formed picture of a kind that is not accepted. It stands for content that must be refused
// even under a .jpg name or when it is already stored.
constexpr const char* kSvg =
    "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
    "<rect width=\"100\" height=\"100\" fill=\"red\"/></svg>";

// A one-pixel GIF: the photo each account starts with.
const std::string kOldPhoto("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                            "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                            35);

// Gives each test two accounts: the first is an administrator with a photo, the second has no
// rights, an empty password and no photo. The administrator is logged in, so a test about missing
// rights must log in again as the second.
class PersonsTest : public AccountsStation {
 protected:
  void SetUp() override {
    AccountsStation::SetUp();
    logo_ = ReadBytes(std::string(KEST_SOURCE_DIR) + "/resources/krms.jpg");
    // The photo tests use this file as their good picture. Stopping here keeps a bad resource from
    // looking like a fault in the form.
    ASSERT_TRUE(DecodeJpeg(logo_).has_value());
    Accounts({{.id = 1, .family = "Петров", .password = "Abc", .rights = {right::Administrator}, .photo = kOldPhoto},
              {.id = 2, .family = "Сидоров", .password = ""}});
    LogIn("Петров");
  }
  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = dir_ + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to the form.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Starts the list as a procedure of its own and waits until it is idle before looking for its
  // window. Find gives 0 when no such window is open, which the callers test for.
  rt::WindowId OpenList() {
    drv().Start("Browse:SPC");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P1$QUICKWINDOW");
  }
  // Rows count from 1, so row 1 is the administrator and row 2 the other account. The row must be
  // chosen first, because the change button acts on the chosen row.
  rt::WindowId OpenPerson(rt::WindowId list, long row) {
    EXPECT_TRUE(drv().ChooseRow(list, "?BROWSE:1", row));
    EXPECT_TRUE(drv().Press(list, "?CHANGE:3"));
    return drv().Find("P25$QUICKWINDOW");
  }
  std::string logo_;
};

TEST_F(PersonsTest, TheListHasItsTitleFormatAndDoubleLineHeightAndNoInsertOrDelete) {
  const rt::WindowId list = OpenList();
  ASSERT_NE(list, 0u);
  EXPECT_EQ(drv().Read(list, "", Prop::Text), "Уполномоченные лица");
  EXPECT_EQ(drv().Read(list, "?BROWSE:1", Prop::Format), "80L(2)|M~Фамилия, И.О.~@s20@");
  EXPECT_EQ(drv().ReadLong(list, "?BROWSE:1", Prop::LineHeight), 2 * rt::DefaultLineHeight());
  EXPECT_EQ(ListTexts(list, "?BROWSE:1"), (std::vector<std::string>{"Петров", "Сидоров"}));
  EXPECT_EQ(drv().ControlOf(list, "?INSERT"), 0);
  EXPECT_EQ(drv().ControlOf(list, "?DELETE"), 0);
  EXPECT_EQ(drv().ReadLong(list, "?SELECT:2", Prop::Hide), 1);
  // Insert and Delete do nothing; the popup offers the view alone
  const size_t shown = drv().messages().size();
  // Both keys are delivered, yet neither may open the form, add a message or change the number of
  // accounts. The message count taken before them makes the check independent of earlier messages.
  ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::Insert));
  ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::Delete));
  EXPECT_EQ(drv().Find("P25$QUICKWINDOW"), 0u);
  EXPECT_EQ(drv().messages().size(), shown);
  EXPECT_EQ(Count(), 2);
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1, rt::key::MouseRight));
  ASSERT_FALSE(drv().popups().empty());
  const auto items = drv().popups().back();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "&Изменить");
  EXPECT_EQ(items[0].icon, "Edit.Ico");
}

// With equal lowest and highest surnames the range would have no width. The stops must still
// spread over it, from the surname itself to the surname followed by the last letter of the
// alphabet.
TEST_F(PersonsTest, TheThumbStopsOfASingleSurnameRunFromItToItsLastLetters) {
  ScrollStops stops;
  stops.Setup("ИВАНОВ", "ИВАНОВ", 20);
  std::vector<std::string> all;
  // One hundred calls take the stops from the first to the last, as each call moves on by one.
  // Blanks at the end are trimmed before comparing.
  for (int i = 0; i < 100; ++i) all.push_back(stops.Next());
  EXPECT_EQ(std::string(text::TrimRight(all.front())), "ИВАНОВ");
  EXPECT_EQ(std::string(text::TrimRight(all.back())), "ИВАНОВЯЯЯЯ");

  // the list built over one such person drags to it wherever the thumb goes
  Accounts({{.id = 1, .family = "ИВАНОВ", .password = ""}});
  const rt::WindowId list = OpenList();
  // Positions near the start, in the middle and near the end must all keep the one person in view
  // and not leave the list empty.
  for (long pos : {2L, 50L, 99L}) {
    ASSERT_TRUE(drv().Scroll(list, "?BROWSE:1", rt::EventCode::ScrollDrag, pos));
    EXPECT_EQ(ListTexts(list, "?BROWSE:1"), (std::vector<std::string>{"ИВАНОВ"})) << pos;
  }
}

TEST_F(PersonsTest, ALoadedPhotoIsStoredOnOk) {
  const std::string picture = Write("photo.jpg", logo_);
  const rt::WindowId list = OpenList();
  const rt::WindowId person = OpenPerson(list, 1);
  ASSERT_NE(person, 0u);
  EXPECT_EQ(drv().Read(person, "", Prop::Text), "Уполномоченное лицо");
  EXPECT_EQ(drv().Read(person, "?PHOTO", Prop::ImageBlob), kOldPhoto);
  // The choice is queued before the button is pressed, because the file dialog takes its answer
  // from the queue when it opens.
  drv().QueueFileChoice(picture);
  ASSERT_TRUE(drv().Press(person, "?BUTTON4"));
  ASSERT_FALSE(drv().fileDialogs().empty());
  EXPECT_EQ(drv().fileDialogs().back().title, "Фотография: Петров");
  // The new picture is already in the window here, though nothing has been confirmed yet. The
  // cancel test below shows that the record is untouched until OK.
  EXPECT_EQ(drv().Read(person, "?PHOTO", Prop::ImageBlob), logo_);
  ASSERT_TRUE(drv().Press(person, "?OK"));
  EXPECT_FALSE(drv().IsOpen(person));
  const auto stored = Read("Петров");
  EXPECT_EQ(stored.photo, logo_);
  // The counter goes from 0 to 1 when a new photo is stored. The test with unreadable files
  // expects it to stay 0.
  EXPECT_EQ(stored.access[7], 1) << "the photo counter";
  EXPECT_TRUE(drv().stopBoxes().empty());
  EXPECT_TRUE(drv().halts().empty());
}

// Loading a picture changes only what the window shows. Leaving by Cancel must drop it and keep
// the photo that was stored before.
TEST_F(PersonsTest, CancelLeavesTheStoredPhoto) {
  const std::string picture = Write("photo.jpg", logo_);
  const rt::WindowId list = OpenList();
  const rt::WindowId person = OpenPerson(list, 1);
  drv().QueueFileChoice(picture);
  ASSERT_TRUE(drv().Press(person, "?BUTTON4"));
  ASSERT_TRUE(drv().Press(person, "?CANCEL"));
  EXPECT_FALSE(drv().IsOpen(person));
  EXPECT_EQ(Read("Петров").photo, kOldPhoto);
}

TEST_F(PersonsTest, APictureFileThatCannotBeReadKeepsTheOldPhoto) {
  // Forty bytes keep the beginning of the JPEG but not its image, so a check of the first bytes
  // alone would wrongly accept it.
  std::string broken = logo_.substr(0, 40);
  const std::string cases[] = {Write("broken.jpg", broken), Write("text.jpg", "not a picture at all"),
                               Write("drawing.jpg", kSvg), dir_ + "missing.jpg"};
  const rt::WindowId list = OpenList();
  const rt::WindowId person = OpenPerson(list, 1);
  // The four files are tried in one open window, so a failed load must also leave the form able to
  // take the next choice. Each message has to be answered before the button can be pressed again.
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    drv().QueueFileChoice(path);
    ASSERT_TRUE(drv().Press(person, "?BUTTON4"));
    EXPECT_EQ(LastMessage().text, "Не удалось прочитать изображение: " + path);
    AnswerOk();
    EXPECT_EQ(drv().Read(person, "?PHOTO", Prop::ImageBlob), kOldPhoto);
  }
  // OK after failed loads must write the old photo back unchanged and must not count as a new
  // photo.
  ASSERT_TRUE(drv().Press(person, "?OK"));
  const auto stored = Read("Петров");
  EXPECT_EQ(stored.photo, kOldPhoto);
  EXPECT_EQ(stored.access[7], 0);
}

// What the accounts file holds is checked again before it is shown: the
// bytes may have been put there by anything that can write the file.
TEST_F(PersonsTest, AStoredPhotoThatIsNoPictureIsNotShown) {
  // The drawing is put straight into the record, past the check that the photo button makes. The
  // second account holds a good JPEG, which shows that the empty photo of the first comes from its
  // content and not from the form failing to show any.
  Accounts({{.id = 1, .family = "Петров", .password = "Abc", .rights = {right::Administrator}, .photo = kSvg},
            {.id = 2, .family = "Сидоров", .password = "", .photo = logo_}});
  const rt::WindowId list = OpenList();
  rt::WindowId person = OpenPerson(list, 1);
  ASSERT_NE(person, 0u);
  EXPECT_EQ(drv().Read(person, "?PHOTO", Prop::ImageBlob), "");
  ASSERT_TRUE(drv().Press(person, "?CANCEL"));
  person = OpenPerson(list, 2);
  EXPECT_EQ(drv().Read(person, "?PHOTO", Prop::ImageBlob), logo_);
  ASSERT_TRUE(drv().Press(person, "?CANCEL"));
  EXPECT_EQ(Read("Петров").photo, kSvg) << "showing it changes nothing stored";
}

TEST_F(PersonsTest, APhotoFileLargerThanTheCapIsRefused) {
  std::string big = logo_;
  // One byte over the limit. The added zeros follow a complete JPEG, so the beginning is still a
  // good picture and size is what sets it apart from the accepted file.
  big.resize(kMaxPictureBytes + 1, '\0');
  EXPECT_FALSE(LoadPicture(Write("big.jpg", big)).has_value());
  EXPECT_TRUE(LoadPicture(Write("logo.jpg", logo_)).has_value());
}

TEST_F(PersonsTest, ASurnameCorrectedHereIsWrittenThroughTheIntegrityRoutine) {
  const rt::WindowId list = OpenList();
  const rt::WindowId person = OpenPerson(list, 2);
  ASSERT_TRUE(drv().Type(person, "?USR_:FAMILY", "Сидоров С.С."));
  ASSERT_TRUE(drv().Press(person, "?OK"));
  EXPECT_FALSE(drv().IsOpen(person));
  EXPECT_TRUE(Read("Сидоров С.С.").found);
  // The list must show the corrected surname after the form closes, without being opened again.
  EXPECT_EQ(ListTexts(list, "?BROWSE:1"), (std::vector<std::string>{"Петров", "Сидоров С.С."}));
}

TEST_F(PersonsTest, ASurnameTakenByAnotherAccountFailsWithWarning16AndNoStopBox) {
  const rt::WindowId list = OpenList();
  const rt::WindowId person = OpenPerson(list, 2);
  // The same surname as the first account but in capitals: surnames that differ only in case count
  // as taken.
  ASSERT_TRUE(drv().Type(person, "?USR_:FAMILY", "ПЕТРОВ"));
  ASSERT_TRUE(drv().Press(person, "?OK"));
  ASSERT_TRUE(drv().Settle());
  EXPECT_TRUE(drv().stopBoxes().empty());
  // the integrity routine tells why (warning 15), the form asks what next (16)
  EXPECT_NE(LastMessage().text.find("(40)"), std::string::npos) << LastMessage().text;
  EXPECT_EQ(LastMessage().caption, "Ошибка обновления записи");
  AnswerOk();
  EXPECT_EQ(LastMessage().buttons, std::to_string(rt::button::Yes | rt::button::No | rt::button::Cancel));
  // Two messages come one after the other, and the first must be answered before the second can be
  // read. Answering No to the second closes the form and gives up the change, so the old surname
  // is still found below.
  EXPECT_TRUE(drv().AnswerMessage(rt::button::No));
  EXPECT_FALSE(drv().IsOpen(person));
  EXPECT_TRUE(drv().halts().empty());
  EXPECT_TRUE(Read("Сидоров").found);
}

// A user without rights renames his own account, then gives the
// administrator's account his old surname: he must end up with no right
// he did not have, and the second rename (or a new photo for someone
// else) is refused without the administrator right.
TEST_F(PersonsTest, RenamingYourselfAndThenTheAdministratorGivesNoRights) {
  LogIn("Сидоров");
  ASSERT_FALSE(CurrentUserHasRight(right::Administrator));
  const rt::WindowId list = OpenList();
  // Row 2 is his own record, which he may correct without the administrator right.
  rt::WindowId person = OpenPerson(list, 2);
  ASSERT_TRUE(drv().Type(person, "?USR_:FAMILY", "Сидоров-2"));
  ASSERT_TRUE(drv().Press(person, "?OK"));
  EXPECT_FALSE(drv().IsOpen(person)) << "his own surname is his to correct";
  EXPECT_TRUE(Read("Сидоров-2").found);
  EXPECT_FALSE(CurrentUserHasRight(right::Administrator));

  // another's record is shown read-only: his surname takes no typing, the
  // photo button and OK are disabled, and the form says why
  person = OpenPerson(list, 1);
  ASSERT_EQ(drv().Read(person, "?USR_:FAMILY"), "Петров");
  EXPECT_FALSE(drv().Type(person, "?USR_:FAMILY", "Сидоров"));
  EXPECT_FALSE(drv().Press(person, "?OK"));
  EXPECT_EQ(drv().Read(person, "?OK", Prop::Tip), "Для этого нужны права администратора.");
  EXPECT_TRUE(drv().IsOpen(person));
  // The count is compared before and after the press, so the check holds whatever dialogs were
  // shown earlier.
  const std::size_t dialogs = drv().fileDialogs().size();
  EXPECT_FALSE(drv().Press(person, "?BUTTON4"));
  EXPECT_EQ(drv().fileDialogs().size(), dialogs) << "no file is even asked for";
  EXPECT_EQ(drv().Read(person, "?PHOTO", Prop::ImageBlob), kOldPhoto);
  ASSERT_TRUE(drv().Press(person, "?CANCEL"));
  EXPECT_TRUE(Read("Петров").found);
  EXPECT_FALSE(Read("Сидоров").found);
  EXPECT_EQ(Read("Петров").photo, kOldPhoto);
  EXPECT_FALSE(CurrentUserHasRight(right::Administrator));

  // Even when the administrator's account does carry the surname he logged
  // in with, its rights are not his.
  {
    // The test touches the files itself here and not through the driver, so it must hold the baton
    // while it does. The inner block releases it before the checks that follow.
    rt::BatonLock lock;
    files::Open(USR_, files::kShared);
    files::Clear(USR_);
    // The key is set in a cleared record and Get then loads account 1 by it. Only the surname is
    // changed before Put, so the account keeps its administrator right, which is what the check
    // depends on.
    files::SetInt(USR_, USR_ID, 1);
    files::Get(USR_, USR_BY_ID);
    files::SetString(USR_, USR_FAMILY, "Сидоров");
    files::Put(USR_);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Close(USR_);
  }
  // The login name still reads as it did at login, although his own record was renamed. It now
  // equals the administrator's surname, so looking up rights by surname alone would give him that
  // right.
  EXPECT_EQ(CurrentUser, "Сидоров");
  EXPECT_FALSE(CurrentUserHasRight(right::Administrator));
}

TEST_F(PersonsTest, ThePersonsWindowKeepsItsDesignSizeAtLeast) {
  const rt::WindowId list = OpenList();
  const rt::WindowId person = OpenPerson(list, 1);
  // Asks for 50 by 40, far below the smallest size, and expects at least 250 by 170. The window is
  // then read directly, under the baton.
  ASSERT_TRUE(drv().Resize(person, {10, 10, 50, 40}));
  rt::BatonLock lock;
  const rt::Window* w = rt::FindWindow(person);
  EXPECT_GE(w->position().w, 250);
  EXPECT_GE(w->position().h, 170);
}

TEST_F(PersonsTest, InsertAndDeleteRequestsAreRefused) {
  for (long req : {request::Insert, request::Delete}) {
    long answer = 0;
    // The view is called directly because the list offers neither request. The request is set and
    // the response read inside the same procedure, since call values belong to their thread.
    drv().Start([&] {
      CallRequest() = req;
      View_USR();
      answer = CallResponse();
    });
    ASSERT_TRUE(drv().Settle());
    // The refusal shows a message that holds the procedure up. It must be answered before the
    // procedure can end and its response be compared.
    AnswerOk();
    ASSERT_TRUE(drv().WaitAllEnded());
    EXPECT_EQ(answer, response::Cancelled);
    EXPECT_EQ(drv().Find("P25$QUICKWINDOW"), 0u);
  }
}

TEST(Pictures, WhatPassesAsAPhoto) {
  const std::string logo = [] {
    std::ifstream in(std::string(KEST_SOURCE_DIR) + "/resources/krms.jpg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  auto png = [](std::uint32_t w, std::uint32_t h) {
    // The length is given because the text contains zero bytes, at which a plain string literal
    // would end.
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // Width and height follow with the highest byte first: 64 becomes 00 00 00 40 in hex.
    for (std::uint32_t v : {w, h})
      for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xFF);
    return b + std::string(20, '\0');
  };
  // a JPEG whose frame claims 60000 x 60000 pixels is refused before any decoding
  std::string huge = logo;
  // Looks for the frame header, FF C0 or FF C2, starting after the two opening bytes. Height lies
  // 5 and 6 bytes after the FF and width 7 and 8, so the bound i + 9 keeps all four writes inside
  // the string.
  for (size_t i = 2; i + 9 < huge.size(); ++i) {
    // Plain char may be signed, and then 0xFF would read as -1 and match nothing. Both bytes are
    // therefore compared as unsigned.
    const unsigned char m = static_cast<unsigned char>(huge[i + 1]);
    if (static_cast<unsigned char>(huge[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
      // High byte EA and low byte 60 in hex give 234 * 256 + 96 = 60000.
      huge[i + 5] = huge[i + 7] = static_cast<char>(0xEA);
      huge[i + 6] = huge[i + 8] = 0x60;
      break;
    }
  }
  struct Case {
    const char* name;
    std::string bytes;
    bool readable;
  };
  // A picture passes by its content and not by a good header alone: the cut JPEG and the short
  // GIF, which claims 64 x 48, both begin correctly and still fail. Empty input is refused like
  // any other unreadable bytes.
  const Case cases[] = {
      {"jpeg", logo, true},
      {"cut jpeg", logo.substr(0, logo.size() / 3), false},
      {"huge jpeg", huge, false},
      {"png: not a kind the dialog offers", png(64, 48), false},
      {"huge png", png(100000, 10), false},
      {"gif", kOldPhoto, true},
      {"gif cut short", std::string("GIF89a\x40\x00\x30\x00", 10) + std::string(10, '\0'), false},
      {"svg", kSvg, false},
      {"empty", "", false},
      {"text", "hello", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureReadable(c.bytes), c.readable) << c.name;
}

}  // namespace
}  // namespace kest::core
