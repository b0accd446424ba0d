// Program parameters: their creation at start, the list with its step
// locator and masked owner password, the confirmation before parameter 100
// is edited, and what a new owner password does to the data files.
#include "core/parameters.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <iostream>

#include "core/owner_key.h"
#include "core/tests/parameters_fixture.h"
#include "platform/files/faults.h"
#include "platform/runtime/dialogs.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::ParametersStation;

class ParametersTest : public ParametersStation {
 protected:
  // The next start after a file came back late: the station opens every
  // file with password, and with it alone once the file caught up (its
  // verifier at its open, its pages at the start of a process: this one
  // has started before).
  void ExpectTheLateFileCaughtUp(const std::string& password) {
    DataOwner = DefaultOwnerPassword;
    RunPrepare();
    EXPECT_EQ(DataOwner, password);
    EXPECT_EQ(Refusing(password), std::vector<std::string>{});
    CatchUpAsAStartDoes();
    files::SetPreviousOwnerPassword(&DataOwner, "");
    EXPECT_EQ(Refusing(password), std::vector<std::string>{}) << "re-stamped, not just let in";
  }
  // A data set on the installation's password with every owner file
  // made; the equipment file's path.
  std::string DataSetWithItsFiles() {
    TwoParameters();
    RunPrepare();
    MakeOwnerFiles();
    return std::string(text::TrimRight(DataFileName_HARD));
  }
  void RunPrepare() {
    drv().Start(&Prepare_STP);
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  rt::WindowId OpenList() {
    drv().Start("Browse:STP");
    EXPECT_TRUE(drv().Settle());
    return drv().Find("P79$QUICKWINDOW");
  }
  void TwoParameters(const std::string& owner = "KestData") {
    Parameters({{1, "Наименование предприятия", 1, "Завод"}, {100, "Пароль владельца", 1, owner}});
  }
  // Changes parameter 100 through the list: Change, Yes, the new value, OK.
  rt::WindowId ChangeOwner(rt::WindowId list, const std::string& value) {
    EXPECT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 2));
    drv().QueueMessageAnswer(rt::button::Yes);
    EXPECT_TRUE(drv().Press(list, "?CHANGE:3"));
    const rt::WindowId form = drv().Find("P1$QUICKWINDOW");
    EXPECT_NE(form, 0u);
    EXPECT_TRUE(drv().Type(form, "?STP:PAR", value));
    EXPECT_TRUE(drv().Press(form, "?OK"));
    return form;
  }
  long Selected(rt::WindowId list) { return drv().ReadLong(list, "?BROWSE:1", Prop::Selected); }
  // Whether parameter 100 holds a verifier of password.
  bool Holds(const std::string& password) {
    const auto owner = Stored(kOwnerPasswordParameter);
    return owner && IsOwnerVerifier(owner->value) && OwnerVerifierAdmits(owner->value, password);
  }
  OwnerKey Kept() {
    OwnerKey key;
    EXPECT_TRUE(ReadOwnerKey(OwnerKeySet(files::Name(STP)), key));
    return key;
  }
};

TEST_F(ParametersTest, AnEmptyFileGetsBothParametersFromTheTexts) {
  DataOwner = "from the store";
  RunPrepare();
  EXPECT_EQ(StpCount(), 2);
  const auto name = Stored(1);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->name, Lang(1805));
  EXPECT_EQ(name->kind, 1);
  EXPECT_EQ(name->value, Lang(1806));
  const auto owner = Stored(100);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->name, Lang(1807));
  EXPECT_EQ(owner->kind, 1);
  // A password of the data set's own, kept by the station; the parameter
  // holds its verifier only.
  EXPECT_NE(DataOwner, DefaultOwnerPassword);
  EXPECT_EQ(DataOwner.size(), 20u);
  EXPECT_EQ(owner->value.find(DataOwner), std::string::npos);
  EXPECT_TRUE(OwnerVerifierAdmits(owner->value, DataOwner)) << owner->value;
  OwnerKey key;
  ASSERT_TRUE(ReadOwnerKey(OwnerKeySet(files::Name(STP)), key));
  EXPECT_EQ(key.current, DataOwner);
  EXPECT_EQ(drv().Find("P73$WINDOW"), 0u) << "the window closes by itself";
  // a second run finds them and makes nothing
  RunPrepare();
  EXPECT_EQ(StpCount(), 2);
}

