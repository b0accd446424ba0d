#include <sqlite3.h>

#include <set>
#include <thread>

#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

TEST(Declarations, RecordSizeIsTheSumOfTheWidths) {
  // 4 + 20 + 10 + 1 + 6 + 4 + 2 + 4x1
  EXPECT_EQ(RecordSize(PPL), 51u);
  EXPECT_EQ(RecordSize(ORD), 48u);
  EXPECT_EQ(FieldBytes({.type = FieldType::UShort}), 2u);
  EXPECT_EQ(FieldBytes({.type = FieldType::Long, .dim = 3}), 12u);
}

TEST_P(StoreTest, OpenReportsMissingFilesAndPaths) {
  std::string saved = PeoplePath;
  PeoplePath = dir_ + "/nothere.tps";
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kFileNotFound);
  EXPECT_EQ(ErrorText(), "Файл не найден");
  if (!server()) {  // a server's tables lie in no folders
    PeoplePath = dir_ + "/no/dir/x.tps";
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), kPathNotFound);
    Create(PPL);
    EXPECT_EQ(ErrorCode(), kPathNotFound);
  }
  PeoplePath = saved;

  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(FileStatus(PPL), kShared);
  EXPECT_EQ(Name(PPL), PeoplePath);
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kAlreadyOpen);
  Close(PPL);
  EXPECT_EQ(FileStatus(PPL), 0);
  Add(PPL);
  EXPECT_EQ(ErrorCode(), kNotOpen);
}

TEST_P(StoreTest, FieldsAreClippedWrappedAndFitted) {
  struct Case {
    const char* field;
    Value in;
    Value out;
    int index = 1;
  };
  const Case cases[] = {
      {"PPL:NAME", std::string("Иванов Иван Иванович Длинный"), std::string("Иванов Иван Иванович")},
      {"PPL:NAME", std::string("Hard   "), std::string("Hard")},
      {"PPL:NAME", std::string("日本"), std::string("??")},
      // what Windows-1251 lacks past the field's characters is clipped away
      {"PPL:NAME", std::string("Ёлка ёжик №1 Ґ x €€€€ 日本日本"), std::string("Ёлка ёжик №1 Ґ x €€€")},
      {"PPL:NAME", std::string("Иванов Иван Иванович 日本"), std::string("Иванов Иван Иванович")},
      {"PPL:NAME", std::string("ab\xFF\xC0z  日"), std::string("ab??z  ?")},
      {"PPL:NAME", std::string("Ёж   "), std::string("Ёж")},
      {"PPL:AGE", std::int64_t{300}, std::int64_t{44}},
      {"PPL:AGE", std::int64_t{-1}, std::int64_t{255}},
      {"PPL:LEVEL", std::int64_t{40000}, std::int64_t{-25536}},
      {"PPL:ID", std::int64_t{4294967297}, std::int64_t{1}},
      {"PPL:PHONE", std::int64_t{89161234567}, std::int64_t{89161234567}},
      {"PPL:RATE", 12.345, 12.35},
      {"PPL:RATE", std::string("3.5"), 3.5},
      {"PPL:FLAGS", std::int64_t{7}, std::int64_t{7}, 4},
  };
  for (const Case& c : cases) {
    FieldRef f = FindField(PPL, c.field);
    ASSERT_TRUE(f.valid()) << c.field;
    SetValue(f, c.in, c.index);
    EXPECT_EQ(GetValue(f, c.index), c.out) << c.field;
  }
  // Out-of-range DIM index and unknown names do nothing.
  SetInt(PPL, "PPL:FLAGS", 1, 5);
  EXPECT_EQ(GetInt(PPL, "PPL:FLAGS", 5), 0);
  EXPECT_FALSE(FindField(PPL, "PPL:NOPE").valid());
  // Found by the full name from anywhere, for the expression evaluator.
  Register(PPL);
  FieldRef any = FindField("ppl:name");
  ASSERT_TRUE(any.valid());
  EXPECT_EQ(any.file, &PPL);
}

TEST_P(StoreTest, ValuesSurviveTheRoundTrip) {
  Open(PPL, kShared);
  Clear(PPL);
  SetInt(PPL, "PPL:ID", 1);
  SetString(PPL, "PPL:NAME", "Ёлкин Пётр");
  SetInt(PPL, "PPL:PHONE", 89161234567);
  SetReal(PPL, "PPL:RATE", -1.25);
  SetInt(PPL, "PPL:FLAGS", 9, 3);
  BlobSet(PPL, "PPL:PHOTO", std::string("\x00\x01jpeg", 6));
  Add(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  Clear(PPL);
  EXPECT_EQ(BlobSize(PPL, "PPL:PHOTO"), 0u);
  ASSERT_TRUE(GetPerson(PPL, 1));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Ёлкин Пётр");
  EXPECT_EQ(GetInt(PPL, "PPL:PHONE"), 89161234567);
  EXPECT_DOUBLE_EQ(GetReal(PPL, "PPL:RATE"), -1.25);
  EXPECT_EQ(GetInt(PPL, "PPL:FLAGS", 3), 9);
  EXPECT_EQ(BlobGet(PPL, "PPL:PHOTO"), std::string("\x00\x01jpeg", 6));
  BlobEmpty(PPL, "PPL:PHOTO");
  Put(PPL);
  ASSERT_TRUE(GetPerson(PPL, 1));
  EXPECT_EQ(BlobSize(PPL, "PPL:PHOTO"), 0u);
}

TEST_P(StoreTest, KeysIgnoreCaseAndTrailingBlanks) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Иванов", "Москва");
  ASSERT_EQ(ErrorCode(), 0);
  struct Case {
    const char* city;
    int code;
  };
  const Case cases[] = {{"МОСКВА", kDuplicateKey}, {"москва   ", kDuplicateKey},
                        {"Москва", kDuplicateKey}, {"Москва 2", 0},
                        {"", 0},  {"   ", 0}};  // blank cities are out of the OPT key
  int id = 10;
  for (const Case& c : cases) {
    AddPerson(PPL, id++, "X", c.city);
    EXPECT_EQ(ErrorCode(), c.code) << c.city;
  }
  EXPECT_EQ(Records(PPL), 4);
  // A read by key folds the same way, Cyrillic Ё included.
  AddPerson(PPL, 30, "Ёжиков");
  Clear(PPL);
  SetString(PPL, "PPL:NAME", "ёЖИКОВ  ");
  Get(PPL, "PPL:BY_NAME");
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), 30);
}

