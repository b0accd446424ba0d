// The form machinery, driven headless as a user would: a small test file,
// test forms of the three variants over it and test update and delete
// routines that answer as the integrity routines do.
#include "core/form.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/browse.h"
#include "core/file_access.h"
#include "core/tests/machinery_fixture.h"
#include "core/tests/refusal_check.h"
#include "platform/runtime/input.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::MachineryTest;

// Drives a Form over a small two-record file the way a user would. TestForm builds the form's
// description, Call runs it on a thread of its own and finds its window, and the test then types,
// presses and waits for that thread to end. The form calls back into TestUpdate and TestDelete,
// which share the counters and planned failures in g_r with the test. An answer to a message has
// to be queued before the step that shows it. Results come back as response_ and name_, while
// Stored reads the file itself to show what was really written.
std::string DataFileName_FRT;
const files::Declaration FRT{
    .label = "FRT",
    .message_name = "FoTest",
    .path = &DataFileName_FRT,
    .attributes = files::kCreate | files::kThread,
    .fields = {{.name = "FRT:ID", .type = files::FieldType::Long},
               {.name = "FRT:NAME", .type = files::FieldType::String, .size = 20},
               {.name = "FRT:NOTE", .type = files::FieldType::String, .size = 20}},
    .blobs = {{.name = "FRT:PHOTO"}},
    .keys = {{.name = "FRT:BY_ID", .flags = files::kPrimary | files::kOpt | files::kNoCase, .components = {"FRT:ID"}},
             {.name = "FRT:BY_NAME", .flags = files::kOpt | files::kNoCase, .components = {"FRT:NAME"}}}};

// The test routines and what they were asked.
struct Routines {
  int updates = 0;
  int deletes = 0;
  int windowsOpened = 0;
  // Taken from the front, one for each call of TestUpdate. A 1 makes that call fail without
  // touching the file; when the list is empty the call goes on to a real write.
  std::vector<long> failUpdates;  // results to give before writing (1: failed)
  bool refuseDelete = false;
  // Starts clear of the seeded IDs 1 and 2, so the first insert gets 100. A test sets it to 1 to
  // force a duplicate primary key.
  long nextId = 100;
  files::Position position;  // of the record being changed, for the re-read
};
// SetUp replaces it with a fresh one, and tests that count over several rounds do the same between
// rounds, since the counts would otherwise add up.
Routines g_r;

// Answers 0 when the record is written, 1 when the write failed and 2 when the record was changed
// elsewhere and has been read again. The form chooses its next step by this number, so each result
// shows its own warning first.
long TestUpdate(int fromForm) {
  EXPECT_EQ(fromForm, 1);
  ++g_r.updates;
  if (!g_r.failUpdates.empty()) {
    long r = g_r.failUpdates.front();
    g_r.failUpdates.erase(g_r.failUpdates.begin());
    if (r == 1) {
      ShowWarning(15, "FoTest");
      return 1;
    }
  }
  // Taken before the Put, so the same record can still be found for the reread once the write has
  // been refused.
  files::Position pos = files::GetPosition(FRT, "FRT:BY_ID");
  files::Put(FRT);
  if (files::ErrorCode() == files::kChanged) {
    SaveFileError();
    ShowWarning(38);
    // The watch is armed again before the reread, so the next OK is checked against the values
    // just read. The reread replaces the user's edits in the buffer with the stored values, and
    // these are what the form then shows.
    files::Watch(FRT);
    files::Reget(FRT, pos);
    return 2;
  }
  if (files::ErrorCode() != 0) {
    SaveFileError();
    ShowWarning(15, "FoTest");
    return 1;
  }
  return 0;
}

// Answers 0 for a deleted record and 1 for a refusal or a file error. The count goes up before the
// refusal is looked at, so refused tries are counted too. The record to delete is the one Call has
// read on the form's thread.
long TestDelete() {
  ++g_r.deletes;
  if (g_r.refuseDelete) return 1;
  files::Delete(FRT);
  return files::ErrorCode() == 0 ? 0 : 1;
}