TEST_F(ParametersTest, DataOwnerTakesTheFirstTwentyCharacters) {
  TwoParameters("ABCDEFGHIJKLMNOPQRSTUVWXY");
  RunPrepare();
  EXPECT_EQ(DataOwner, "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(ParametersTest, AReadErrorOtherThanNotFoundLeavesDataOwnerAndMakesNothing) {
  TwoParameters("Other");
  // Reads of the record and key pages fail; what the open reads (the head,
  // the schema and the layout table, pages 1 to 3) still reads.
  struct FailDataPages : files::Faults {
    int Before(files::FaultOp op, std::string_view path, std::int64_t offset, std::int64_t) override {
      return op == files::FaultOp::Read && path.ends_with("stp.tps") && offset >= 3 * 4096 ? SQLITE_IOERR_READ : 0;
    }
  } faults;
  DataOwner = "kept";
  files::SetFaults(&faults);
  drv().Start(&Prepare_STP);
  ASSERT_TRUE(drv().Settle());
  ASSERT_NE(drv().TopMessageBox(), 0u) << "the read error is told";
  EXPECT_EQ(drv().messages().back().text.find("Невозможно открыть"), std::string::npos) << "the open went through";
  for (int i = 0; i < 5 && drv().TopMessageBox() != 0; ++i) EXPECT_TRUE(drv().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv().WaitAllEnded());
  files::SetFaults(nullptr);
  EXPECT_EQ(DataOwner, "kept");
  EXPECT_EQ(Stored(100)->value, "Other");
  EXPECT_EQ(StpCount(), 2);
  // with no value at all the installation's one stands in
  DataOwner.clear();
  files::SetFaults(&faults);
  drv().Start(&Prepare_STP);
  ASSERT_TRUE(drv().Settle());
  for (int i = 0; i < 5 && drv().TopMessageBox() != 0; ++i) EXPECT_TRUE(drv().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv().WaitAllEnded());
  files::SetFaults(nullptr);
  EXPECT_TRUE(drv().halts().empty());
  EXPECT_EQ(DataOwner, DefaultOwnerPassword);
}

TEST_F(ParametersTest, TheListMasksTheOwnerPasswordAndStepsByNumber) {
  TwoParameters("VerySecret");
  const rt::WindowId list = OpenList();
  ASSERT_NE(list, 0u);
  EXPECT_EQ(drv().Read(list, "", Prop::Text), Lang(1924));
  EXPECT_EQ(drv().Read(list, "?BROWSE:1", Prop::Format),
            "144L(2)|M~" + Lang(1926) + "~@s40@80L(2)|M~" + Lang(1927) + "~@s255@");
  EXPECT_EQ(Shown(list, "?BROWSE:1"), (std::vector<std::vector<std::string>>{
                                          {"Наименование предприятия", "Завод"},
                                          {"Пароль владельца", kMaskedValue}}));
  EXPECT_EQ(drv().ReadLong(list, "?SELECT:2", Prop::Hide), 1);
  EXPECT_EQ(Selected(list), 1);
  struct Step {
    rt::KeyCode key;
    long row;
  };
  for (const Step s : {Step{'1', 2}, Step{'1', 2}, Step{'X', 1}}) {
    ASSERT_TRUE(drv().Key(list, "?BROWSE:1", s.key));
    EXPECT_EQ(Selected(list), s.row) << "key " << char(s.key);
  }
}

TEST_F(ParametersTest, ChangeOnTheOwnerPasswordAsksFirstAndNoOpensNoForm) {
  TwoParameters();
  const rt::WindowId list = OpenList();
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 2));
  {
    // another station deletes parameter 1 meanwhile
    rt::BatonLock lock;
    files::Open(STP, files::kShared);
    files::Clear(STP);
    files::SetInt(STP, STP_ID, 1);
    files::Get(STP, STP_BY_ID);
    files::Delete(STP);
    ASSERT_EQ(files::ErrorCode(), 0);
    files::Close(STP);
  }
  drv().QueueMessageAnswer(rt::button::No);
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  EXPECT_TRUE(Stored(1)) << "the preparation ran after the answer No and made parameter 1 again";
  const auto all = drv().messages();
  ASSERT_FALSE(all.empty());
  const rt::MessageArgs& m = all.back();
  EXPECT_EQ(m.text, Lang(2201));
  EXPECT_EQ(m.caption, Lang(2202));
  EXPECT_EQ(m.icon, rt::icon::Question) << "a question, not an error";
  EXPECT_EQ(m.buttons, std::to_string(rt::button::Yes | rt::button::No));
  EXPECT_EQ(m.defaultButton, 0);
  EXPECT_EQ(drv().Find("P1$QUICKWINDOW"), 0u);
  EXPECT_TRUE(Holds("KestData"));
  EXPECT_TRUE(drv().IsOpen(list));
}

