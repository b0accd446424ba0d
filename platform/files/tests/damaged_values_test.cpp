// Values another program or a damaged page left in a column: every read
// that meets one fails with 47, and a walk over the key ends.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

// A plain file (no owner, not enciphered) of every kind of number, so the
// values can be changed behind the driver's back as another program would.
inline std::string KindsPath;
inline const Declaration KND{
    .label = "KND",
    .path = &KindsPath,
    .attributes = kCreate | kThread,
    .fields = {{.name = "KND:ID", .type = FieldType::Long},
               {.name = "KND:NAME", .type = FieldType::String, .size = 20},
               {.name = "KND:AGE", .type = FieldType::Byte},
               {.name = "KND:LEVEL", .type = FieldType::Short},
               {.name = "KND:PHONE", .type = FieldType::Decimal, .size = 6}},
    .keys = {{.name = "KND:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"KND:ID"}},
             {.name = "KND:BY_NAME", .flags = kDup | kOpt | kNoCase, .components = {"KND:NAME"}},
             {.name = "KND:BY_AGE", .flags = kDup | kNoCase, .components = {"KND:AGE", "KND:NAME"}}}};

void AddKind(int id, const std::string& name, int age = 0) {
  Clear(KND);
  SetInt(KND, "KND:ID", id);
  SetString(KND, "KND:NAME", name);
  SetInt(KND, "KND:AGE", age);
  Add(KND);
}

struct DamagedValue {
  const char* name;
  const char* update;  // run on record 2 of three
  const char* key;     // the key walked
  const char* column;  // named in the message
};

const DamagedValue kDamagedValues[] = {
    {"TextInANumberKey", "UPDATE data SET ID='3zz' WHERE ID=2", "KND:BY_ID", "ID"},
    {"BlobInANumberKey", "UPDATE data SET ID=x'00ff' WHERE ID=2", "KND:BY_ID", "ID"},
    {"RealInANumberKey", "UPDATE data SET ID=1e300 WHERE ID=2", "KND:BY_ID", "ID"},
    {"WideValueInALong", "UPDATE data SET ID=4294967296 WHERE ID=2", "KND:BY_ID", "ID"},
    {"WideValueInAByte", "UPDATE data SET AGE=300 WHERE ID=2", "KND:BY_AGE", "AGE"},
    {"WideValueInAShort", "UPDATE data SET LEVEL=-40000 WHERE ID=2", "KND:BY_NAME", "LEVEL"},
    {"WideValueInADecimal", "UPDATE data SET PHONE=100000000000 WHERE ID=2", "KND:BY_NAME", "PHONE"},
    {"BlobInATextKey", "UPDATE data SET \"k$NAME\"=x'ffff' WHERE ID=2", "KND:BY_NAME", "k$NAME"},
    {"BlobInATextField", "UPDATE data SET NAME=x'ffff' WHERE ID=2", "KND:BY_ID", "NAME"},
    // the revision a walk finds its place again by, and a watched write
    // its record: one that is no number would never be found
    {"TextInTheRevision", "UPDATE data SET _rev='x' WHERE ID=2", "KND:BY_NAME", "_rev"},
    {"RealInTheRevision", "UPDATE data SET _rev=1.5 WHERE ID=2", "KND:BY_ID", "_rev"},
};

// Three kinds, 1 to 3, made and closed.
void MakeThreeKinds() {
  Create(KND);
  Open(KND, kShared);
  AddKind(1, "A");
  AddKind(2, "B");
  AddKind(3, "C");
  Close(KND);
}

// Record 2 holds the damaged value: every walk over the key ends with 47
// naming the column, the record and the file, and a read of it alone does
// too. The walk delivers the sound records it meets before the damaged one:
// each of the other two comes before it in one direction.
void WalkEndsWith47(const DamagedValue& c) {
  Open(KND, kShared);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  int sound = 0;
  for (const bool forward : {true, false}) {
    Set(KND, c.key);
    int delivered = 0, errors = 0;
    // A sound walk ends after three records; a looping one would go on.
    for (int step = 0; step < 50; ++step) {
      forward ? Next(KND) : Previous(KND);
      if (ErrorCode() != 0) {
        ++errors;
        break;
      }
      ++delivered;
    }
    EXPECT_EQ(errors, 1) << (forward ? "forward" : "backward");
    EXPECT_LT(delivered, 3);
    sound += delivered;
    EXPECT_EQ(ErrorCode(), kBadLayout);
    EXPECT_NE(FileErrorText().find(c.column), std::string::npos) << FileErrorText();
    EXPECT_NE(FileErrorText().find("2"), std::string::npos) << FileErrorText();
    EXPECT_NE(FileErrorText().find(Name(KND)), std::string::npos) << "the file is named: " << FileErrorText();
  }
  EXPECT_EQ(sound, 2);
  // A read of that record by itself fails the same way; the sound ones read.
  Reget(KND, Position{.key = -1, .values = {}, .record = 2});
  EXPECT_EQ(ErrorCode(), kBadLayout);
  Reget(KND, Position{.key = -1, .values = {}, .record = 3});
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(GetString(KND, "KND:NAME"), "C");
  Close(KND);
}


class DamagedValuesTest : public FilesTest, public ::testing::WithParamInterface<DamagedValue> {};

TEST_P(DamagedValuesTest, AWalkEndsWith47NamingTheColumn) {
  const DamagedValue& c = GetParam();
  KindsPath = dir_ + "/kinds.tps";
  MakeThreeKinds();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(KindsPath.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, c.update, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  WalkEndsWith47(c);
}

INSTANTIATE_TEST_SUITE_P(Columns, DamagedValuesTest, ::testing::ValuesIn(kDamagedValues),
                         [](const ::testing::TestParamInfo<DamagedValue>& p) { return std::string(p.param.name); });

// Another program left folded key values that are text but not the fold of
// their record's name: record 1 ("A") sorts as "DZ", fourth of five, the
// last of the walk's first batch. A walk meets each record once, in the
// order of the values as stored, and ends.
TEST_F(FilesTest, AFoldedValueNotOfItsRecordIsMetOnceInTheOrderStored) {
  KindsPath = dir_ + "/kinds.tps";
  Create(KND);
  Open(KND, kShared);
  int id = 0;
  for (const char* name : {"A", "B", "C", "D", "E"}) AddKind(++id, name);
  Close(KND);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(KindsPath.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE data SET \"k$NAME\"='DZ' WHERE ID=1", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  Open(KND, kShared);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    std::string order;
    Set(KND, "KND:BY_NAME");
    for (int step = 0; step < 50; ++step) {
      forward ? Next(KND) : Previous(KND);
      if (ErrorCode() != 0) break;
      order += GetString(KND, "KND:NAME").substr(0, 1);
    }
    EXPECT_EQ(ErrorCode(), kNoRecord);
    EXPECT_EQ(order, forward ? "BCDAE" : "EADCB");
  }
  Close(KND);
}

// On the server the columns are typed: what another program can leave there
// is a number wider than its field.
const DamagedValue kServerDamagedValues[] = {
    {"WideValueInALong", "UPDATE \"kinds.tps\" SET \"ID\"=4294967296 WHERE \"ID\"=2", "KND:BY_ID", "ID"},
    {"WideValueInAByte", "UPDATE \"kinds.tps\" SET \"AGE\"=300 WHERE \"ID\"=2", "KND:BY_AGE", "AGE"},
    {"WideValueInAShort", "UPDATE \"kinds.tps\" SET \"LEVEL\"=-40000 WHERE \"ID\"=2", "KND:BY_NAME", "LEVEL"},
    {"WideValueInADecimal", "UPDATE \"kinds.tps\" SET \"PHONE\"=100000000000 WHERE \"ID\"=2", "KND:BY_NAME",
     "PHONE"},
    {"ValueBelowALong", "UPDATE \"kinds.tps\" SET \"ID\"=-2147483649 WHERE \"ID\"=2", "KND:BY_NAME", "ID"},
    {"NegativeValueInAByte", "UPDATE \"kinds.tps\" SET \"AGE\"=-1 WHERE \"ID\"=2", "KND:BY_ID", "AGE"},
};

class ServerDamagedValuesTest : public FilesTestBase, public ::testing::WithParamInterface<DamagedValue> {
 protected:
  void SetUp() override { SetUpOn(Store::kServer); }
};

TEST_P(ServerDamagedValuesTest, AWalkEndsWith47NamingTheColumn) {
  const DamagedValue& c = GetParam();
  KindsPath = dir_ + "/kinds.tps";
  MakeThreeKinds();
  ASSERT_EQ(schema_.Query(c.update), "");
  WalkEndsWith47(c);
}

INSTANTIATE_TEST_SUITE_P(Columns, ServerDamagedValuesTest, ::testing::ValuesIn(kServerDamagedValues),
                         [](const ::testing::TestParamInfo<DamagedValue>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kest::files::testing