rt::WindowDesc FormWindow() {
  rt::WindowDesc w;
  w.label = "FRT$FORM";
  w.kind = rt::WindowKind::MdiChild;
  w.title = "Тест";
  w.at = {0, 0, 200, 100};
  auto entry = [&](const char* use, const char* field) {
    rt::ControlDesc e;
    e.use = use;
    e.type = rt::ControlType::Entry;
    // Twenty characters, the same as the size of both string fields; a 21st is refused by the
    // entry.
    e.picture = "@s20";
    e.variable = BindField(FRT, field);
    w.controls.push_back(e);
  };
  entry("?FRT:NAME", "FRT:NAME");
  entry("?FRT:NOTE", "FRT:NOTE");
  for (const char* b : {"?PHOTO", "?OK", "?CANCEL"}) {
    rt::ControlDesc c;
    c.use = b;
    c.type = rt::ControlType::Button;
    // Skips the leading question mark, so "?OK" gets the text "OK".
    c.text = b + 1;
    w.controls.push_back(c);
  }
  return w;
}

// The description is the same for the three variants apart from the variant itself, so a
// difference in behaviour between tests comes from the form. Tests alter the returned copy where
// they need another window or other keys.
FormDesc TestForm(FormVariant variant) {
  FormDesc d;
  d.procedure = "Update:Test";
  d.file = &FRT;
  d.openFiles = [] { return FileOpenCounted(FRT); };
  d.closeFiles = [] { FileCloseCounted(FRT); };
  d.window = FormWindow();
  d.variant = variant;
  d.prime = [](Form&) {
    files::SetInt(FRT, "FRT:ID", g_r.nextId++);
    return true;
  };
  d.update = TestUpdate;
  d.remove = TestDelete;
  // The order counts: when both keys have a duplicate, the first in the list is the one named. The
  // number in brackets turns up in the warning, as in "#449 #3012".
  d.uniqueKeys = {{"FRT:BY_ID", "Первичный ключ(3012)"}, {"FRT:BY_NAME", "По алфавиту(15)"}};
  d.recallFields = {{"?FRT:NAME", "FRT:NAME"}, {"?FRT:NOTE", "FRT:NOTE"}};
  d.afterOpen = [](Form&) { ++g_r.windowsOpened; };
  // Only an accepted ?PHOTO is handled; for any other event false leaves it to the form. The
  // handler changes the blob and no field, which lets a test show that a new photo alone counts as
  // a change.
  d.onEvent = [](Form& f, const rt::Event& e) {
    if (e.code != rt::EventCode::Accepted || e.control != f.control("?PHOTO")) return false;
    files::BlobSet(FRT, "FRT:PHOTO", "new picture bytes");
    return true;
  };
  return d;
}

// The test's thread keeps the file open for seeding and checking, while each form opens and closes
// it through the counted calls on its own thread.
class FormTest : public MachineryTest {
 protected:
  void SetUp() override {
    SetUpDir("form");
    // FRT holds the address of this string, so the name must be set before the file is created.
    DataFileName_FRT = dir_ + "frt.tps";
    g_r = Routines{};
    // Remembered values outlive the form and its thread, so without this a recall could offer what
    // an earlier test saved.
    Form::ForgetHistory();
    files::Create(FRT);
    files::Open(FRT, files::kShared);
    const std::vector<std::pair<long, std::string>> rows = {{1, "Alpha"}, {2, "Beta"}};
    for (const auto& [id, name] : rows) {
      files::Clear(FRT);
      files::SetInt(FRT, "FRT:ID", id);
      files::SetString(FRT, "FRT:NAME", name);
      files::SetString(FRT, "FRT:NOTE", "note " + name);
      files::Add(FRT);
    }
  }
  void TearDown() override {
    files::Close(FRT);
    MachineryTest::TearDown();
  }