TEST_F(ParametersTest, YesOpensTheFormWithTheValueHidden) {
  TwoParameters();
  const rt::WindowId list = OpenList();
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 2));
  drv().QueueMessageAnswer(rt::button::Yes);
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  const rt::WindowId form = drv().Find("P1$QUICKWINDOW");
  ASSERT_NE(form, 0u) << "the request survives the confirmation";
  EXPECT_EQ(drv().ReadLong(form, "?STP:PAR", Prop::Password), 1);
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  EXPECT_FALSE(drv().IsOpen(form));
  // parameter 1 shows its value
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  const rt::WindowId name = drv().Find("P1$QUICKWINDOW");
  ASSERT_NE(name, 0u);
  EXPECT_EQ(drv().ReadLong(name, "?STP:PAR", Prop::Password), 0);
  EXPECT_EQ(drv().Read(name, "?STP:PAR"), "Завод");
}

TEST_F(ParametersTest, ANewOwnerPasswordOpensEveryFileAfterARestartAndTheOldOneNone) {
  TwoParameters();
  RunPrepare();
  MakeOwnerFiles();
  const rt::WindowId list = OpenList();
  const rt::WindowId form = ChangeOwner(list, "Новый пароль");
  EXPECT_FALSE(drv().IsOpen(form));
  // the parameter keeps a verifier only; the station keeps the password
  // and the one before it
  EXPECT_TRUE(Holds("Новый пароль"));
  EXPECT_EQ(Kept(), (OwnerKey{"Новый пароль", "", {"KestData"}}));
  EXPECT_EQ(DataOwner, "Новый пароль");
  EXPECT_EQ(Shown(list, "?BROWSE:1").at(1).at(1), kMaskedValue);
  ASSERT_TRUE(drv().Close(list));
  ASSERT_TRUE(drv().WaitAllEnded());

  // the next start: the registry's value first, then the parameter
  DataOwner = DefaultOwnerPassword;
  RunPrepare();
  EXPECT_EQ(DataOwner, "Новый пароль");
  EXPECT_EQ(Refusing(DataOwner), std::vector<std::string>{});
  files::SetPreviousOwnerPassword(&DataOwner, "");
  EXPECT_EQ(Refusing(DefaultOwnerPassword), AllOwnerLabels()) << "the users file changed with the others";
}

TEST_F(ParametersTest, AStationHoldingTheFilesRefusesTheChangeAndNothingIsSaved) {
  TwoParameters();
  RunPrepare();
  MakeOwnerFiles();
  struct HardInUse : files::Faults {
    int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      return op == files::FaultOp::ShareLock && path.ends_with("hard.tps") ? 1 : 0;
    }
  } faults;
  const rt::WindowId list = OpenList();
  files::SetFaults(&faults);
  drv().QueueMessageAnswer(rt::button::Ok);  // the refusal
  const rt::WindowId form = ChangeOwner(list, "Новый");
  files::SetFaults(nullptr);
  const rt::MessageArgs m = drv().messages().back();
  EXPECT_EQ(m.text.rfind(Lang(1807), 0), 0u) << m.text;
  EXPECT_NE(m.text.find("другой станции"), std::string::npos) << m.text;
  EXPECT_TRUE(drv().IsOpen(form)) << "the form stays open with the value typed";
  EXPECT_TRUE(Holds("KestData"));
  EXPECT_EQ(DataOwner, "KestData");
  EXPECT_EQ(Kept(), (OwnerKey{"KestData", "", {}})) << "the pending password dropped";
  EXPECT_EQ(Refusing("KestData"), std::vector<std::string>{});
  // once the other station is gone, OK again goes through
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_TRUE(Holds("Новый"));
  EXPECT_EQ(Refusing("Новый"), std::vector<std::string>{});
}