TEST_P(StoreTest, DuplicateKeyWritesNothing) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "A");
  AddPerson(PPL, 1, "B");
  EXPECT_EQ(ErrorCode(), kDuplicateKey);
  EXPECT_EQ(ErrorText(), "Создание дубликата ключа");
  EXPECT_EQ(Records(PPL), 1);
  AddPerson(PPL, 2, "B");
  ASSERT_TRUE(GetPerson(PPL, 2));
  SetInt(PPL, "PPL:ID", 1);
  Put(PPL);
  EXPECT_EQ(ErrorCode(), kDuplicateKey);
  ASSERT_TRUE(GetPerson(PPL, 2));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "B");
}

TEST_P(StoreTest, OptKeysLeaveOutBlankRecords) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "", "", 0);
  AddPerson(PPL, 2, "B", "", 0);
  AddPerson(PPL, 0, "Z", "", 0);  // ID 0 is out of the unique OPT BY_ID: no clash
  AddPerson(PPL, 0, "Y", "", 0);
  ASSERT_EQ(ErrorCode(), 0);
  auto walk = [](std::string_view key) {
    std::vector<std::string> names;
    Set(PPL, key);
    for (Next(PPL); ErrorCode() == 0; Next(PPL)) names.push_back(GetString(PPL, "PPL:NAME"));
    EXPECT_EQ(ErrorCode(), kNoRecord);
    return names;
  };
  EXPECT_EQ(walk("PPL:BY_NAME"), (std::vector<std::string>{"B", "Y", "Z"}));
  EXPECT_EQ(walk("PPL:BY_ID"), (std::vector<std::string>{"", "B"}));
  // Not OPT: every record, blank ones too, age then name.
  EXPECT_EQ(walk("PPL:BY_AGE"), (std::vector<std::string>{"", "B", "Y", "Z"}));
  Clear(PPL);
  Get(PPL, "PPL:BY_ID");  // ID 0 is not in the key
  EXPECT_EQ(ErrorCode(), kNotFound);
}

TEST_P(StoreTest, DuplicatesComeInInsertionOrder) {
  Open(PPL, kShared);
  for (int i = 1; i <= 5; ++i) AddPerson(PPL, i, i % 2 ? "Same" : "SAME ");
  AddPerson(PPL, 6, "Other");
  std::vector<int> ids;
  Set(PPL, "PPL:BY_NAME");
  for (Next(PPL); ErrorCode() == 0; Next(PPL)) ids.push_back(static_cast<int>(GetInt(PPL, "PPL:ID")));
  EXPECT_EQ(ids, (std::vector<int>{6, 1, 2, 3, 4, 5}));
  ids.clear();
  Set(PPL, "PPL:BY_NAME");
  for (Previous(PPL); ErrorCode() == 0; Previous(PPL)) ids.push_back(static_cast<int>(GetInt(PPL, "PPL:ID")));
  EXPECT_EQ(ids, (std::vector<int>{5, 4, 3, 2, 1, 6}));
}

