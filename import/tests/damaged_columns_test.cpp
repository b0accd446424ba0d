// A value another program or a damaged page left in one column of the run
// file W or of the mapping HWIZ, through every way the program reads them:
// walks in file order and by every key both ways, walks from a record, reads
// by key and by position, a view. Every read that meets a damaged value ends
// with 47 naming the file and the column; no read runs for ever, and no walk
// meets a record twice. On the shared folder and on the server.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "import/tests/import_fixture.h"
#include "import/tests/watchdog.h"
#include "platform/files/files.h"
#include "platform/files/tests/server_schema.h"
#include "platform/files/view.h"

namespace kest::import {
namespace {

using testing::ImportStation;
namespace rt = kest::runtime;

enum Back : unsigned { kFolder = 1, kServer = 2, kBoth = 3 };

struct ColumnDamage {
  const char* name;
  const files::Declaration* file;
  const char* column;  // as stored; "k$" and a field: the field's folded value, for its keys
  const char* value;   // an SQL literal, put into one record
  unsigned backs;      // where a column can hold it
  bool damaged;        // no field can hold it: 47; else an odd value, read as it stands
};

// Whether a way of reading reads the column: every way reads a field; a
// folded value is read by the walks and views of its keys and by the reads
// of a whole record, while the walks of other keys leave it out.
bool ReadsColumn(const ColumnDamage& c, const std::string& way) {
  const std::string column = c.column;
  if (column.rfind("k$", 0) != 0 || way.rfind("get", 0) == 0 || way.rfind("record", 0) == 0) return true;
  const std::string field = std::string(c.file->label) + ":" + column.substr(2);
  for (const files::KeyDecl& k : c.file->keys)
    for (const std::string_view part : k.components)
      if (part == field && (way.rfind(k.name, 0) == 0 || way.rfind("view by " + std::string(k.name), 0) == 0))
        return true;
  return false;
}

// W's columns: _rev, ID, COMPUTERNAME with its folded value, OS,
// RETURNCODE, DATE, TIME (keys BY_ID, BY_COMPUTER, BY_DATE). HWIZ's: TYPEID
// and NAME with their folded values (keys of one text part, read ahead
// without the folded value), VENDID, SOFTID.
const ColumnDamage kDamages[] = {
    {"RunRevisionHoldingText", &collector::W, "_rev", "'x'", kFolder, true},
    {"RunRevisionHoldingABlob", &collector::W, "_rev", "x'00ff'", kFolder, true},
    {"RunRevisionHoldingAReal", &collector::W, "_rev", "2.5", kFolder, true},
    {"RunRevisionNegative", &collector::W, "_rev", "-7", kBoth, false},
    {"RunRevisionAtTheLargestNumber", &collector::W, "_rev", "9223372036854775807", kBoth, false},
    {"RunNumberHoldingText", &collector::W, "ID", "'2zz'", kFolder, true},
    {"RunNumberHoldingABlob", &collector::W, "ID", "x'02'", kFolder, true},
    {"RunNumberHoldingAReal", &collector::W, "ID", "2.5", kFolder, true},
    {"RunNumberWiderThanALong", &collector::W, "ID", "4294967296", kBoth, true},
    {"ComputerNameHoldingABlob", &collector::W, "COMPUTERNAME", "x'ffff'", kFolder, true},
    {"FoldedComputerNameHoldingABlob", &collector::W, "k$COMPUTERNAME", "x'ff'", kFolder, true},
    {"FoldedComputerNameHoldingANumber", &collector::W, "k$COMPUTERNAME", "5", kFolder, false},
    {"FoldedComputerNameNotOfItsRecord", &collector::W, "k$COMPUTERNAME", "'ZZZ'", kBoth, false},
    {"FoldedComputerNameInSmallLetters", &collector::W, "k$COMPUTERNAME", "'pc-02'", kBoth, false},
    {"SystemHoldingABlob", &collector::W, "OS", "x'00'", kFolder, true},
    {"ReturnCodeHoldingText", &collector::W, "RETURNCODE", "'x'", kFolder, true},
    {"ReturnCodeWiderThanALong", &collector::W, "RETURNCODE", "-2147483649", kBoth, true},
    {"DateHoldingText", &collector::W, "DATE", "'x'", kFolder, true},
    {"DateHoldingAReal", &collector::W, "DATE", "1.5", kFolder, true},
    {"DateWiderThanALong", &collector::W, "DATE", "4294967296", kBoth, true},
    {"TimeHoldingABlob", &collector::W, "TIME", "x'01'", kFolder, true},
    {"MappingRevisionHoldingText", &core::HWIZ, "_rev", "'x'", kFolder, true},
    {"MappingRevisionHoldingAReal", &core::HWIZ, "_rev", "0.5", kFolder, true},
    {"MappingRevisionZero", &core::HWIZ, "_rev", "0", kBoth, false},
    {"MappingTypeHoldingABlob", &core::HWIZ, "TYPEID", "x'ff'", kFolder, true},
    {"FoldedMappingTypeHoldingABlob", &core::HWIZ, "k$TYPEID", "x'ff'", kFolder, true},
    {"FoldedMappingTypeNotOfItsRecord", &core::HWIZ, "k$TYPEID", "'99'", kBoth, false},
    {"MappingVendorHoldingText", &core::HWIZ, "VENDID", "'x'", kFolder, true},
    {"MappingVendorWiderThanALong", &core::HWIZ, "VENDID", "4294967296", kBoth, true},
    {"MappingProgramHoldingAReal", &core::HWIZ, "SOFTID", "1.5", kFolder, true},
    {"MappingProgramWiderThanALong", &core::HWIZ, "SOFTID", "-4294967296", kBoth, true},
    {"MappingNameHoldingABlob", &core::HWIZ, "NAME", "x'00'", kFolder, true},
    {"FoldedMappingNameHoldingABlob", &core::HWIZ, "k$NAME", "x'ff'", kFolder, true},
    {"FoldedMappingNameHoldingANumber", &core::HWIZ, "k$NAME", "7", kFolder, false},
    {"FoldedMappingNameNotOfItsRecord", &core::HWIZ, "k$NAME", "'ZZ'", kBoth, false},
    {"FoldedMappingNameInSmallLetters", &core::HWIZ, "k$NAME", "'name b'", kBoth, false},
};


struct Case {
  ColumnDamage damage;
  Back back;
};
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.damage.name << (c.back == kServer ? " on the server" : " in a folder");
}

std::vector<Case> Cases() {
  std::vector<Case> out;
  for (const ColumnDamage& d : kDamages)
    for (Back b : {kFolder, kServer})
      if ((d.backs & b) != 0) out.push_back({d, b});
  return out;
}

constexpr int kRecords = 12;
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string ComputerName(int record) { return "PC-" + TwoDigits(record); }
std::string MappingName(int record) { return "Name " + TwoDigits(record); }

// What one way of reading came to.
struct Outcome {
  explicit Outcome(std::string w) : way(std::move(w)) {}
  std::string way;
  int delivered = 0;
  int code = 0;
  std::string detail;
  bool twice = false;  // a record met again
};

class DamagedColumnsTest : public ImportStation, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    if (GetParam().back == kServer) {
      const std::string server = schema_.Make();
      if (server.empty()) {
        files::testing::SkipWithoutServer();
        GTEST_SKIP();
      }
      collector::DataFileName_W = server + "/w.tps";
      core::DataFileName_HWIZ = server + "/hwiz.tps";
    }
  }
  void TearDown() override {
    ImportStation::TearDown();
    schema_.Drop();
  }

  // Twelve records, in the same order in every key: walks read them in
  // batches, and the damaged one is tried at the ends of the batches and
  // of the walks.
  static void TwelveRecords(const files::Declaration& d) {
    std::vector<testing::Record> rows;
    for (int r = 1; r <= kRecords; ++r) {
      if (&d == &collector::W) {
        rows.push_back({{"W:ID", std::to_string(r)}, {"W:COMPUTERNAME", ComputerName(r)}, {"W:RETURNCODE", "0"},
                        {"W:OS", "Linux"}, {"W:DATE", std::to_string(80000 + r)}, {"W:TIME", std::to_string(100 + r)}});
      } else {
        rows.push_back({{"HWIZ:NAME", MappingName(r)}, {"HWIZ:TYPEID", std::to_string(9 + r)},
                        {"HWIZ:VENDID", std::to_string(r)}, {"HWIZ:SOFTID", std::to_string(3 + r)}});
      }
    }
    Fill(d, rows);
  }
  // A record's value, changed behind the file layer's back.
  void Damage(const ColumnDamage& c, int record) {
    const std::string set =
        std::string(" SET \"") + c.column + "\"=" + c.value + " WHERE \"_id\"=" + std::to_string(record);
    if (GetParam().back == kServer) {
      const std::string table = c.file == &collector::W ? "w.tps" : "hwiz.tps";
      ASSERT_EQ(schema_.Query("UPDATE \"" + table + "\"" + set), "");
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(c.file->path->c_str(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, ("UPDATE data" + set).c_str(), nullptr, nullptr, nullptr);
    const std::string error = sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << error;
  }
  files::testing::ServerSchema schema_;
};

// Walks from where start put the file, one record at a time, at most three
// times as many steps as records stand: a walk that meets records again
// goes on past them.
template <typename Start>
Outcome Walk(testing::Watchdog& dog, const files::Declaration& d, const std::string& way, bool forward, Start start) {
  Outcome o(way + (forward ? ", forward" : ", backward"));
  dog.Reading(o.way);
  start();
  std::set<std::int64_t> met;
  for (int step = 0; step < 3 * kRecords && files::ErrorCode() == 0; ++step) {
    forward ? files::Next(d) : files::Previous(d);
    if (files::ErrorCode() != 0) break;
    ++o.delivered;
    if (!met.insert(files::GetPosition(d).record).second) o.twice = true;
  }
  o.code = files::ErrorCode();
  o.detail = files::FileErrorText();
  return o;
}

// The key fields of the record numbered `record` as the test wrote them.
void Buffer(const files::Declaration& d, int record) {
  files::Clear(d);
  if (&d == &collector::W) {
    files::SetInt(d, "W:ID", record);
    files::SetString(d, "W:COMPUTERNAME", ComputerName(record));
    files::SetInt(d, "W:DATE", 80000 + record);
    files::SetInt(d, "W:TIME", 100 + record);
  } else {
    files::SetString(d, "HWIZ:NAME", MappingName(record));
    files::SetString(d, "HWIZ:TYPEID", std::to_string(9 + record));
    files::SetInt(d, "HWIZ:VENDID", record);
    files::SetInt(d, "HWIZ:SOFTID", 3 + record);
  }
}

// Each way of reading the file, with the record `damaged` holding the value.
void ReadEveryWay(testing::Watchdog& dog, const ColumnDamage& c, int damaged) {
  const files::Declaration& d = *c.file;
  rt::BatonLock lock;
  files::Open(d, files::kShared);
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorTextWithDetail();
  const std::string file = files::Name(d);
  const int first = damaged == 1 ? 2 : 1, last = damaged == kRecords ? kRecords - 1 : kRecords;
  std::vector<Outcome> walks, partial, reads, views;
  for (bool forward : {true, false}) {
    walks.push_back(Walk(dog, d, "file order", forward, [&] { files::Set(d); }));
    for (const files::KeyDecl& k : d.keys)
      walks.push_back(Walk(dog, d, std::string(k.name), forward, [&] { files::Set(d, k.name); }));
  }
  // From a sound record, by its values and by its position.
  for (const files::KeyDecl& k : d.keys)
    for (int from : {first, last})
      for (bool forward : {true, false}) {
        partial.push_back(Walk(dog, d, std::string(k.name) + " from record " + std::to_string(from), forward, [&] {
          Buffer(d, from);
          files::SetFrom(d, k.name);
        }));
        partial.push_back(Walk(dog, d, std::string(k.name) + " from the position of record " + std::to_string(from),
                               forward, [&] {
                                 files::Reget(d, files::Position{.key = -1, .values = {}, .record = from});
                                 files::Reset(d, files::GetPosition(d, k.name));
                               }));
      }
  // Reads of one record: the damaged one and a sound one.
  for (const files::KeyDecl& k : d.keys)
    for (int record : {damaged, last}) {
      Outcome o("get by " + std::string(k.name) + " of record " + std::to_string(record));
      dog.Reading(o.way);
      Buffer(d, record);
      files::Get(d, k.name);
      o.code = files::ErrorCode();
      o.detail = files::FileErrorText();
      reads.push_back(o);
    }
  for (int record = 1; record <= kRecords; ++record) {
    Outcome o("record " + std::to_string(record) + " by its position");
    dog.Reading(o.way);
    files::Reget(d, files::Position{.key = -1, .values = {}, .record = record});
    o.code = files::ErrorCode();
    o.detail = files::FileErrorText();
    reads.push_back(o);
  }
  // A view in the order of each key.
  for (const files::KeyDecl& k : d.keys) {
    Outcome o("view by " + std::string(k.name));
    dog.Reading(o.way);
    files::View view;
    view.Open(files::ViewDesc{{files::ViewFile{.file = &d, .key = k.name}}});
    o.code = files::ErrorCode();
    o.detail = files::FileErrorText();
    for (int step = 0; step < 3 * kRecords && o.code == 0; ++step) {
      view.Next();
      if (files::ErrorCode() != 0) break;
      ++o.delivered;
    }
    view.Close();
    views.push_back(o);
  }
  files::Close(d);

  auto told = [&](const Outcome& o) {
    return o.detail.find(c.column) != std::string::npos && o.detail.find(file) != std::string::npos;
  };
  for (const auto* group : {&walks, &partial}) {
    for (const Outcome& o : *group) {
      SCOPED_TRACE(o.way);
      const bool meets = c.damaged && ReadsColumn(c, o.way);
      EXPECT_TRUE(o.code == files::kNoRecord || (meets && o.code == files::kBadLayout))
          << "the walk ends: " << o.code << " after " << o.delivered << " records: " << o.detail;
      EXPECT_FALSE(o.twice) << "a record is met once";
      if (o.code == files::kBadLayout) {
        EXPECT_TRUE(told(o)) << o.detail;
      }
      EXPECT_LE(o.delivered, meets ? kRecords - 1 : kRecords);
    }
  }
  // A whole walk passes every record: the damaged one ends it with 47, and
  // an odd value is read as it stands.
  for (const Outcome& o : walks) {
    SCOPED_TRACE(o.way);
    if (c.damaged && ReadsColumn(c, o.way)) {
      EXPECT_EQ(o.code, files::kBadLayout) << o.detail;
    } else {
      EXPECT_EQ(o.delivered, kRecords);
    }
  }
  const std::string ofDamaged = "record " + std::to_string(damaged);
  for (const Outcome& o : reads) {
    SCOPED_TRACE(o.way);
    const bool ofIt = o.way.size() >= ofDamaged.size() &&
                      o.way.find(ofDamaged) != std::string::npos &&
                      (o.way.size() == o.way.find(ofDamaged) + ofDamaged.size() ||
                       o.way[o.way.find(ofDamaged) + ofDamaged.size()] == ' ');
    if (ofIt && c.damaged) {
      // by its key the damaged record may not be found; found, it is 47
      EXPECT_TRUE(o.code == files::kBadLayout || (o.code == files::kNotFound && o.way.rfind("get", 0) == 0))
          << o.code << " " << o.detail;
    } else if (ofIt) {
      EXPECT_TRUE(o.code == 0 || o.code == files::kNotFound) << o.code << " " << o.detail;
    } else {
      EXPECT_EQ(o.code, 0) << o.detail;
    }
    if (o.code == files::kBadLayout) {
      EXPECT_TRUE(told(o)) << o.detail;
    }
  }
  for (const Outcome& o : views) {
    SCOPED_TRACE(o.way);
    if (c.damaged && ReadsColumn(c, o.way)) {
      EXPECT_EQ(o.code, files::kBadLayout) << o.detail;
      EXPECT_TRUE(told(o)) << o.detail;
    } else {
      EXPECT_EQ(o.code, 0) << o.detail;
      EXPECT_EQ(o.delivered, kRecords);
    }
  }
}

// Each record in turn holds the value: first, last, and at the ends of the
// batches that walks read ahead.
TEST_P(DamagedColumnsTest, EveryReadEndsAndADamagedValueIs47NamingTheFileAndTheColumn) {
  const ColumnDamage& c = GetParam().damage;
  testing::Watchdog dog(::testing::UnitTest::GetInstance()->current_test_info()->name());
  for (int damaged = 1; damaged <= kRecords; ++damaged) {
    SCOPED_TRACE("record " + std::to_string(damaged) + " damaged");
    TwelveRecords(*c.file);
    Damage(c, damaged);
    if (HasFatalFailure()) return;
    ReadEveryWay(dog, c, damaged);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, DamagedColumnsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           return std::string(p.param.damage.name) + (p.param.back == kServer ? "_Server" : "_Folder");
                         });

}  // namespace
}  // namespace kest::import