// The files and the parameter change in one transaction: a failed write of
// the parameter leaves the files on the old password too.
TEST_F(ParametersTest, AFailedParameterWriteLeavesTheFilesOnTheOldPassword) {
  TwoParameters();
  RunPrepare();
  MakeOwnerFiles();
  struct FailStp : files::Faults {
    int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      return op == files::FaultOp::Write && path.ends_with("stp.tps") ? SQLITE_IOERR_WRITE : 0;
    }
  } faults;
  const rt::WindowId list = OpenList();
  files::SetFaults(&faults);
  drv().QueueMessageAnswer(rt::button::Ok);  // the refusal
  const rt::WindowId form = ChangeOwner(list, "Новый");
  files::SetFaults(nullptr);
  EXPECT_TRUE(drv().IsOpen(form));
  EXPECT_TRUE(Holds("KestData"));
  EXPECT_EQ(DataOwner, "KestData");
  EXPECT_EQ(Refusing("KestData"), std::vector<std::string>{});
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  ASSERT_TRUE(drv().Close(list));
  ASSERT_TRUE(drv().WaitAllEnded());
}

// A file whose folder is not there (a share not mounted) refuses the
// change; one that missed a change opens with the password before and is
// given the current one.
TEST_F(ParametersTest, AnUnreachableFolderRefusesTheChangeAndALateFileCatchesUp) {
  const std::string hard = DataSetWithItsFiles();
  const std::string away = hard + ".away";
  std::filesystem::copy_file(hard, away);  // the file as it was, under the old password
  const std::string kept = DataFileName_HARD;
  DataFileName_HARD = "/nonexistent-share/hard.tps";
  const rt::WindowId list = OpenList();
  drv().QueueMessageAnswer(rt::button::Ok);
  const rt::WindowId form = ChangeOwner(list, "Новый");
  EXPECT_NE(drv().messages().back().text.find("/nonexistent-share/hard.tps"), std::string::npos)
      << drv().messages().back().text;
  EXPECT_TRUE(drv().IsOpen(form));
  EXPECT_TRUE(Holds("KestData"));
  DataFileName_HARD = kept;
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  ASSERT_TRUE(drv().Close(list));
  ASSERT_TRUE(drv().WaitAllEnded());

  // hard.tps comes back as it was before the change
  std::filesystem::rename(away, hard);
  ExpectTheLateFileCaughtUp("Новый");
}

// A file that was away during two changes of the owner password: the
// parameter keeps every password before the current one, so it opens with
// the one it was last given and catches up.
TEST_F(ParametersTest, AFileAwayDuringTwoChangesCatchesUp) {
  const std::string hard = DataSetWithItsFiles();
  const std::string away = hard + ".away";
  std::filesystem::rename(hard, away);  // under the installation's password, and not there
  const rt::WindowId list = OpenList();
  for (const char* password : {"Первый", "Второй"}) {
    const rt::WindowId form = ChangeOwner(list, password);
    EXPECT_FALSE(drv().IsOpen(form)) << password;
  }
  EXPECT_TRUE(Holds("Второй"));
  EXPECT_EQ(Kept(), (OwnerKey{"Второй", "", {"Первый", "KestData"}}));
  ASSERT_TRUE(drv().Close(list));
  ASSERT_TRUE(drv().WaitAllEnded());

  std::filesystem::rename(away, hard);
  ExpectTheLateFileCaughtUp("Второй");
}