TEST_P(StoreTest, SetFromPositionResetAndReget) {
  Open(PPL, kShared);
  const char* names[] = {"Anna", "Boris", "Vera", "Gleb", "Dina"};
  for (int i = 0; i < 5; ++i) AddPerson(PPL, i + 1, names[i]);
  Clear(PPL);
  SetString(PPL, "PPL:NAME", "c");  // between Boris and Dina
  SetFrom(PPL, "PPL:BY_NAME");
  Next(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Dina");
  Position pos = GetPosition(PPL, "PPL:BY_NAME");
  ASSERT_TRUE(pos.valid());
  Next(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Gleb");
  Reset(PPL, pos);
  Next(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Dina");
  Reset(PPL, pos);
  Previous(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Dina");
  Previous(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Boris");
  // SetFrom backwards: the last value at or below the buffer's.
  Clear(PPL);
  SetString(PPL, "PPL:NAME", "c");
  SetFrom(PPL, "PPL:BY_NAME");
  Previous(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Boris");
  // Reget by position, and file order.
  Clear(PPL);
  Reget(PPL, pos);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Dina");
  Set(PPL);
  Next(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Anna");
  Position filepos = GetPosition(PPL);
  Next(PPL);
  Reset(PPL, filepos);
  Next(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Anna");
  // A record gone since its position was taken: the walk goes on after it.
  ASSERT_TRUE(GetPerson(PPL, 5));
  Delete(PPL);
  Reset(PPL, pos);
  Next(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Gleb");
}

TEST_P(StoreTest, DynamicIndexIsDeclaredButNotBuilt) {
  Open(PPL, kShared);
  Set(PPL, "PPL:BY_RUN");
  EXPECT_EQ(ErrorCode(), kDriverError);
  Get(PPL, "PPL:NOKEY");
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_FALSE(FileErrorText().empty());
}

TEST_P(StoreTest, FailedReadLeavesNoCurrentRecord) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Keep");
  AddPerson(PPL, 2, "Keep too");
  ASSERT_TRUE(GetPerson(PPL, 1));
  // Fails: the buffer still holds record 2's neighbour, but nothing is current.
  Clear(PPL);
  SetInt(PPL, "PPL:ID", 77);
  Get(PPL, "PPL:BY_ID");
  EXPECT_EQ(ErrorCode(), kNotFound);
  SetString(PPL, "PPL:NAME", "Changed");
  Put(PPL);
  EXPECT_EQ(ErrorCode(), kNoRecord);
  Delete(PPL);
  EXPECT_EQ(ErrorCode(), kNoRecord);
  // The end of a walk too.
  Set(PPL, "PPL:BY_ID");
  Next(PPL);
  Next(PPL);
  Next(PPL);
  EXPECT_EQ(ErrorCode(), kNoRecord);
  Delete(PPL);
  EXPECT_EQ(ErrorCode(), kNoRecord);
  EXPECT_EQ(Records(PPL), 2);
  ASSERT_TRUE(GetPerson(PPL, 1));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Keep");
  ASSERT_TRUE(GetPerson(PPL, 2));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Keep too");
}

TEST_P(StoreTest, WalkWithKeyChangingPutsVisitsEachRowOnce) {
  Open(PPL, kShared);
  Logout(5, {&PPL});
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%04d", i);
    AddPerson(PPL, i + 1, name);
  }
  Commit();
  ASSERT_EQ(ErrorCode(), 0);
  struct Case {
    bool forward;
    const char* prefix;  // the new name: moves the row ahead of or behind the walk
  };
  for (const Case& c : {Case{true, "Z"}, Case{true, "N0000"}, Case{false, "A"}, Case{false, "N9"}}) {
    std::multiset<std::int64_t> seen;
    Logout(5, {&PPL});  // one commit for the thousand rewrites
    Set(PPL, "PPL:BY_NAME");
    for (c.forward ? Next(PPL) : Previous(PPL); ErrorCode() == 0;
         c.forward ? Next(PPL) : Previous(PPL)) {
      seen.insert(GetInt(PPL, "PPL:ID"));
      SetString(PPL, "PPL:NAME", c.prefix + GetString(PPL, "PPL:NAME"));
      Put(PPL);
      ASSERT_EQ(ErrorCode(), 0);
    }
    Commit();
    EXPECT_EQ(seen.size(), 1000u) << c.prefix;
    EXPECT_EQ(std::set<std::int64_t>(seen.begin(), seen.end()).size(), 1000u) << c.prefix;
  }
}

TEST_P(StoreTest, AWalkSeesWhatOthersCommittedMeanwhile) {
  Open(PPL, kShared);
  for (int i = 1; i <= 10; ++i) AddPerson(PPL, i, "old");
  Set(PPL, "PPL:BY_ID");
  Next(PPL);  // reads ahead
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), 1);
  std::thread([] {
    Open(PPL, kShared);
    for (int id : {2, 3}) {
      ASSERT_TRUE(GetPerson(PPL, id));
      SetString(PPL, "PPL:NAME", "new");
      Put(PPL);
    }
    ASSERT_TRUE(GetPerson(PPL, 4));
    Delete(PPL);
    Close(PPL);
  }).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::vector<std::string> seen;
  for (Next(PPL); ErrorCode() == 0; Next(PPL)) {
    seen.push_back(std::to_string(GetInt(PPL, "PPL:ID")) + GetString(PPL, "PPL:NAME"));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"2new", "3new", "5old", "6old", "7old", "8old",
                                            "9old", "10old"}));
}

// A walk after its file was closed and opened again reads through the
// file's new connection, never the one its close freed (the sanitizer run
// reads freed memory if the kept routing looks into it).
TEST_P(StoreTest, AWalkAfterItsFileWasClosedAndOpenedAgainReadsTheFileOpenNow) {
  Open(PPL, kShared);
  for (int i = 1; i <= 5; ++i) AddPerson(PPL, i, "P");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Set(PPL, "PPL:BY_ID");
    std::vector<std::int64_t> seen;
    for (Next(PPL); ErrorCode() == 0; Next(PPL)) seen.push_back(GetInt(PPL, "PPL:ID"));
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    Close(PPL);
    Open(PPL, kShared);
    ASSERT_EQ(ErrorCode(), 0);
  }
}

TEST_P(StoreTest, DeletesDuringAWalkContinueAfterTheDeletedRow) {
  Open(PPL, kShared);
  for (int i = 1; i <= 10; ++i) AddPerson(PPL, i, "P");
  int seen = 0;
  Set(PPL, "PPL:BY_ID");
  for (Next(PPL); ErrorCode() == 0; Next(PPL)) {
    ++seen;
    if (GetInt(PPL, "PPL:ID") % 2 == 0) Delete(PPL);
  }
  EXPECT_EQ(seen, 10);
  EXPECT_EQ(Records(PPL), 5);
}

TEST_P(StoreTest, SecondDeclarationHasItsOwnBufferAndPosition) {
  Open(PPL, kShared);
  Open(APPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  AddPerson(PPL, 1, "One");
  AddPerson(PPL, 2, "Two");
  ASSERT_TRUE(GetPerson(PPL, 1));
  ASSERT_TRUE(GetPerson(APPL, 2));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "One");
  EXPECT_EQ(GetString(APPL, "APPL:NAME"), "Two");
  // A change through either is a change of the one file.
  SetString(APPL, "APPL:NAME", "Zwei");
  Put(APPL);
  ASSERT_TRUE(GetPerson(PPL, 2));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Zwei");
}

TEST_P(StoreTest, RecordsReadCountsEachRecordDeliveredPerDeclaration) {
  Open(PPL, kShared);
  Open(APPL, kShared);
  Logout(1, {&PPL});
  for (int i = 1; i <= 20; ++i) AddPerson(PPL, i, "P" + std::to_string(i));
  Commit();
  const std::int64_t start = RecordsRead(PPL), other = RecordsRead(APPL);
  ASSERT_TRUE(GetPerson(PPL, 7));
  EXPECT_FALSE(GetPerson(PPL, 99));  // found nothing: not a record read
  EXPECT_EQ(RecordsRead(PPL), start + 1);
  // a walk counts what it hands over, not the rows it read ahead
  Set(PPL, "PPL:BY_ID");
  for (int i = 0; i < 5; ++i) Next(PPL);
  EXPECT_EQ(RecordsRead(PPL), start + 6);
  const Position pos = GetPosition(PPL);
  Set(PPL);
  for (Next(PPL); ErrorCode() == 0; Next(PPL)) {
  }
  EXPECT_EQ(RecordsRead(PPL), start + 26);
  Reget(PPL, pos);
  EXPECT_EQ(RecordsRead(PPL), start + 27);
  // another thread's reads of the declaration count too; the second
  // declaration of the file keeps its own count
  std::thread([] {
    Open(PPL, kShared);
    EXPECT_TRUE(GetPerson(PPL, 8));
    Close(PPL);
  }).join();
  EXPECT_EQ(RecordsRead(PPL), start + 28);
  EXPECT_EQ(RecordsRead(APPL), other);
}

TEST_P(StoreTest, WritesThroughTheSecondDeclarationRollBackWithTheTransaction) {
  Open(PPL, kShared);
  Open(APPL, kShared);
  AddPerson(PPL, 1, "Before");
  Logout(1, {&PPL});
  ASSERT_EQ(ErrorCode(), 0);
  AddPerson(APPL, 2, "Inside");
  ASSERT_TRUE(GetPerson(APPL, 1));
  SetString(APPL, "APPL:NAME", "Changed");
  Put(APPL);
  ASSERT_EQ(ErrorCode(), 0);
  // Seen inside the transaction through either declaration.
  ASSERT_TRUE(GetPerson(PPL, 2));
  Rollback();
  EXPECT_FALSE(GetPerson(PPL, 2));
  ASSERT_TRUE(GetPerson(APPL, 1));
  EXPECT_EQ(GetString(APPL, "APPL:NAME"), "Before");
}

TEST_P(StoreTest, LogoutIsAtomicOverSeveralFiles) {
  Open(PPL, kShared);
  Open(ORD, kShared);
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_TRUE(InTransaction());
  AddPerson(PPL, 1, "A");
  Clear(ORD);
  SetInt(ORD, "ORD:ID", 1);
  Add(ORD);
  Commit();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Records(PPL), 1);
  EXPECT_EQ(Records(ORD), 1);

  Logout(1, {&PPL, &ORD});
  AddPerson(PPL, 2, "B");
  SetInt(ORD, "ORD:ID", 2);
  Add(ORD);
  Rollback();
  EXPECT_EQ(Records(PPL), 1);
  EXPECT_EQ(Records(ORD), 1);

  Logout(1, {&PPL});
  Logout(1, {&ORD});  // one transaction per thread
  EXPECT_EQ(ErrorCode(), kDriverError);
  Rollback();
}

TEST_P(StoreTest, LogoutGivesUpAfterItsTimeOutAndGivesTheLockAway) {
  Open(PPL, kShared);
  std::atomic<bool> held{false}, done{false};
  std::thread other([&] {
    Open(PPL, kShared);
    Logout(1, {&PPL});
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Rollback();
    Close(PPL);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::int64_t fake_now = 0;
  int releases = 0, reacquires = 0;
  SetClock([&] { return fake_now; }, [&](int ms) { fake_now += ms; });
  SetWaitHook([&] { ++releases; }, [&] { ++reacquires; });
  Logout(3, {&PPL});
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_FALSE(InTransaction());
  EXPECT_GE(fake_now, 3000);
  EXPECT_LT(fake_now, 3100);
  EXPECT_GT(releases, 0);
  EXPECT_EQ(releases, reacquires);
  // An ordinary write waits for the busy file too, then gives up.
  AddPerson(PPL, 9, "Late");
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  done = true;
  other.join();
  SetClock({}, {});
  AddPerson(PPL, 9, "Late");
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_P(StoreTest, ThreadFilesHaveABufferPerThreadOthersShareOne) {
  Open(PPL, kShared);
  Open(CNT, kShared);
  AddPerson(PPL, 1, "Main");
  Clear(CNT);
  SetString(CNT, "CNT:NAME", "REFRESH");
  SetInt(CNT, "CNT:VALUE", 5);
  std::thread([&] {
    EXPECT_EQ(GetString(PPL, "PPL:NAME"), "");    // starts cleared
    EXPECT_EQ(FileStatus(PPL), 0);                // and closed
    EXPECT_EQ(GetString(CNT, "CNT:NAME"), "REFRESH");
    EXPECT_EQ(FileStatus(CNT), kShared);
    Add(CNT);
    EXPECT_EQ(ErrorCode(), 0);
  }).join();
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Main");
  EXPECT_EQ(Records(CNT), 1);
}

TEST_P(StoreTest, OpenModesAreEnforcedBetweenOpens) {
  struct Case {
    int first, second, code;
  };
  const Case cases[] = {
      {kShared, kShared, 0},          {kShared, kExclusive, kAccessDenied},
      {kExclusive, kShared, kAccessDenied}, {kExclusive, kReadShared, kAccessDenied},
      {kDenyWrite, kShared, kAccessDenied}, {kDenyWrite, kReadShared, 0},
      {kShared, kDenyWrite, kAccessDenied}, {kReadShared, kDenyWrite, 0},
      {kDenyWrite, kDenyWrite, kAccessDenied},
  };
  for (const Case& c : cases) {
    Open(PPL, c.first);
    ASSERT_EQ(ErrorCode(), 0);
    Open(APPL, c.second);  // the second declaration on the same thread
    EXPECT_EQ(ErrorCode(), c.code) << std::hex << c.first << " " << c.second;
    Close(APPL);
    int on_thread = -1;
    std::thread([&] {
      Open(PPL, c.second);
      on_thread = ErrorCode();
      Close(PPL);
    }).join();
    EXPECT_EQ(on_thread, c.code) << std::hex << c.first << " " << c.second;
    Close(APPL);
    Close(PPL);
  }
  Open(PPL, kReadShared);
  AddPerson(PPL, 1, "x");
  EXPECT_EQ(ErrorCode(), kAccessDenied);
}

TEST_P(StoreTest, WatchedPutFailsWhenAnotherChangedTheRecord) {
  Open(PPL, kShared);
  Open(APPL, kShared);
  AddPerson(PPL, 1, "Start");
  Watch(PPL);
  ASSERT_TRUE(GetPerson(PPL, 1));
  ASSERT_TRUE(GetPerson(APPL, 1));
  SetString(APPL, "APPL:NAME", "Other");
  Put(APPL);
  SetString(PPL, "PPL:NAME", "Mine");
  Put(PPL);
  EXPECT_EQ(ErrorCode(), kChanged);
  Delete(PPL);
  EXPECT_EQ(ErrorCode(), kChanged);
  ASSERT_TRUE(GetPerson(APPL, 1));
  EXPECT_EQ(GetString(APPL, "APPL:NAME"), "Other");
  // Read again, watched: now the write goes through, and again after it.
  Watch(PPL);
  ASSERT_TRUE(GetPerson(PPL, 1));
  SetString(PPL, "PPL:NAME", "Mine");
  Put(PPL);
  EXPECT_EQ(ErrorCode(), 0);
  Put(PPL);
  EXPECT_EQ(ErrorCode(), 0);
  // Unwatched reads overwrite.
  ASSERT_TRUE(GetPerson(APPL, 1));
  ASSERT_TRUE(GetPerson(PPL, 1));
  Put(APPL);
  Put(PPL);
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_P(StoreTest, OwnerPasswordMustMatch) {
  Owner = "wrong";
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_FALSE(FileErrorText().empty());
  Owner = "secret   ";  // a STRING(20) value: trailing blanks do not count
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), 0);
  // The verifier, not the password, is what the file keeps.
  Close(PPL);
  if (!server()) {
    EXPECT_EQ(ReadAll(PeoplePath).find("secret"), std::string::npos);
  }
}

TEST_P(StoreTest, TablesInOneFile) {
  PeoplePath = dir_ + "/multi.tps!One";
  OrdersPath = dir_ + "\\multi.tps\\!Two";
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kFileNotFound);
  Create(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  Open(PPL, kShared);
  AddPerson(PPL, 1, "in one");
  Open(ORD, kShared);
  EXPECT_EQ(ErrorCode(), kFileNotFound);  // the file is there, the table is not
  Create(ORD);
  ASSERT_EQ(ErrorCode(), 0);
  Open(ORD, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Name(ORD), dir_ + "\\multi.tps\\!Two");
  EXPECT_EQ(Records(PPL), 1);  // creating Two left One alone
  EXPECT_EQ(Records(ORD), 0);
  // One transaction over two tables of one file.
  Logout(1, {&PPL, &ORD});
  AddPerson(PPL, 2, "two");
  SetInt(ORD, "ORD:ID", 1);
  Add(ORD);
  Rollback();
  EXPECT_EQ(Records(PPL), 1);
  EXPECT_EQ(Records(ORD), 0);
}

// What another station made between our open finding the table missing and
// our create stays; a missing table is made; a foreign file is refused.
TEST_P(StoreTest, CreateIfMissingLeavesAMadeTableAsItIs) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "kept");
  Close(PPL);
  CreateIfMissing(PPL);
  EXPECT_EQ(ErrorCode(), 0);
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 1);
  Close(PPL);

  PeoplePath = dir_ + "/multi.tps!One";
  CreateIfMissing(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 0);
  Close(PPL);

  PeoplePath = dir_ + "/junk.tps";
  if (server()) {  // a table of that name that is not ours
    ASSERT_EQ(schema_.Query("CREATE TABLE \"junk.tps\" (x int); INSERT INTO \"junk.tps\" VALUES (7)"), "");
    CreateIfMissing(PPL);
    EXPECT_EQ(ErrorCode(), kBadLayout);
    EXPECT_NE(FileErrorText().find("junk.tps"), std::string::npos) << FileErrorText();
    EXPECT_EQ(schema_.Query("SELECT x FROM \"junk.tps\""), "7");
    return;
  }
  { std::ofstream(PeoplePath) << std::string(5000, 'x'); }
  CreateIfMissing(PPL);
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_EQ(ReadAll(PeoplePath), std::string(5000, 'x'));
}