  // Calls the form on a new thread as a browse does: for a change or a
  // delete the record is read again with the watch armed.
  void Call(FormVariant variant, long req, long id = 0, const std::function<void(FormDesc&)>& adjust = {}) {
    // Kept in a member because the form's thread still uses it after Call has returned. Any
    // adjustment is made before that thread starts.
    desc_ = TestForm(variant);
    if (adjust) adjust(desc_);
    // No answer yet: it stays -1 while the form is open, and the tests then expect 1 for a
    // completed request and 2 for one given up or refused.
    response_ = -1;
    drv_.Start([this, req, id] {
      FileOpenCounted(FRT);
      files::Clear(FRT);
      if (id != 0) {
        files::SetInt(FRT, "FRT:ID", id);
        // Armed before the Get, so that a later Put can tell whether another station has changed
        // the record since this read.
        files::Watch(FRT);
        files::Get(FRT, "FRT:BY_ID");
      } else {
        files::Reget(FRT, files::Position{});
      }
      // The request is set and the response read on the form's own thread, right around Run. The
      // name is copied before the file is closed, to show what the form left in the record buffer.
      CallRequest() = req;
      Form(desc_).Run();
      response_ = CallResponse();
      name_ = std::string(text::TrimRight(files::GetString(FRT, "FRT:NAME")));
      FileCloseCounted(FRT);
    });
    ASSERT_TRUE(drv_.Settle());
    // Stays 0 when the form ended without a window, as after a delete answered No in variant A.
    w_ = drv_.Find("FRT$FORM");
  }
  bool FormOpen() { return w_ != 0 && drv_.IsOpen(w_); }
  std::string Stored(long id, const char* field = "FRT:NAME") {
    files::Clear(FRT);
    files::SetInt(FRT, "FRT:ID", id);
    files::Get(FRT, "FRT:BY_ID");
    if (files::ErrorCode() != 0) return "<none>";
    return std::string(text::TrimRight(files::GetString(FRT, field)));
  }
  // An answer of 0 means that none is queued. Otherwise it is queued before the press, as the
  // message comes up while OK is being handled.
  void Ok(long answer = 0) {
    if (answer != 0) drv_.QueueMessageAnswer(answer);
    ASSERT_TRUE(drv_.Press(w_, "?OK"));
  }

  FormDesc desc_;
  rt::WindowId w_ = 0;
  long response_ = -1;
  std::string name_;
};

