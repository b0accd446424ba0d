// The relation table and the delete routines.
#include "core/integrity.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/tests/integrity_fixture.h"
#include "platform/datetime/datetime.h"

namespace kest::core::testing {
namespace {

using files::Declaration;

// The field of the first declaration that a second declaration's field
// names ("AHRD:VEND:ID" -> "HRD:VEND:ID").
std::string FirstField(const Declaration& d, const char* field) {
  const std::string f = field;
  return std::string(FirstDeclaration(d)->label) + f.substr(f.find(':'));
}

// An identifier value of the field's type: the number, or its text.
files::Value IdValue(const Declaration& d, const std::string& field, std::int64_t n) {
  const files::FieldRef ref = files::FindField(d, field);
  if (d.fields[static_cast<std::size_t>(ref.field)].type == files::FieldType::String)
    return std::to_string(n);
  return n;
}

std::vector<std::string> Texts(std::initializer_list<const char*> values) {
  return {values.begin(), values.end()};
}

// ---- The table itself ----------------------------------------------------------

TEST(Relations, ThirteenRowsInProcessingOrder) {
  struct Row {
    const char* parent;
    int number;
    const char* child;
    const char* key;
    const char* reference;
    DeleteRule rule;
  };
  using R = DeleteRule;
  const Row rows[] = {
      {"Vend", 1, "AHRD", "AHRD:BY_VEND", "AHRD:VEND:ID", R::Restrict},
      {"Vend", 2, "HWIZ", "HWIZ:BY_VENDID", "HWIZ:VENDID", R::Clear},
      {"Vend", 3, "HRD", "HRD:BY_VEND", "HRD:VEND:ID", R::Restrict},
      {"USR_", 1, "ACC", "ACC:BY_USR", "ACC:ID_USR", R::Restrict},
      {"USR_", 2, "SFT", "SFT:BY_SPC", "SFT:SPC:ID", R::Restrict},
      {"Type", 1, "AHRD", "AHRD:BY_TYPE", "AHRD:TYPE:ID", R::Restrict},
      {"Type", 2, "HWIZ", "HWIZ:BY_TYPEID", "HWIZ:TYPEID", R::Clear},
      {"Type", 3, "HRD", "HRD:BY_TYPE", "HRD:TYPE:ID", R::Restrict},
      {"Tree", 1, "HRD", "HRD:BY_TREE", "HRD:TREE:ID", R::Restrict},
      {"TTYPES", 1, "TYP", "TYP:BY_TTYP", "TYP:TYPES", R::Restrict},
      {"SSoft", 1, "HWIZ", "HWIZ:BY_SOFTID", "HWIZ:SOFTID", R::Clear},
      {"SSoft", 2, "SFT", "SFT:BY_SSOFT", "SFT:SSOFT:ID", R::Cascade},
      {"Hard", 1, "SFT", "SFT:BY_HARD", "SFT:HARD:ID", R::Cascade},
  };
  ASSERT_EQ(Relations().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Relation& r = Relations()[i];
    SCOPED_TRACE(std::string(rows[i].parent) + " " + std::to_string(rows[i].number));
    EXPECT_STREQ(r.parent, rows[i].parent);
    EXPECT_EQ(r.number, rows[i].number);
    EXPECT_STREQ(r.child->label, rows[i].child);
    EXPECT_STREQ(r.childKey, rows[i].key);
    EXPECT_STREQ(r.reference, rows[i].reference);
    EXPECT_EQ(r.rule, rows[i].rule);
    // every name is one the child's declaration knows
    EXPECT_TRUE(files::FindField(*r.child, r.reference).valid());
    if (r.secondComponent != nullptr) {
      EXPECT_TRUE(files::FindField(*r.child, r.secondComponent).valid());
    }
  }
  EXPECT_STREQ(Relations()[3].secondComponent, "ACC:ID");
  EXPECT_STREQ(Relations()[12].secondComponent, "SFT:DATE_REV");
}

TEST(Relations, RoutinesOfEveryFile) {
  int deletes = 0, updates = 0, snapshots = 0;
  for (const IntegrityFile& f : IntegrityFiles()) {
    deletes += f.hasDelete;
    updates += f.hasUpdate;
    snapshots += f.hasSnapshot;
    EXPECT_STREQ(f.name, f.file->message_name);
    EXPECT_EQ(FindIntegrityFile(f.name), &f);
    // the parent heads both transactions; every child file opened for a
    // call is one the transaction holds (AHRD through HRD)
    if (f.hasDelete) {
      EXPECT_EQ(f.deleteTransaction.front(), f.file);
    }
    if (f.hasUpdate) {
      EXPECT_EQ(f.updateTransaction.front(), f.file);
    }
  }
  EXPECT_EQ(deletes, 9);
  EXPECT_EQ(updates, 10);
  EXPECT_EQ(snapshots, 7);
  EXPECT_EQ(FindIntegrityFile("vend"), FindIntegrityFile("Vend"));
  EXPECT_EQ(FindIntegrityFile("Account"), nullptr);
  EXPECT_TRUE(FindIntegrityFile("Soft")->updateOpens.empty());
  EXPECT_TRUE(FindIntegrityFile("STP")->updateOpens.empty());
  EXPECT_TRUE(FindIntegrityFile("HWiz")->updateOpens.empty());
}

// ---- Every row of the table, deleted through its parent's routine ---------------

using IntegrityDeleteTest = IntegrityTest;

TEST_F(IntegrityDeleteTest, EveryRelationRow) {
  struct Expect {
    const char* parent;
    int number;
    const char* refusedBy;  // the name warning 13 carries; nullptr: the delete goes through
  };
  const Expect expects[] = {
      {"Vend", 1, "AHard"}, {"Vend", 2, nullptr},    {"Vend", 3, "AHard"},
      {"USR_", 1, "Account"}, {"USR_", 2, "Soft"},  {"Type", 1, "AHard"},
      {"Type", 2, nullptr}, {"Type", 3, "AHard"},    {"Tree", 1, "Hard"},
      {"TTYPES", 1, "Type"}, {"SSoft", 1, nullptr}, {"SSoft", 2, nullptr},
      {"Hard", 1, nullptr},
  };
  ASSERT_EQ(std::size(expects), Relations().size());
  for (std::size_t i = 0; i < std::size(expects); ++i) {
    const Relation& r = Relations()[i];
    const Expect& e = expects[i];
    ASSERT_STREQ(r.parent, e.parent);
    ASSERT_EQ(r.number, e.number);
    SCOPED_TRACE(std::string(e.parent) + " " + std::to_string(e.number) + " " +
                 r.child->message_name);
    // a fresh set of files for each row
    for (const Declaration* d : AllDeclarations()) {
      if (FirstDeclaration(*d) != d || d == &ID || d == &STR) continue;
      files::Close(*d);
      files::Create(*d);
    }
    boxes_.clear();

    const IntegrityFile& parent = *FindIntegrityFile(r.parent);
    const Declaration& child = *FirstDeclaration(*r.child);
    const std::string reference = FirstField(*r.child, r.reference);
    // parents 10 and 11, a child of each
    for (std::int64_t id : {10, 11}) {
      Add(*parent.file, {{parent.identifier, IdValue(*parent.file, parent.identifier, id)}});
      Fields fields = {{reference, IdValue(child, reference, id)}};
      if (&child == &ACC) fields.emplace_back(ACC_ID, std::string("TBAR:SETUP"));
      Add(child, fields);
    }
    // vendors and types are also named by a mapping row
    const bool mapped = (parent.file == &VND || parent.file == &TYP) && &child != &HWIZ;
    if (mapped) {
      const char* field = parent.file == &VND ? HWIZ_VENDID : HWIZ_TYPEID;
      Add(HWIZ, {{field, IdValue(HWIZ, field, 10)}, {HWIZ_NAME, std::string("mapped")}});
    }
    const auto before = Everything();

    ASSERT_EQ(FileOpenCounted(*parent.file), 0);
    // items are keyed by their tree identifier; HRD:BY_HID finds them by number
    const char* key = parent.file == &HRD ? HRD_BY_HID : parent.positionKey;
    ASSERT_TRUE(Read(*parent.file, key,
                     {{parent.identifier, IdValue(*parent.file, parent.identifier, 10)}}));
    const auto counts = UseCounts();
    const long result = IntegrityDelete(r.parent);
    EXPECT_EQ(UseCounts(), counts);
    FileCloseCounted(*parent.file);
    EXPECT_FALSE(files::InTransaction());
    EXPECT_EQ(SavedError().code, 0);

    const bool textRef =
        child.fields[static_cast<std::size_t>(files::FindField(child, reference).field)].type ==
        files::FieldType::String;
    if (e.refusedBy != nullptr) {
      EXPECT_EQ(result, 1);
      ASSERT_EQ(Warnings(), std::vector<long>{13});
      EXPECT_EQ(boxes_[0].text, std::string("<427> ") + e.refusedBy + " <429>");
      EXPECT_EQ(Everything(), before);  // the mapping rows included
      EXPECT_EQ(files::ErrorCode(), 0);  // nothing left behind for the caller
      // and the next warning reports no error of the refused delete: it
      // says that no reason was given, not an empty " (0)"
      ShowWarning(35, "x");
      EXPECT_EQ(boxes_.back().text, "<407><8200><474>");
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(Values(*parent.file, parent.identifier), Texts({"11"}));
      if (r.rule == DeleteRule::Clear) {
        EXPECT_EQ(Values(child, reference.c_str()), Texts({textRef ? "" : "0", "11"}));
      } else {
        EXPECT_EQ(Values(child, reference.c_str()), Texts({"11"}));
      }
    }
  }
}

// ---- Cascades over several files ------------------------------------------------

// The file change counter in a database's header: it moves once per
// committed transaction that wrote the file.
std::uint32_t ChangeCounter(const Declaration& d) {
  std::ifstream in(std::string(text::TrimRight(*d.path)), std::ios::binary);
  unsigned char b[28] = {};
  in.read(reinterpret_cast<char*>(b), sizeof b);
  return (std::uint32_t{b[24]} << 24) | (std::uint32_t{b[25]} << 16) |
         (std::uint32_t{b[26]} << 8) | b[27];
}

// Catalogue entry 7 with two mapping rows and two installed-software rows;
// entry 8 has one of each. The two rows of 7 lie far apart in the file, so
// that deleting the second touches pages the first did not.
class CatalogueDelete : public IntegrityTest {
 protected:
  void SetUp() override {
    IntegrityTest::SetUp();
    Add(SSFT, {{SSFT_ID, std::int64_t{7}}, {SSFT_NAME, std::string("Офис")}});
    Add(SSFT, {{SSFT_ID, std::int64_t{8}}, {SSFT_NAME, std::string("Браузер")}});
    Add(HWIZ, {{HWIZ_NAME, std::string("office 1")}, {HWIZ_SOFTID, std::int64_t{7}}});
    Add(HWIZ, {{HWIZ_NAME, std::string("office 2")}, {HWIZ_SOFTID, std::int64_t{7}}});
    Add(HWIZ, {{HWIZ_NAME, std::string("browser")}, {HWIZ_SOFTID, std::int64_t{8}}});
    ASSERT_EQ(FileOpenCounted(SFT), 0);
    files::Logout(5, {&SFT});
    auto soft = [](std::int64_t id, std::int64_t hard, std::int64_t entry) {
      files::Clear(SFT);
      files::SetInt(SFT, SFT_ID, id);
      files::SetInt(SFT, SFT_HARD_ID, hard);
      files::SetInt(SFT, SFT_SSOFT_ID, entry);
      files::Add(SFT);
      EXPECT_EQ(files::ErrorCode(), 0);
    };
    soft(10, 1, 7);
    for (std::int64_t id = 11; id < 1200; ++id) soft(id, 500, 8);
    soft(2000, 999, 7);
    files::Commit();
    ASSERT_EQ(files::ErrorCode(), 0);
    FileCloseCounted(SFT);
  }
  void ReadEntry7() {
    ASSERT_EQ(FileOpenCounted(SSFT), 0);
    ASSERT_TRUE(Read(SSFT, SSFT_BY_ID, {{SSFT_ID, std::int64_t{7}}}));
  }
};

TEST_F(CatalogueDelete, ClearsMappingsAndDeletesSoftwareInOneCommit) {
  ReadEntry7();
  const std::uint32_t counters[] = {ChangeCounter(SSFT), ChangeCounter(HWIZ), ChangeCounter(SFT)};
  const auto counts = UseCounts();
  EXPECT_EQ(IntegrityDelete_SSoft(), 0);
  EXPECT_EQ(UseCounts(), counts);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Values(SSFT, SSFT_ID), Texts({"8"}));
  EXPECT_EQ(Values(HWIZ, HWIZ_SOFTID), Texts({"0", "0", "8"}));
  EXPECT_EQ(Query(SFT, "SELECT count(*) FROM data WHERE \"SSOFT:ID\"=7"), Texts({"0"}));
  EXPECT_EQ(Query(SFT, "SELECT count(*) FROM data"), Texts({"1189"}));
  // one transaction: each of its three files committed once
  EXPECT_EQ(ChangeCounter(SSFT), counters[0] + 1);
  EXPECT_EQ(ChangeCounter(HWIZ), counters[1] + 1);
  EXPECT_EQ(ChangeCounter(SFT), counters[2] + 1);
  FileCloseCounted(SSFT);
}

TEST_F(CatalogueDelete, FailureAtTheSecondDeleteLeavesEverythingAsBefore) {
  const std::string journal = std::string(text::TrimRight(DataFileName_SOFT)) + "-journal";
  const std::int64_t pageSize = std::stoll(Query(SFT, "PRAGMA page_size").at(0));
  // A page's image going into the journal of the software file: the first
  // change of that page in the transaction.
  auto isPageImage = [&](files::FaultOp op, std::string_view path, std::int64_t offset,
                         std::int64_t amount) {
    return op == files::FaultOp::Write && path == journal && amount == pageSize && offset > 0;
  };
  // How many pages the delete of the first row changes.
  int firstDeletePages = 0;
  {
    ASSERT_EQ(FileOpenCounted(SFT), 0);
    files::Logout(5, {&SFT});
    ASSERT_TRUE(Read(SFT, SFT_BY_ID, {{SFT_ID, std::int64_t{10}}}));
    FaultBy count([&](files::FaultOp op, std::string_view path, std::int64_t offset,
                      std::int64_t amount) {
      if (isPageImage(op, path, offset, amount)) ++firstDeletePages;
      return 0;
    });
    files::SetFaults(&count);
    files::Delete(SFT);
    ASSERT_EQ(files::ErrorCode(), 0);
    files::SetFaults(nullptr);
    files::Rollback();
    FileCloseCounted(SFT);
  }
  ASSERT_GT(firstDeletePages, 0);
  const auto before = Everything();

  // The routine's pages of the software file: those of the first delete
  // pass, the first page of the second delete fails.
  int pages = 0;
  bool failed = false;
  FaultBy fault([&](files::FaultOp op, std::string_view path, std::int64_t offset,
                    std::int64_t amount) {
    if (!isPageImage(op, path, offset, amount)) return 0;
    if (pages++ < firstDeletePages) return 0;
    failed = true;
    return SQLITE_IOERR_WRITE;
  });
  ReadEntry7();
  const auto counts = UseCounts();
  files::SetFaults(&fault);
  const long result = IntegrityDelete_SSoft();
  files::SetFaults(nullptr);
  EXPECT_TRUE(failed);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(Warnings(), std::vector<long>{17});
  EXPECT_NE(boxes_[0].text.find("<437> Soft."), std::string::npos) << boxes_[0].text;
  // the driver's own error: SQLite's failed write
  EXPECT_NE(boxes_[0].text.find("(" + std::to_string(SQLITE_IOERR_WRITE) + ")"), std::string::npos)
      << boxes_[0].text;
  EXPECT_EQ(UseCounts(), counts);
  EXPECT_FALSE(files::InTransaction());
  EXPECT_EQ(Everything(), before);
  FileCloseCounted(SSFT);
}

// ---- The parent as stored now ---------------------------------------------------

// Another station, as a thread of its own with its own connections.
template <class F>
void AtAnotherStation(F work) {
  std::thread station([&] {
    work();
    for (const Declaration* d : AllDeclarations()) files::Close(*d);
  });
  station.join();
}

TEST_F(IntegrityDeleteTest, ParentDeletedElsewhereDeletesNothing) {
  Add(VND, {{VND_ID, std::int64_t{10}}, {VND_NAME, std::string("Acme")}});
  Add(HWIZ, {{HWIZ_NAME, std::string("acme mouse")}, {HWIZ_VENDID, std::int64_t{10}}});
  ASSERT_EQ(FileOpenCounted(VND), 0);
  ASSERT_TRUE(Read(VND, VND_BY_ID, {{VND_ID, std::int64_t{10}}}));
  AtAnotherStation([] {
    files::Open(VND, files::kShared);
    files::Clear(VND);
    files::SetInt(VND, VND_ID, 10);
    files::Get(VND, VND_BY_ID);
    files::Delete(VND);
    ASSERT_EQ(files::ErrorCode(), 0);
  });
  const auto before = Everything();
  const auto counts = UseCounts();
  EXPECT_EQ(IntegrityDelete_Vend(), 1);
  EXPECT_EQ(UseCounts(), counts);
  ASSERT_EQ(Warnings(), std::vector<long>{17});
  EXPECT_NE(boxes_[0].text.find("<437> Vend."), std::string::npos) << boxes_[0].text;
  EXPECT_EQ(Everything(), before);  // the mapping row keeps its vendor
  EXPECT_EQ(Values(HWIZ, HWIZ_VENDID), Texts({"10"}));
  EXPECT_FALSE(files::InTransaction());
  FileCloseCounted(VND);
}

TEST_F(IntegrityDeleteTest, RulesPassOverEmptyFilesAndOtherParentsRows) {
  Add(TR, {{TR_ID, std::string("010")}});
  Add(TR, {{TR_ID, std::string("0100001")}});
  Add(HRD, {{HRD_HID, std::int64_t{10}}, {HRD_TREE_ID, std::string("0100001")}});
  ASSERT_EQ(FileOpenCounted(TR), 0);
  // an item of another department follows the identifier in the key
  ASSERT_TRUE(Read(TR, TR_BY_ID, {{TR_ID, std::string("010")}}));
  EXPECT_EQ(IntegrityDelete_Tree(), 0);
  EXPECT_EQ(Values(TR, TR_ID), Texts({"0100001"}));
  // nothing refers to a kind of equipment at all
  Add(TTYP, {{TTYP_ID, std::int64_t{10}}, {TTYP_NAME, std::string("Принтеры")}});
  ASSERT_EQ(FileOpenCounted(TTYP), 0);
  ASSERT_TRUE(Read(TTYP, TTYP_BY_ID, {{TTYP_ID, std::int64_t{10}}}));
  EXPECT_EQ(IntegrityDelete_TTYPES(), 0);
  EXPECT_TRUE(Values(TTYP, TTYP_ID).empty());
  EXPECT_TRUE(boxes_.empty());
  FileCloseCounted(TTYP);
  FileCloseCounted(TR);
}

TEST_F(IntegrityDeleteTest, ItemTakesItsSoftwareOnlyAlong) {
  Add(HRD, {{HRD_HID, std::int64_t{10}}, {HRD_ID, std::string("0010")}});
  Add(HRD, {{HRD_HID, std::int64_t{11}}, {HRD_ID, std::string("0011")}});
  // revision dates below and above zero: the walk starts at the lowest
  Add(SFT, {{SFT_ID, std::int64_t{1}}, {SFT_HARD_ID, std::int64_t{10}}, {SFT_DATE_REV, std::int64_t{-5}}});
  Add(SFT, {{SFT_ID, std::int64_t{2}}, {SFT_HARD_ID, std::int64_t{10}}, {SFT_DATE_REV, std::int64_t{0}}});
  Add(SFT, {{SFT_ID, std::int64_t{3}}, {SFT_HARD_ID, std::int64_t{10}}, {SFT_DATE_REV, std::int64_t{80000}}});
  // software of an item 12 that follows in the key
  Add(SFT, {{SFT_ID, std::int64_t{4}}, {SFT_HARD_ID, std::int64_t{12}}, {SFT_DATE_REV, std::int64_t{0}}});
  ASSERT_EQ(FileOpenCounted(HRD), 0);
  ASSERT_TRUE(Read(HRD, HRD_BY_ID, {{HRD_ID, std::string("0010")}}));
  EXPECT_EQ(IntegrityDelete_Hard(), 0);
  EXPECT_EQ(Values(HRD, HRD_HID), Texts({"11"}));
  EXPECT_EQ(Values(SFT, SFT_ID), Texts({"4"}));
  // an item without software goes alone
  ASSERT_TRUE(Read(HRD, HRD_BY_ID, {{HRD_ID, std::string("0011")}}));
  EXPECT_EQ(IntegrityDelete_Hard(), 0);
  EXPECT_TRUE(Values(HRD, HRD_HID).empty());
  EXPECT_EQ(Values(SFT, SFT_ID), Texts({"4"}));
  FileCloseCounted(HRD);
}

TEST_F(IntegrityDeleteTest, SoftwareRowAndMappingRowGoAlone) {
  Add(SFT, {{SFT_ID, std::int64_t{1}}, {SFT_HARD_ID, std::int64_t{10}}});
  Add(SFT, {{SFT_ID, std::int64_t{2}}, {SFT_HARD_ID, std::int64_t{10}}});
  ASSERT_EQ(FileOpenCounted(SFT), 0);
  ASSERT_TRUE(Read(SFT, SFT_BY_ID, {{SFT_ID, std::int64_t{2}}}));
  auto counts = UseCounts();
  EXPECT_EQ(IntegrityDelete_Soft(), 0);
  EXPECT_EQ(UseCounts(), counts);
  EXPECT_EQ(Values(SFT, SFT_ID), Texts({"1"}));
  FileCloseCounted(SFT);

  // Rows with a blank type are out of every type key: the row read is the
  // one deleted, found again by its identity.
  for (const char* name : {"a", "b", "c"}) Add(HWIZ, {{HWIZ_NAME, std::string(name)}});
  ASSERT_EQ(FileOpenCounted(HWIZ), 0);
  ASSERT_TRUE(Read(HWIZ, HWIZ_BY_NAME, {{HWIZ_NAME, std::string("b")}}));
  counts = UseCounts();
  EXPECT_EQ(IntegrityDelete_HWiz(), 0);
  EXPECT_EQ(UseCounts(), counts);
  EXPECT_EQ(Values(HWIZ, HWIZ_NAME), Texts({"a", "c"}));
  EXPECT_TRUE(boxes_.empty());
  FileCloseCounted(HWIZ);
}

TEST_F(IntegrityDeleteTest, ChildThatCannotBeReadRefuses) {
  Add(VND, {{VND_ID, std::int64_t{10}}, {VND_NAME, std::string("Acme")}});
  Add(HWIZ, {{HWIZ_NAME, std::string("acme mouse")}, {HWIZ_VENDID, std::int64_t{10}}});
  ASSERT_EQ(FileOpenCounted(VND), 0);
  ASSERT_TRUE(Read(VND, VND_BY_ID, {{VND_ID, std::int64_t{10}}}));
  const auto before = Everything();
  // the mapping file's pages cannot be read once the transaction runs
  const std::string mapping(text::TrimRight(DataFileName_HWIZ));
  FaultBy fault([&](files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) {
    return op == files::FaultOp::Read && path == mapping && files::InTransaction()
               ? SQLITE_IOERR_READ
               : 0;
  });
  const auto counts = UseCounts();
  files::SetFaults(&fault);
  EXPECT_EQ(IntegrityDelete_Vend(), 1);
  files::SetFaults(nullptr);
  EXPECT_EQ(UseCounts(), counts);
  ASSERT_EQ(Warnings(), std::vector<long>{35});
  EXPECT_NE(boxes_[0].text.find("(" + std::to_string(SQLITE_IOERR_READ) + ")"), std::string::npos)
      << boxes_[0].text;
  EXPECT_FALSE(files::InTransaction());
  EXPECT_EQ(Everything(), before);
  FileCloseCounted(VND);
}

// ---- Another process holds a file of the transaction ----------------------------

// A connection of its own that holds the write lock of a data file, as
// another program's transaction would.
class Holder {
 public:
  explicit Holder(const Declaration& d) {
    sqlite3_open_v2(std::string(text::TrimRight(*d.path)).c_str(), &db_, SQLITE_OPEN_READWRITE,
                    nullptr);
    held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Holder() {
    Release();
    sqlite3_close(db_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    held_ = false;
  }

 private:
  sqlite3* db_ = nullptr;
  bool held_ = false;
};

class HeldFile : public IntegrityTest {
 protected:
  void SetUp() override {
    IntegrityTest::SetUp();
    files::SetClock([this] { return clock_.TicksMs(); }, [this](int ms) { clock_.Sleep(ms); });
    Add(VND, {{VND_ID, std::int64_t{10}}, {VND_NAME, std::string("Acme")}});
    Add(HWIZ, {{HWIZ_NAME, std::string("acme mouse")}, {HWIZ_VENDID, std::int64_t{10}}});
    ASSERT_EQ(FileOpenCounted(VND), 0);
    ASSERT_TRUE(Read(VND, VND_BY_ID, {{VND_ID, std::int64_t{10}}}));
  }
  void TearDown() override {
    FileCloseCounted(VND);
    IntegrityTest::TearDown();
  }
  datetime::FakeClock clock_;
};

TEST_F(HeldFile, GivesUpAfterFiveSecondsWithWarning34) {
  Holder other(HWIZ);
  ASSERT_TRUE(other.held());
  const auto before = Everything();
  const auto counts = UseCounts();
  const std::int64_t start = clock_.TicksMs();
  EXPECT_EQ(IntegrityDelete_Vend(), 1);
  EXPECT_GE(clock_.TicksMs() - start, 5000);
  EXPECT_LT(clock_.TicksMs() - start, 6000);
  ASSERT_EQ(Warnings(), std::vector<long>{34});
  EXPECT_EQ(boxes_[0].caption, "Vend");
  EXPECT_EQ(boxes_[0].buttons, std::to_string(runtime::button::Retry + runtime::button::Cancel));
  EXPECT_NE(boxes_[0].text.find("(5)"), std::string::npos) << boxes_[0].text;
  EXPECT_EQ(UseCounts(), counts);
  EXPECT_FALSE(files::InTransaction());
  other.Release();
  EXPECT_EQ(Everything(), before);
}

TEST_F(HeldFile, RetryTriesTheTransactionAgain) {
  Holder other(VND);
  ASSERT_TRUE(other.held());
  answer_ = [&](const Box& b) {
    if (WarningOf(b) != 34) return runtime::button::Ok;
    other.Release();  // the other program has finished meanwhile
    return runtime::button::Retry;
  };
  EXPECT_EQ(IntegrityDelete_Vend(), 0);
  EXPECT_EQ(Warnings(), std::vector<long>{34});
  EXPECT_TRUE(Values(VND, VND_ID).empty());
  EXPECT_EQ(Values(HWIZ, HWIZ_VENDID), Texts({"0"}));
}

}  // namespace
}  // namespace kest::core::testing