TEST_P(StoreTest, ChangedLayoutIs47) {
  static std::string path;
  path = PeoplePath;
  static const Declaration wider{
      .label = "PPW",
      .path = &path,
      .attributes = kThread,
      .fields = {{.name = "PPW:ID", .type = FieldType::Long},
                 {.name = "PPW:NAME", .type = FieldType::String, .size = 30}}};
  Open(wider, kShared);
  EXPECT_EQ(ErrorCode(), kBadLayout);
  EXPECT_EQ(ErrorText(), "Неверное описание файла");
  EXPECT_EQ(FileStatus(wider), 0);
}

// Files of the folder that are not ours (the server: ServerFaults.ATableChangedOnTheServerIsNamed).
TEST_F(FilesTest, ForeignFilesAreLeftUntouched) {
  // Not a database at all.
  std::string junk = "this is a text file, not a data file\n";
  {
    std::ofstream(PeoplePath, std::ios::binary | std::ios::trunc) << junk << std::string(5000, 'x');
  }
  std::string before = ReadAll(PeoplePath);
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_EQ(FileErrorCode(), SQLITE_NOTADB);
  EXPECT_FALSE(FileErrorText().empty());
  Create(PPL);
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_EQ(ReadAll(PeoplePath), before);

  // A database of somebody else.
  std::string other = dir_ + "/other.db";
  sqlite3* db = nullptr;
  sqlite3_open(other.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  before = ReadAll(other);
  PeoplePath = other;
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kBadLayout);
  Create(PPL);
  EXPECT_EQ(ErrorCode(), kBadLayout);
  EXPECT_EQ(ReadAll(other), before);
}