// A lost parameter file on a station that does not hold the owner password
// is told at once: no parameter is made up over the data. A station that
// holds it makes the verifier again.
TEST_F(ParametersTest, ALostParameterFileIsToldNotMadeAgain) {
  TwoParameters();
  RunPrepare();
  MakeOwnerFiles();
  const rt::WindowId list = OpenList();
  ChangeOwner(list, "Новый");
  ASSERT_TRUE(drv().Close(list));
  ASSERT_TRUE(drv().WaitAllEnded());
  const std::string stp = std::string(text::TrimRight(DataFileName_STP));
  std::filesystem::remove(stp);
  RunPrepare();
  EXPECT_TRUE(Holds("Новый")) << "made again from the station's key";
  EXPECT_EQ(DataOwner, "Новый");
  ASSERT_TRUE(WriteOwnerKey(OwnerKeySet(stp), {}));
  for (const bool whole_file : {true, false}) {
    SCOPED_TRACE(whole_file ? "file removed" : "record removed");
    std::filesystem::remove(stp);
    if (!whole_file) Parameters({{1, "Наименование предприятия", 1, "Завод"}});
    DataOwner = DefaultOwnerPassword;
    const std::int64_t before = rt::CurrentClock().NowMs();
    drv().QueueMessageAnswer(rt::button::Ok);
    drv().Start(&Prepare_STP);
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_FALSE(drv().messages().empty());
    EXPECT_EQ(drv().messages().back().text, Lang(1808) + " (" + stp + ")");
    ASSERT_FALSE(drv().halts().empty());
    EXPECT_EQ(drv().halts().back().level, 1);
    EXPECT_LT(rt::CurrentClock().NowMs() - before, 1000) << "no wait for a file that will not open";
    EXPECT_FALSE(Stored(100).has_value()) << "nothing made up";
  }
  // Files still under the installation's password lose nothing: the file
  // is made again as on a new station.
  std::filesystem::remove(stp);
  DataOwner = DefaultOwnerPassword;
  {
    rt::BatonLock lock;
    for (const files::Declaration* d : DataOwnerFiles()) {
      std::filesystem::remove(std::string(text::TrimRight(*d->path)));
      files::Create(*d);
      files::Close(*d);
    }
  }
  const std::size_t messages = drv().messages().size();
  RunPrepare();
  EXPECT_EQ(drv().messages().size(), messages);
  EXPECT_TRUE(Holds(DataOwner));
  EXPECT_EQ(Refusing(DataOwner), std::vector<std::string>{});
}

TEST_F(ParametersTest, TheRecallKeyNeverBringsBackTheOwnerPassword) {
  TwoParameters();
  RunPrepare();
  MakeOwnerFiles();
  const rt::WindowId list = OpenList();
  ChangeOwner(list, "Тайна");
  // parameter 1's form: the recall key on the value leaves it as it is
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  const rt::WindowId form = drv().Find("P1$QUICKWINDOW");
  ASSERT_NE(form, 0u);
  const rt::KeyCode recall = rt::key::Ctrl | rt::key::Quote;
  ASSERT_TRUE(drv().Key(form, "?STP:PAR", recall));
  EXPECT_EQ(drv().Read(form, "?STP:PAR"), "Завод");
  // the name is recalled as usual
  ASSERT_TRUE(drv().Key(form, "?STP:NAME", recall));
  EXPECT_EQ(drv().Read(form, "?STP:NAME"), "Пароль владельца");
}