// A value an entry refuses says why on that entry, whether it is refused
// as it is typed or when OK checks every entry.
TEST_F(FormTest, AnEntryThatRefusesAValueSaysWhy) {
  // The first and third values are refused as they are typed: 21 characters against a picture of
  // 20, and "Gamma" against a list of Alpha and Beta. A blank in a required entry is only noticed
  // when OK checks the entries, so that case alone presses it.
  const struct {
    const char* name;
    std::function<void(rt::ControlDesc&)> make;  // what the name entry is
    std::string typed;
    bool ok;  // OK pressed after typing
    long why;
  } cases[] = {
      {"longer than its picture", [](rt::ControlDesc&) {}, std::string(21, 'x'), false, 8006},
      {"required and left blank", [](rt::ControlDesc& e) { e.required = true; }, "", true, 8004},
      {"a drop list given another value",
       [](rt::ControlDesc& e) {
         e.type = rt::ControlType::DropList;
         e.from = "Alpha|Beta";
       },
       "Gamma", false, 8005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call(FormVariant::A, request::Change, 1, [&](FormDesc& d) {
      for (rt::ControlDesc& e : d.window.controls)
        if (e.use == "?FRT:NAME") c.make(e);
    });
    ASSERT_TRUE(FormOpen());
    // The driver's count runs on through the loop, so each round compares with its own start and
    // expects exactly one more beep.
    const long beeps = drv_.beeps();
    ASSERT_TRUE(drv_.Type(w_, "?FRT:NAME", c.typed));
    if (c.ok) {
      Ok();
    }
    ASSERT_TRUE(drv_.Settle());
    EXPECT_TRUE(FormOpen());
    EXPECT_EQ(drv_.beeps(), beeps + 1);
    EXPECT_TRUE(testing::SaysWhy(drv_, w_, "?FRT:NAME", c.why));
    ASSERT_TRUE(drv_.Press(w_, "?CANCEL"));
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(Stored(1), "Alpha");
  }
}

TEST_F(FormTest, VariantADeleteAnsweredNoOpensNoWindow) {
  // Queued before Call, because variant A asks its question at once, before any window exists that
  // a test could wait for.
  drv_.QueueMessageAnswer(rt::button::No);
  Call(FormVariant::A, request::Delete, 1);
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(response_, 2);
  EXPECT_EQ(g_r.windowsOpened, 0);
  EXPECT_EQ(w_, 0u);
  EXPECT_EQ(g_r.deletes, 0);
  EXPECT_EQ(CountMessages("#469"), 1u);  // warning 32
  EXPECT_EQ(Stored(1), "Alpha");
}

// The first Yes leads to a refused delete and warning 18, the second Yes to another refused delete
// and another 18, and No gives up. That makes two deletes, two warnings "#439" and the response 2.
// The second half lets the routine succeed, so one Yes is enough.
TEST_F(FormTest, VariantADeleteRetriesAfterWarning18) {
  g_r.refuseDelete = true;
  drv_.QueueMessageAnswer(rt::button::Yes);  // 32: delete
  drv_.QueueMessageAnswer(rt::button::Yes);  // 18: again
  drv_.QueueMessageAnswer(rt::button::No);   // 18: give up
  Call(FormVariant::A, request::Delete, 1);
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(g_r.deletes, 2);
  EXPECT_EQ(response_, 2);
  EXPECT_EQ(CountMessages("#439"), 2u);

  g_r = Routines{};
  drv_.QueueMessageAnswer(rt::button::Yes);
  Call(FormVariant::A, request::Delete, 2);
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(response_, 1);
  EXPECT_EQ(Stored(2), "<none>");
}

// No answer is queued: in variant B the window showing the record is itself the question, and OK
// carries out the delete.
TEST_F(FormTest, VariantBDeletesOnOkInItsWindow) {
  Call(FormVariant::B, request::Delete, 2);
  ASSERT_TRUE(FormOpen());
  EXPECT_EQ(drv_.Read(w_, "?FRT:NAME"), "Beta");
  Ok();
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(response_, 1);
  EXPECT_EQ(Stored(2), "<none>");
}

TEST_F(FormTest, DuplicatesNameTheirKey) {
  struct Case {
    const char* what;
    long primedId;
    const char* name;
    std::vector<FormKeyCheck> keys;
    std::string warning;  // the start of the message shown
  };
  const std::vector<FormKeyCheck> both = {{"FRT:BY_ID", "Первичный ключ(3012)"}, {"FRT:BY_NAME", "По алфавиту(15)"}};
  // "alpha  " with ID 100 collides with Alpha only because the name key ignores case. ID 1 with
  // Alpha collides on both keys and the primary one is named. With no keys to test, the file still
  // refuses a second Beta, but the warning can name no key.
  const std::vector<Case> cases = {
      {"the name, ignoring case and trailing blanks", 100, "alpha  ", both, "#449 #15"},
      {"the primary key first", 1, "Alpha", both, "#449 #3012"},
      {"no tested key owns the duplicate", 100, "Beta", {}, "#430"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_r = Routines{};
    g_r.nextId = c.primedId;
    desc_ = TestForm(FormVariant::A);
    // Static, so the thread's function can use it while capturing only this. It is filled again
    // only after the previous round's form has ended.
    static FormDesc custom;
    custom = TestForm(FormVariant::A);
    custom.uniqueKeys = c.keys;
    response_ = -1;
    drv_.Start([this] {
      FileOpenCounted(FRT);
      files::Clear(FRT);
      CallRequest() = request::Insert;
      Form(custom).Run();
      response_ = CallResponse();
      FileCloseCounted(FRT);
    });
    ASSERT_TRUE(drv_.Settle());
    w_ = drv_.Find("FRT$FORM");
    ASSERT_TRUE(drv_.Type(w_, "?FRT:NAME", c.name));
    const size_t before = drv_.messages().size();
    Ok(rt::button::Ok);
    ASSERT_EQ(drv_.messages().size(), before + 1);
    // A result of 0 from rfind means the text begins with the warning; the rest of the message is
    // left open.
    EXPECT_EQ(drv_.messages().back().text.rfind(c.warning, 0), 0u) << drv_.messages().back().text;
    ASSERT_TRUE(FormOpen());
    EXPECT_EQ(std::string(text::TrimRight(drv_.Read(w_, "?FRT:NAME"))), text::TrimRight(c.name));
    // A corrected value then saves.
    ASSERT_TRUE(drv_.Type(w_, "?FRT:NAME", "Gamma"));
    // A new name does not help here, as the ID 1 is still taken, so this round can only be
    // cancelled.
    if (c.primedId == 1) {
      ASSERT_TRUE(drv_.Press(w_, "?CANCEL"));
      ASSERT_TRUE(drv_.WaitAllEnded());
      EXPECT_EQ(response_, 2);
      continue;
    }
    Ok();
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(response_, 1);
    EXPECT_EQ(Stored(100), "Gamma");
    // Stored has just made record 100 current. Deleting it frees both the ID and the name Gamma
    // for the next round.
    files::Delete(FRT);
  }
}

// OK on an untouched record counts as done, with response 1, although the update routine is never
// called and no message appears.
TEST_F(FormTest, UnchangedChangeWritesNothingAndAnswers1) {
  Call(FormVariant::A, request::Change, 1);
  ASSERT_TRUE(FormOpen());
  Ok();
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(response_, 1);
  EXPECT_EQ(g_r.updates, 0);
  EXPECT_TRUE(drv_.messages().empty());
}

TEST_F(FormTest, AChangedPhotoAloneIsWritten) {
  Call(FormVariant::A, request::Change, 1);
  ASSERT_TRUE(drv_.Press(w_, "?PHOTO"));
  Ok();
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(response_, 1);
  EXPECT_EQ(g_r.updates, 1);
  // Called for its side effect: it reads record 1 into this thread's buffer, so that the blob can
  // be fetched.
  Stored(1);
  EXPECT_EQ(files::BlobGet(FRT, "FRT:PHOTO"), "new picture bytes");
}

TEST_F(FormTest, AFailedChangeAsksYesNoCancel) {
  struct Case {
    const char* what;
    long answer;
    long response;   // -1: the form stays open
    int updates;
    const char* stored;
  };
  // In each round the first write fails. Yes calls the routine a second time, which writes, hence
  // 2 updates and "Changed"; No and Cancel leave it at 1 and the record as it was.
  const std::vector<Case> cases = {
      {"Yes writes again", rt::button::Yes, 1, 2, "Changed"},
      {"No gives up", rt::button::No, 2, 1, "Alpha"},
      {"Cancel stays", rt::button::Cancel, -1, 1, "Alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_r = Routines{};
    g_r.failUpdates = {1};
    Call(FormVariant::A, request::Change, 1);
    ASSERT_TRUE(drv_.Type(w_, "?FRT:NAME", "Changed"));
    drv_.QueueMessageAnswer(rt::button::Ok);  // warning 15 of the routine
    drv_.QueueMessageAnswer(c.answer);        // warning 16
    const size_t before = drv_.messages().size();
    Ok();
    ASSERT_GE(drv_.messages().size(), before + 2);
    // The message at index before is the routine's own warning 15; the form's question comes right
    // after it.
    const auto& w16 = drv_.messages()[before + 1];
    EXPECT_EQ(w16.text, "#436");
    EXPECT_EQ(w16.buttons, std::to_string(rt::button::Yes | rt::button::No | rt::button::Cancel));
    EXPECT_EQ(g_r.updates, c.updates);
    if (c.response < 0) {
      ASSERT_TRUE(FormOpen());
      ASSERT_TRUE(drv_.Press(w_, "?CANCEL"));
      ASSERT_TRUE(drv_.WaitAllEnded());
      EXPECT_EQ(response_, 2);
    } else {
      ASSERT_TRUE(drv_.WaitAllEnded());
      EXPECT_EQ(response_, c.response);
    }
    EXPECT_EQ(Stored(1), c.stored);
    // Only the Yes round has written. The old name is put back through the record Stored left
    // current, so the next round starts from Alpha again.
    if (std::string(c.stored) != "Alpha") {
      files::SetString(FRT, "FRT:NAME", "Alpha");
      files::Put(FRT);
    }
  }
}

TEST_F(FormTest, ARecordChangedElsewhereKeepsTheFormOpenOnTheOtherValues) {
  Call(FormVariant::A, request::Change, 1);
  ASSERT_TRUE(drv_.Type(w_, "?FRT:NAME", "Mine"));
  // Another station changes the record meanwhile.
  ASSERT_EQ(Stored(1), "Alpha");
  // The test's thread plays the other station. Its write lands after the form has read the record,
  // so the form's Put finds it changed and TestUpdate answers 2.
  files::SetString(FRT, "FRT:NAME", "Theirs");
  files::Put(FRT);
  ASSERT_EQ(files::ErrorCode(), 0);

  Ok(rt::button::Ok);  // warning 38
  EXPECT_EQ(CountMessages("#434 #435"), 1u);
  ASSERT_TRUE(FormOpen());
  EXPECT_EQ(std::string(text::TrimRight(drv_.Read(w_, "?FRT:NAME"))), "Theirs");
  EXPECT_EQ(Stored(1), "Theirs");
  // A second OK writes what the form now shows, edited again.
  ASSERT_TRUE(drv_.Type(w_, "?FRT:NOTE", "seen"));
  Ok();
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(response_, 1);
  EXPECT_EQ(Stored(1), "Theirs");
  EXPECT_EQ(Stored(1, "FRT:NOTE"), "seen");
}

// Unlike the delete question of variant A, the refusal comes after the window has opened, so the
// count is 1 while the response is still 2. The record count at the end shows that neither request
// touched the file.
TEST_F(FormTest, VariantCRefusesInsertAndDelete) {
  struct Case {
    long request;
    const char* warning;
  };
  for (const Case& c : std::vector<Case>{{request::Insert, "#441"}, {request::Delete, "#443"}}) {
    g_r = Routines{};
    drv_.QueueMessageAnswer(rt::button::Ok);
    Call(FormVariant::C, c.request, c.request == request::Delete ? 1 : 0);
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(response_, 2);
    EXPECT_EQ(g_r.windowsOpened, 1);  // its window opened and closed again
    EXPECT_EQ(CountMessages(c.warning), 1u);
    EXPECT_EQ(g_r.deletes, 0);
  }
  EXPECT_EQ(Stored(1), "Alpha");
  EXPECT_EQ(files::Records(FRT), 2);
}

// The first form finds nothing remembered and gets a blank. The second saves record 1, and the
// third, on a new thread and over record 2, recalls that note into the focused entry alone.
// Cancelling then leaves record 2 as it was stored.
TEST_F(FormTest, RecallKeyTakesTheLastSavedRecordAlsoOnAnotherThread) {
  // A fresh run offers blank values.
  Call(FormVariant::A, request::Change, 2);
  ASSERT_TRUE(rt::input::Focus(w_, drv_.ControlOf(w_, "?FRT:NAME")));
  ASSERT_TRUE(drv_.Key(w_, "?FRT:NAME", desc_.recallKey));
  EXPECT_EQ(std::string(text::TrimRight(drv_.Read(w_, "?FRT:NAME"))), "");
  ASSERT_TRUE(drv_.Press(w_, "?CANCEL"));
  ASSERT_TRUE(drv_.WaitAllEnded());

  Call(FormVariant::A, request::Change, 1);
  ASSERT_TRUE(drv_.Type(w_, "?FRT:NAME", "Remembered"));
  ASSERT_TRUE(drv_.Type(w_, "?FRT:NOTE", "its note"));
  Ok();
  ASSERT_TRUE(drv_.WaitAllEnded());

  // Another thread, another record: the focused entry takes the field.
  Call(FormVariant::A, request::Change, 2);
  ASSERT_TRUE(rt::input::Focus(w_, drv_.ControlOf(w_, "?FRT:NOTE")));
  ASSERT_TRUE(drv_.Settle());
  ASSERT_TRUE(drv_.Key(w_, "?FRT:NOTE", desc_.recallKey));
  EXPECT_EQ(std::string(text::TrimRight(drv_.Read(w_, "?FRT:NOTE"))), "its note");
  EXPECT_EQ(drv_.Read(w_, "?FRT:NAME"), "Beta");  // only the focused field
  ASSERT_TRUE(drv_.Press(w_, "?CANCEL"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(Stored(2, "FRT:NOTE"), "note Beta");
}

TEST_F(FormTest, InsertPrimesAndLeavesTheNewRecordInTheBuffer) {
  Call(FormVariant::B, request::Insert);
  ASSERT_TRUE(drv_.Type(w_, "?FRT:NAME", "Delta"));
  Ok();
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(response_, 1);
  // Read by the form's thread after Run, so it shows that the caller finds the new record in its
  // buffer. Stored then checks the file under the primed ID 100.
  EXPECT_EQ(name_, "Delta");
  EXPECT_EQ(Stored(100), "Delta");
}

}  // namespace
}  // namespace kest::core