// An index dropped in the file (the server: ServerFaults.ADroppedIndexIs46AndBuildRepairsIt).
TEST_F(FilesTest, DroppedIndexIs46AndBuildRepairsIt) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "B", "Tula");
  AddPerson(PPL, 2, "A", "Orel");
  Close(PPL);
  sqlite3* db = nullptr;
  // Through our VFS: the file is enciphered under the owner password.
  sqlite3_open_v2(PeoplePath.c_str(), &db, SQLITE_OPEN_READWRITE, VfsName());
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX \"data@BY_NAME\"", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  Open(PPL, kExclusive);
  EXPECT_EQ(ErrorCode(), kRebuildKeys);
  EXPECT_EQ(FileStatus(PPL), kExclusive);  // open, so that the keys can be rebuilt
  Set(PPL, "PPL:BY_NAME");
  Next(PPL);
  EXPECT_EQ(ErrorCode(), kRebuildKeys);
  Build(PPL);
  EXPECT_EQ(ErrorCode(), 0);
  Close(PPL);
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  Set(PPL, "PPL:BY_NAME");
  Next(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "A");
  Build(PPL, "PPL:BY_CITY");
  EXPECT_EQ(ErrorCode(), 0);
}

// A transaction's connection is kept for the next one over the same
// files, but only while they stay open here: a file closed, removed and
// made again is the new file at the next transaction, not the old one the
// kept connection held.
TEST_F(FilesTest, ATransactionAfterItsFileWasClosedAndMadeAgainWritesTheNewFile) {
  Open(PPL, kShared);
  Open(ORD, kShared);
  for (int id : {1, 2}) {
    Logout(1, {&PPL, &ORD});
    ASSERT_EQ(ErrorCode(), 0);
    AddPerson(PPL, id, "Old");
    Commit();
    ASSERT_EQ(ErrorCode(), 0);
  }
  Close(PPL);
  ASSERT_EQ(RemoveDataFile(PeoplePath), 0);
  Create(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  Open(PPL, kShared);
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0);
  AddPerson(PPL, 3, "New");
  Commit();
  ASSERT_EQ(ErrorCode(), 0);
  Close(PPL);
  Open(PPL, kShared);
  EXPECT_EQ(Records(PPL), 1);
  EXPECT_TRUE(GetPerson(PPL, 3));
}