TEST_F(ParametersTest, TheEnterpriseNameRenamesDepartment010OnlyWithTheSave) {
  TwoParameters();
  {
    rt::BatonLock lock;
    files::Create(TR);
    files::Open(TR, files::kShared);
    files::Clear(TR);
    files::SetString(TR, TR_ID, "010");
    files::SetString(TR, TR_NAME, "Старое");
    files::Add(TR);
    ASSERT_EQ(files::ErrorCode(), 0);
    files::Close(TR);
  }
  auto department = [&] {
    rt::BatonLock lock;
    files::Open(TR, files::kShared);
    files::Clear(TR);
    files::SetString(TR, TR_ID, "010");
    files::Get(TR, TR_BY_ID);
    std::string n(text::TrimRight(files::GetString(TR, TR_NAME)));
    files::Close(TR);
    return n;
  };
  const rt::WindowId list = OpenList();
  auto edit = [&](const std::string& value) {
    EXPECT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));
    EXPECT_TRUE(drv().Press(list, "?CHANGE:3"));
    const rt::WindowId form = drv().Find("P1$QUICKWINDOW");
    EXPECT_TRUE(drv().Type(form, "?STP:PAR", value));
    return form;
  };
  // a save that fails and is given up renames nothing
  struct FailStpWrites : files::Faults {
    int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      return op == files::FaultOp::Write && path.ends_with("stp.tps") ? SQLITE_IOERR_WRITE : 0;
    }
  } faults;
  rt::WindowId form = edit("Комбинат");
  files::SetFaults(&faults);
  drv().QueueMessageAnswer(rt::button::Ok);  // warning 15 or 102
  drv().QueueMessageAnswer(rt::button::No);  // warning 16: give up
  ASSERT_TRUE(drv().Press(form, "?OK"));
  files::SetFaults(nullptr);
  for (int i = 0; i < 5 && drv().TopMessageBox() != 0; ++i)
    if (!drv().AnswerMessage(rt::button::No)) drv().AnswerMessage(rt::button::Ok);
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(department(), "Старое");
  EXPECT_EQ(Stored(1)->value, "Завод");
  // a save that goes through renames it
  form = edit("Комбинат");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(Stored(1)->value, "Комбинат");
  EXPECT_EQ(department(), "Комбинат");
}

TEST_F(ParametersTest, OtherKindsOpenTheirFormOrNone) {
  Parameters({{1, "Наименование", 1, "Завод"}, {100, "Пароль", 1, "KestData"}, {200, "Каталог", 2, "/old"},
              {300, "Файл", 3, "/old/a.txt"}, {500, "Странный", 5, "x"}});
  const rt::WindowId list = OpenList();
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 3));
  drv().QueueFileChoice(std::string("/new/dir"));
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  rt::WindowId form = drv().Find("P11$QUICKWINDOW");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Press(form, "?BUTTON4"));
  const auto dialogs = drv().fileDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, rt::FileDialogKind::Directory);
  EXPECT_EQ(dialogs[0].title, "Каталог");
  EXPECT_EQ(dialogs[0].initial, "/old");
  EXPECT_EQ(drv().Read(form, "?STP:PAR"), "/new/dir");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(Stored(200)->value, "/new/dir");

  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 4));
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  form = drv().Find("P20$QUICKWINDOW");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Press(form, "?BUTTON4"));  // cancelled: the value stays
  EXPECT_EQ(drv().fileDialogs().back().kind, rt::FileDialogKind::OpenExisting);
  EXPECT_EQ(drv().Read(form, "?STP:PAR"), "/old/a.txt");
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));

  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 5));
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  EXPECT_EQ(drv().Top(), list) << "kind 5 opens nothing";
}

TEST_F(ParametersTest, WithoutTheAdministratorRightTheListRefuses) {
  LogIn("12Сидоров");
  drv().Start("Browse:STP");
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(LastMessage().text, "Для этого нужны права администратора.");
  EXPECT_EQ(drv().Find("P79$QUICKWINDOW"), 0u);
  AnswerOk();
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(ParametersTest, EveryTextOfTheseWindowsIsInTheTable) {
  std::vector<long> numbers = {2,    8,    10,   11,   13,   17,   20,   21,   40,   41,   432,  700,  1003,
                               1004, 1011, 1012, 1013, 1014, 1015, 1017, 1020, 1023, 1024, 1025, 1026, 1027,
                               1031, 1800, 1804, 1805, 1806, 1807, 1921, 1924, 1925, 1926, 1927, 1965, 2041,
                               2148, 2189, 2201, 2202, 2203, 2204, 2205, 2206, 2207, 2208, 2228, 2229};
  for (long n = 1980; n <= 2008; ++n) numbers.push_back(n);
  for (long n = 2150; n <= 2166; ++n) numbers.push_back(n);
  for (long n : numbers) {
    EXPECT_FALSE(Lang(n, 1).empty()) << n;
    EXPECT_FALSE(Lang(n, 2).empty()) << n;
  }
}

}  // namespace
}  // namespace kest::core