TEST_P(StoreTest, ClearHighAndLowBracketEveryValue) {
  Open(PPL, kShared);
  AddPerson(PPL, 5, "Яков");
  AddPerson(PPL, 7, "№ 1");
  Clear(PPL, 1);
  SetFrom(PPL, "PPL:BY_ID");
  Previous(PPL);
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), 7);
  Clear(PPL, 1);
  SetFrom(PPL, "PPL:BY_NAME");
  Previous(PPL);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "№ 1");
  Clear(PPL, -1);
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), INT32_MIN);
}

TEST_P(StoreTest, EmptyRemovesEveryRecord) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "a");
  AddPerson(PPL, 2, "b");
  Empty(PPL);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 0);
}

TEST(ErrorTexts, DefaultsCanBeReplaced) {
  EXPECT_EQ(TextOfError(kAccessDenied), "Доступ запрещен");
  EXPECT_EQ(TextOfError(kNotFound), "Запись не найдена");
  EXPECT_EQ(TextOfError(0), "");
  EXPECT_EQ(TextOfError(1234), "Ошибка 1234");
  SetErrorText(kNotFound, "Record not found");
  EXPECT_EQ(TextOfError(kNotFound), "Record not found");
  SetErrorText(kNotFound, "Запись не найдена");
}

// A count by a key: the records a GET by it would find the first of, as
// the key folds its values; the buffer and the current record stay.
TEST_P(StoreTest, ACountByAKeyCountsWhatAGetByItFindsAndLeavesTheBufferAlone) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Иванов", "Москва", 30);
  AddPerson(PPL, 2, "ИВАНОВ", "Тверь", 30);
  AddPerson(PPL, 3, "Иванов", "", 41);
  AddPerson(PPL, 4, "Петров", "", 30);
  AddPerson(PPL, 5, "", "", 30);
  ASSERT_EQ(ErrorCode(), 0);
  struct Case {
    const char* key;
    const char* name;
    int age;
    std::int64_t count;
  };
  const Case cases[] = {
      {"PPL:BY_NAME", "иванов  ", 0, 3},  // case and trailing blanks as the key folds them
      {"PPL:BY_NAME", "Петров", 0, 1},
      {"PPL:BY_NAME", "Сидоров", 0, 0},
      {"PPL:BY_NAME", "", 0, 0},         // blank values are out of an OPT key
      {"PPL:BY_AGE", "Иванов", 30, 2},   // every part of the key
      {"PPL:BY_AGE", "", 30, 1},         // a key that is not OPT holds blank names too
      {"PPL:BY_AGE", "Иванов", 99, 0},
  };
  ASSERT_TRUE(GetPerson(PPL, 4));
  for (const Case& c : cases) {
    Clear(PPL);
    SetString(PPL, "PPL:NAME", c.name);
    SetInt(PPL, "PPL:AGE", c.age);
    EXPECT_EQ(Count(PPL, c.key), c.count) << c.key << " " << c.name << " " << c.age;
    EXPECT_EQ(ErrorCode(), 0);
    EXPECT_EQ(GetString(PPL, "PPL:NAME"), std::string(c.name).substr(0, std::string(c.name).find_last_not_of(' ') + 1))
        << "the buffer as it was";
  }
  Count(PPL, "PPL:NO_SUCH_KEY");
  EXPECT_NE(ErrorCode(), 0);
  // the current record is still the one read: a PUT writes it
  ASSERT_TRUE(GetPerson(PPL, 4));
  Clear(PPL);
  SetString(PPL, "PPL:NAME", "Иванов");
  Count(PPL, "PPL:BY_NAME");
  SetString(PPL, "PPL:NAME", "Петров Пётр");
  SetInt(PPL, "PPL:ID", 4);
  Put(PPL);
  EXPECT_EQ(ErrorCode(), 0);
  // inside a transaction the records it added count
  Logout(1, {&PPL});
  AddPerson(PPL, 6, "Иванов");
  Clear(PPL);
  SetString(PPL, "PPL:NAME", "Иванов");
  EXPECT_EQ(Count(PPL, "PPL:BY_NAME"), 4);
  Rollback();
  EXPECT_EQ(Count(PPL, "PPL:BY_NAME"), 3);
}

// One field of every record of a key's values written at once: each as
// its PUT would write it (fitted, folded into the keys, its revision moved
// on), in one statement that writes all or nothing.
TEST_P(StoreTest, APutOfAllTheRecordsOfAKeyWritesTheFieldOfEachAsTheirPutsWould) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Иванов", "Москва", 30);
  AddPerson(PPL, 2, "иванов", "", 30);
  AddPerson(PPL, 3, "Иванов", "", 41);
  AddPerson(PPL, 4, "Петров", "", 30);
  ASSERT_EQ(ErrorCode(), 0);
  auto names = [] {
    std::vector<std::string> out;
    Set(PPL, "PPL:BY_ID");
    for (Next(PPL); ErrorCode() == 0; Next(PPL))
      out.push_back(GetString(PPL, "PPL:NAME") + "/" + std::to_string(GetInt(PPL, "PPL:AGE")) + "/" +
                    GetString(PPL, "PPL:CITY"));
    return out;
  };
  auto putAll = [](const char* key, const char* name, int age, const char* field, const Value& v) {
    Clear(PPL);
    SetString(PPL, "PPL:NAME", name);
    SetInt(PPL, "PPL:AGE", age);
    return PutAll(PPL, key, field, v);
  };
  // a number over both parts of a key, wrapped to the field's width
  EXPECT_EQ(putAll("PPL:BY_AGE", "ИВАНОВ", 30, "PPL:AGE", std::int64_t{300}), 2);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "ИВАНОВ");  // the buffer as it was
  EXPECT_EQ(names(), (std::vector<std::string>{"Иванов/44/Москва", "иванов/44/", "Иванов/41/", "Петров/30/"}));
  // the field of the key itself, a text: fitted, and the key finds it by its new value
  EXPECT_EQ(putAll("PPL:BY_NAME", "иванов", 0, "PPL:NAME", std::string("Сидоров-Заречный Иван Петрович")), 3);
  EXPECT_EQ(ErrorCode(), 0);
  Clear(PPL);
  SetString(PPL, "PPL:NAME", "СИДОРОВ-ЗАРЕЧНЫЙ ИВА");
  EXPECT_EQ(Count(PPL, "PPL:BY_NAME"), 3);
  SetString(PPL, "PPL:NAME", "Иванов");
  EXPECT_EQ(Count(PPL, "PPL:BY_NAME"), 0);
  EXPECT_EQ(putAll("PPL:BY_NAME", "Никто", 0, "PPL:AGE", std::int64_t{1}), 0);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(putAll("PPL:BY_NAME", "", 0, "PPL:AGE", std::int64_t{1}), 0);  // blank: out of the OPT key
  // a text of a unique key: two records given one city write nothing
  EXPECT_EQ(putAll("PPL:BY_NAME", "Сидоров-Заречный Ива", 0, "PPL:CITY", std::string("Тверь")), 0);
  EXPECT_EQ(ErrorCode(), kDuplicateKey);
  // (the name fitted to its 20 characters)
  EXPECT_EQ(names(), (std::vector<std::string>{"Сидоров-Заречный Ива/44/Москва", "Сидоров-Заречный Ива/44/",
                                               "Сидоров-Заречный Ива/41/", "Петров/30/"}));
  EXPECT_EQ(putAll("PPL:BY_NAME", "петров", 0, "PPL:CITY", std::string("Тверь  ")), 1);
  Clear(PPL);
  SetString(PPL, "PPL:CITY", "ТВЕРЬ");
  Get(PPL, "PPL:BY_CITY");
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), 4);
  // a record read before moves on: a watched PUT of it is refused
  Watch(PPL);
  ASSERT_TRUE(GetPerson(PPL, 4));
  EXPECT_EQ(putAll("PPL:BY_NAME", "Петров", 0, "PPL:AGE", std::int64_t{32}), 1);
  Put(PPL);
  EXPECT_EQ(ErrorCode(), kChanged);
  ASSERT_TRUE(GetPerson(PPL, 4));
  EXPECT_EQ(GetInt(PPL, "PPL:AGE"), 32);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Петров");
  // rolled back with its transaction
  Logout(1, {&PPL});
  EXPECT_EQ(putAll("PPL:BY_NAME", "Петров", 0, "PPL:AGE", std::int64_t{50}), 1);
  Rollback();
  ASSERT_TRUE(GetPerson(PPL, 4));
  EXPECT_EQ(GetInt(PPL, "PPL:AGE"), 32);
  // only those whose number there is below zero (entries following another's)
  for (const int id : {7, 8, 9}) AddPerson(PPL, id, "Кузнецов");
  for (const int id : {7, 8}) {
    ASSERT_TRUE(GetPerson(PPL, id));
    SetInt(PPL, "PPL:LEVEL", -3);
    Put(PPL);
  }
  Clear(PPL);
  SetString(PPL, "PPL:NAME", "кузнецов");
  EXPECT_EQ(PutAll(PPL, "PPL:BY_NAME", "PPL:LEVEL", std::int64_t{-5}, Which::kBelowZero), 2);
  for (const auto& [id, level] : {std::pair{7, -5}, std::pair{8, -5}, std::pair{9, 0}}) {
    ASSERT_TRUE(GetPerson(PPL, id));
    EXPECT_EQ(GetInt(PPL, "PPL:LEVEL"), level) << id;
  }
  Clear(PPL);
  SetString(PPL, "PPL:NAME", "кузнецов");
  EXPECT_EQ(PutAll(PPL, "PPL:BY_NAME", "PPL:CITY", std::string("Омск"), Which::kBelowZero), 0);
  EXPECT_EQ(ErrorCode(), kDriverError);  // a text is never below zero
  // refused where the file is open for reading only, and for an unknown field
  EXPECT_EQ(putAll("PPL:BY_NAME", "Петров", 0, "PPL:NO_FIELD", std::int64_t{1}), 0);
  EXPECT_NE(ErrorCode(), 0);
  Close(PPL);
  Open(PPL, kReadShared);
  EXPECT_EQ(putAll("PPL:BY_NAME", "Петров", 0, "PPL:AGE", std::int64_t{1}), 0);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  ASSERT_TRUE(GetPerson(PPL, 4));
  EXPECT_EQ(GetInt(PPL, "PPL:AGE"), 32);
}

}  // namespace
}  // namespace kest::files::testing
