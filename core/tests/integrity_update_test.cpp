// Key snapshots and the update routines.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/integrity.h"
#include "core/tests/integrity_fixture.h"

namespace kest::core::testing {
namespace {

using files::Declaration;

// Turns literals into the form that Values and Query results are compared with, one string for
// each row in the order given.
std::vector<std::string> Texts(std::initializer_list<const char*> values) {
  // A pointer into the list does not convert to std::string, so the braces select the vector's
  // iterator-range constructor: {"25", "11"} gives two elements, "25" and "11".
  return {values.begin(), values.end()};
}

// Another station, as a thread of its own with its own connections.
template <class F>
void AtAnotherStation(F work) {
  // A fatal gtest assertion inside work leaves just that lambda, so the closing loop below still
  // runs and the calling test goes on.
  std::thread station([&] {
    work();
    // Goes through the whole list of declarations, so work may open what it needs with files::Open
    // and leave the closing to this loop.
    for (const Declaration* d : AllDeclarations()) files::Close(*d);
  });
  // Joining here makes the call synchronous: what the other station wrote is in place before the
  // test's next statement, and the references captured above outlive the thread.
  station.join();
}

using IntegrityUpdateTest = IntegrityTest;

// ---- Snapshots -------------------------------------------------------------------

TEST_F(IntegrityUpdateTest, SnapshotsTakeTheIdentifierOfTheBuffer) {
  // One row per snapshot function: the declaration it must name, the field it must read, a value
  // to put there, and whether that value lands in text or in number.
  struct Case {
    KeySnapshot (*take)();
    const Declaration* file;
    const char* field;
    files::Value value;
    bool isText;
  };
  // The two text keys differ on purpose: "14  " carries padding that the snapshot must drop, while
  // "0100002" must keep its leading zero and so cannot pass through a number.
  const Case cases[] = {
      {KeySnapshot_Vend, &VND, VND_ID, std::int64_t{12}, false},
      {KeySnapshot_USR_, &USR_, USR_ID, std::int64_t{13}, false},
      {KeySnapshot_Type, &TYP, TYP_ID, std::string("14  "), true},
      {KeySnapshot_Tree, &TR, TR_ID, std::string("0100002"), true},
      {KeySnapshot_TTYPES, &TTYP, TTYP_ID, std::int64_t{15}, false},
      {KeySnapshot_SSoft, &SSFT, SSFT_ID, std::int64_t{16}, false},
      {KeySnapshot_Hard, &HRD, HRD_HID, std::int64_t{17}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file->label);
    files::Clear(*c.file);
    EXPECT_FALSE(c.take().Taken());  // a blank buffer gives nothing to cascade from
    // Just the buffer is filled; no record is added or read, so the snapshot has to come from the
    // buffer and not from the stored row.
    files::SetValue(files::FindField(*c.file, c.field), c.value);
    const KeySnapshot s = c.take();
    EXPECT_TRUE(s.Taken());
    EXPECT_EQ(s.file, c.file);
    EXPECT_EQ(s.isText, c.isText);
    if (c.isText) {
      // For the type key the stored value "14  " is expected back as "14".
      EXPECT_EQ(s.text, std::string(text::TrimRight(std::get<std::string>(c.value))));
    } else {
      EXPECT_EQ(s.number, std::get<std::int64_t>(c.value));
    }
  }
}

// ---- A vendor gets a new identifier ------------------------------------------------

class VendorUpdate : public IntegrityTest {
 protected:
  // Two vendors, 10 and 11, and in each child file four rows: the first and third belong to 10,
  // the second to 11, the fourth to no vendor (0). The expected lists below follow this order, so
  // a cascade from 10 must change positions one and three and leave the others.
  void SetUp() override {
    IntegrityTest::SetUp();
    Add(VND, {{VND_ID, std::int64_t{10}}, {VND_NAME, std::string("Acme")}});
    Add(VND, {{VND_ID, std::int64_t{11}}, {VND_NAME, std::string("Zeta")}});
    Add(HRD, {{HRD_HID, std::int64_t{1}}, {HRD_VEND_ID, std::int64_t{10}}});
    Add(HRD, {{HRD_HID, std::int64_t{2}}, {HRD_VEND_ID, std::int64_t{11}}});
    Add(HRD, {{HRD_HID, std::int64_t{3}}, {HRD_VEND_ID, std::int64_t{10}}});
    Add(HRD, {{HRD_HID, std::int64_t{4}}, {HRD_VEND_ID, std::int64_t{0}}});
    Add(HWIZ, {{HWIZ_NAME, std::string("acme mouse")}, {HWIZ_VENDID, std::int64_t{10}}});
    Add(HWIZ, {{HWIZ_NAME, std::string("zeta disk")}, {HWIZ_VENDID, std::int64_t{11}}});
    Add(HWIZ, {{HWIZ_NAME, std::string("acme keys")}, {HWIZ_VENDID, std::int64_t{10}}});
    Add(HWIZ, {{HWIZ_NAME, std::string("unknown")}, {HWIZ_VENDID, std::int64_t{0}}});
    // Opened after the rows are added and held open for the whole test, because Edit and the
    // update work on this thread's buffer of the file.
    ASSERT_EQ(FileOpenCounted(VND), 0);
  }
  void TearDown() override {
    // Balances the counted open in SetUp, before the base fixture takes its own things down.
    FileCloseCounted(VND);
    IntegrityTest::TearDown();
  }
  // The form's opening: the record read with the watch armed, then the snapshot.
  KeySnapshot Edit(std::int64_t id) {
    // EXPECT and not ASSERT, since a fatal gtest assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(Read(VND, VND_BY_ID, {{VND_ID, id}}));
    return KeySnapshot_Vend();
  }
  // How often each row was written since it was added, with its reference.
  static std::vector<std::string> Rewrites(const Declaration& d, const char* field) {
    // The two columns come back joined by a bar. A freshly added row stands at revision 1, so
    // "25|2" is a row now pointing to 25 and written once since, and "11|1" one that was not
    // written. Ordering by _id keeps the rows in the order SetUp added them.
    return Query(d, "SELECT " + Column(field) + ", _rev FROM data ORDER BY _id");
  }
};

TEST_F(VendorUpdate, ChildrenOfTheOldIdentifierArePointedToTheNewOne) {
  // The snapshot must be taken before the buffer gets its new identifier: it is what remembers 10
  // once the field says 25.
  KeySnapshot snapshot = Edit(10);
  files::SetInt(VND, VND_ID, 25);
  // Taken while the vendor file is open and compared after the call, so a child file that the
  // update opened and did not close would show as a difference.
  const auto counts = UseCounts();
  EXPECT_EQ(IntegrityUpdate_Vend(1, snapshot), 0);
  EXPECT_EQ(UseCounts(), counts);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Values(VND, VND_ID), Texts({"25", "11"}));
  // each row of 10 written once, the others not at all
  EXPECT_EQ(Rewrites(HRD, HRD_VEND_ID), Texts({"25|2", "11|1", "25|2", "0|1"}));
  EXPECT_EQ(Rewrites(HWIZ, HWIZ_VENDID), Texts({"25|2", "11|1", "25|2", "0|1"}));
  // the edit now stands at the identifier written
  EXPECT_EQ(snapshot.number, 25);
}

TEST_F(VendorUpdate, SameIdentifierWritesTheRecordAlone) {
  KeySnapshot snapshot = Edit(10);
  files::SetString(VND, VND_NAME, "Acme Ltd");
  EXPECT_EQ(IntegrityUpdate_Vend(1, snapshot), 0);
  EXPECT_EQ(Values(VND, VND_NAME), Texts({"Acme Ltd", "Zeta"}));
  // The revisions matter more than the references here: a cascade from 10 to 10 would leave the
  // same values but raise the count to 2.
  EXPECT_EQ(Rewrites(HRD, HRD_VEND_ID), Texts({"10|1", "11|1", "10|1", "0|1"}));
  EXPECT_EQ(Rewrites(HWIZ, HWIZ_VENDID), Texts({"10|1", "11|1", "10|1", "0|1"}));
}

TEST_F(VendorUpdate, NoSnapshotNoCascade) {
  // An edit that took no snapshot: the rows of no vendor (0) keep it.
  Edit(10);
  // A snapshot never taken. Were it used as identifier 0, the fourth row of both child files would
  // go from 0 to 25.
  KeySnapshot none;
  files::SetInt(VND, VND_ID, 25);
  EXPECT_EQ(IntegrityUpdate_Vend(1, none), 0);
  EXPECT_EQ(Values(VND, VND_ID), Texts({"25", "11"}));
  EXPECT_EQ(Values(HRD, HRD_VEND_ID), Texts({"10", "11", "10", "0"}));
  EXPECT_EQ(Values(HWIZ, HWIZ_VENDID), Texts({"10", "11", "10", "0"}));
}

TEST_F(VendorUpdate, EachEditKeepsItsOwnSnapshot) {
  // A vendor form calls a selector whose form edits another vendor on the
  // same thread; the outer edit still re-points its own children.
  KeySnapshot outer = Edit(10);
  // This second read replaces the outer vendor in the shared buffer, so from here on the old
  // identifier 10 lives on in outer alone.
  KeySnapshot inner = Edit(11);
  files::SetInt(VND, VND_ID, 30);
  EXPECT_EQ(IntegrityUpdate_Vend(1, inner), 0);
  // The buffer still holds the inner vendor, now 30, so vendor 10 is read again before its own
  // change. The outer snapshot is deliberately not retaken; it must still lead from 10 to 20 while
  // the inner one led from 11 to 30.
  EXPECT_TRUE(Read(VND, VND_BY_ID, {{VND_ID, std::int64_t{10}}}));
  files::SetInt(VND, VND_ID, 20);
  EXPECT_EQ(IntegrityUpdate_Vend(1, outer), 0);
  EXPECT_EQ(Values(HRD, HRD_VEND_ID), Texts({"20", "30", "20", "0"}));
  EXPECT_EQ(Values(HWIZ, HWIZ_VENDID), Texts({"20", "30", "20", "0"}));
}

TEST_F(VendorUpdate, FailedCascadeUndoesTheItemsRewrittenThroughTheSecondDeclaration) {
  // The items are re-pointed through AHRD first; then the mapping file
  // refuses its first page: everything goes back.
  const std::string journal = std::string(text::TrimRight(DataFileName_HWIZ)) + "-journal";
  FaultBy fault([&](files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) {
    return op == files::FaultOp::Write && path == journal ? SQLITE_IOERR_WRITE : 0;
  });
  KeySnapshot snapshot = Edit(10);
  files::SetInt(VND, VND_ID, 25);
  // The baseline is taken before the faults are set, so it is read undisturbed. The new identifier
  // is just in the buffer at this point; the stored vendor is still 10.
  const auto before = Everything();
  const auto counts = UseCounts();
  files::SetFaults(&fault);
  EXPECT_EQ(IntegrityUpdate_Vend(1, snapshot), 1);
  // The faults come off before the checks, which read the files themselves.
  files::SetFaults(nullptr);
  EXPECT_EQ(UseCounts(), counts);
  // Fatal on a mismatch, because the next line reads the first box and there might be none.
  ASSERT_EQ(Warnings(), std::vector<long>{15});
  EXPECT_NE(boxes_[0].text.find("<433>HWiz."), std::string::npos) << boxes_[0].text;
  EXPECT_FALSE(files::InTransaction());
  EXPECT_EQ(Everything(), before);
  // the buffer keeps what the user entered, the edit its snapshot
  EXPECT_EQ(files::GetInt(VND, VND_ID), 25);
  // With the buffer at 25 and the snapshot still at 10, the same save could be tried again and
  // would still cascade from the old identifier.
  EXPECT_EQ(snapshot.number, 10);
}

// ---- Another station changed the record after the watched read ---------------------

TEST_F(VendorUpdate, ChangedElsewhereFromAForm) {
  KeySnapshot snapshot = Edit(10);
  // Changed in the buffer only. The other station's write below comes between our watched read and
  // our save, which is the conflict under test.
  files::SetString(VND, VND_NAME, "Mine");
  AtAnotherStation([] {
    files::Open(VND, files::kShared);
    files::Clear(VND);
    files::SetInt(VND, VND_ID, 10);
    files::Get(VND, VND_BY_ID);
    files::SetString(VND, VND_NAME, "Theirs");
    files::Put(VND);
    ASSERT_EQ(files::ErrorCode(), 0);
  });
  const auto counts = UseCounts();
  // Result 2 stands apart from the 1 of a failed write: nothing of ours was stored, and the buffer
  // now holds the other station's record, so "Mine" is gone from it.
  EXPECT_EQ(IntegrityUpdate_Vend(1, snapshot), 2);
  EXPECT_EQ(UseCounts(), counts);
  ASSERT_EQ(Warnings(), std::vector<long>{38});
  EXPECT_EQ(std::string(text::TrimRight(files::GetString(VND, VND_NAME))), "Theirs");
  EXPECT_EQ(Values(VND, VND_NAME), Texts({"Theirs", "Zeta"}));
  EXPECT_FALSE(files::InTransaction());
  // saved again without a further change elsewhere
  files::SetString(VND, VND_NAME, "Mine again");
  EXPECT_EQ(IntegrityUpdate_Vend(1, snapshot), 0);
  EXPECT_EQ(Values(VND, VND_NAME), Texts({"Mine again", "Zeta"}));
  // Still the single warning from the first try; the second save added none.
  EXPECT_EQ(Warnings(), std::vector<long>{38});
}

TEST_F(VendorUpdate, IdentifierChangedElsewhereMovesTheSnapshot) {
  // The other station gave vendor 10 the identifier 40 (and its items with
  // it); our edit then changes it to 50: the children follow from 40.
  KeySnapshot snapshot = Edit(10);
  AtAnotherStation([] {
    ASSERT_EQ(FileOpenCounted(VND), 0);
    files::Clear(VND);
    files::SetInt(VND, VND_ID, 10);
    // The watch is armed before the read it applies to, the same order an editing form follows.
    files::Watch(VND);
    files::Get(VND, VND_BY_ID);
    KeySnapshot theirs = KeySnapshot_Vend();
    files::SetInt(VND, VND_ID, 40);
    // This update cascades too, so when the thread ends the items that pointed to 10 point to 40.
    EXPECT_EQ(IntegrityUpdate_Vend(1, theirs), 0);
    FileCloseCounted(VND);
  });
  files::SetInt(VND, VND_ID, 50);
  EXPECT_EQ(IntegrityUpdate_Vend(1, snapshot), 2);
  EXPECT_EQ(files::GetInt(VND, VND_ID), 40);
  // The snapshot has to follow the record that was read again. Left at 10 it would match no child
  // any more, and the next save would strand the items at 40 while the vendor moved to 50.
  EXPECT_EQ(snapshot.number, 40);
  files::SetInt(VND, VND_ID, 50);
  EXPECT_EQ(IntegrityUpdate_Vend(1, snapshot), 0);
  EXPECT_EQ(Values(HRD, HRD_VEND_ID), Texts({"50", "11", "50", "0"}));
}

TEST_F(IntegrityUpdateTest, ChangedElsewhereNotFromAForm) {
  // The structure window saves a department's data (fromForm 0).
  Add(TR, {{TR_ID, std::string("010")}, {TR_NAME, std::string("Завод")}});
  ASSERT_EQ(FileOpenCounted(TR), 0);
  ASSERT_TRUE(Read(TR, TR_BY_ID, {{TR_ID, std::string("010")}}));
  KeySnapshot snapshot = KeySnapshot_Tree();
  files::SetString(TR, TR_NAME, "Наш завод");
  AtAnotherStation([] {
    files::Open(TR, files::kShared);
    files::Clear(TR);
    files::SetString(TR, TR_ID, "010");
    files::Get(TR, TR_BY_ID);
    files::SetString(TR, TR_NAME, "Их завод");
    files::Put(TR);
    ASSERT_EQ(files::ErrorCode(), 0);
  });
  // The same conflict and the same result 2 as from a form, but told differently: warning 15
  // carrying the conflict text and (89), where a form gets warning 38. The buffer is read again in
  // both cases.
  EXPECT_EQ(IntegrityUpdate_Tree(0, snapshot), 2);
  ASSERT_EQ(Warnings(), std::vector<long>{15});
  EXPECT_NE(boxes_[0].text.find(std::string("<433>") + kChangedElsewhereText + "."),
            std::string::npos)
      << boxes_[0].text;
  EXPECT_NE(boxes_[0].text.find("(89)"), std::string::npos) << boxes_[0].text;
  EXPECT_EQ(std::string(text::TrimRight(files::GetString(TR, TR_NAME))), "Их завод");
  FileCloseCounted(TR);
}

// ---- Files without children --------------------------------------------------------

TEST_F(IntegrityUpdateTest, FilesWithoutChildrenOpenNothingAndNeverCascade) {
  Add(SFT, {{SFT_ID, std::int64_t{1}}, {SFT_HARD_ID, std::int64_t{10}}});
  Add(STP, {{STP_ID, std::int64_t{1}}, {STP_PAR, std::string("Завод")}});
  for (const char* name : {"a", "b", "c"}) Add(HWIZ, {{HWIZ_NAME, std::string(name)}});

  struct Case {
    // These routines take no snapshot: with no children to re-point, the old identifier is of no
    // use to them.
    long (*update)(long);
    const Declaration* file;
    const char* key;
    const char* keyField;
    files::Value keyValue;
    const char* field;
    files::Value value;
  };
  const Case cases[] = {
      {IntegrityUpdate_Soft, &SFT, SFT_BY_ID, SFT_ID, std::int64_t{1}, SFT_DATE_REV,
       std::int64_t{80000}},
      {IntegrityUpdate_STP, &STP, STP_BY_ID, STP_ID, std::int64_t{1}, STP_PAR,
       std::string("Наш завод")},
      // a blank type leaves the row out of the type key: found by identity
      {IntegrityUpdate_HWiz, &HWIZ, HWIZ_BY_NAME, HWIZ_NAME, std::string("b"), HWIZ_SOFTID,
       std::int64_t{9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file->label);
    ASSERT_EQ(FileOpenCounted(*c.file), 0);
    ASSERT_TRUE(Read(*c.file, c.key, {{c.keyField, c.keyValue}}));
    files::SetValue(files::FindField(*c.file, c.field), c.value);
    const auto counts = UseCounts();
    // Kept by file label, so that one file's rows can be checked and then taken out of the
    // comparison.
    const auto before = Everything();
    EXPECT_EQ(c.update(1), 0);
    EXPECT_EQ(UseCounts(), counts);
    auto after = Everything();
    EXPECT_NE(after[c.file->label], before.at(c.file->label));
    // Once the file's own change is confirmed, its rows are put back to the earlier state, so the
    // last comparison covers the remaining files alone.
    after[c.file->label] = before.at(c.file->label);
    // A change of installed software is journaled; nothing else is touched.
    EXPECT_EQ(after["BSF"].size(), before.at("BSF").size() + (c.file == &SFT ? 1u : 0u));
    after["BSF"] = before.at("BSF");
    EXPECT_EQ(after, before);
    FileCloseCounted(*c.file);
  }
  // Of three mapping rows with equally blank types, just "b" may change. An update that looked its
  // row up by the type key could miss it or hit a neighbour.
  EXPECT_EQ(Values(HWIZ, HWIZ_SOFTID), Texts({"0", "9", "0"}));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(IntegrityUpdateTest, FailedCommitIsReportedNotTakenForSuccess) {
  Add(SFT, {{SFT_ID, std::int64_t{1}}, {SFT_HARD_ID, std::int64_t{10}}});
  ASSERT_EQ(FileOpenCounted(SFT), 0);
  ASSERT_TRUE(Read(SFT, SFT_BY_ID, {{SFT_ID, std::int64_t{1}}}));
  files::SetInt(SFT, SFT_DATE_REV, 80000);
  const auto before = Everything();
  // The file itself is first written when the transaction commits; that
  // write fails once.
  const std::string file(text::TrimRight(DataFileName_SOFT));
  // Makes the fault strike once, so the writes that follow it, such as those of the rollback, go
  // through.
  bool failed = false;
  FaultBy fault([&](files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) {
    // Writes to other paths, the journal included, pass untouched, so the transaction gets as far
    // as writing the data file.
    if (op != files::FaultOp::Write || path != file || failed) return 0;
    failed = true;
    return SQLITE_IOERR_WRITE;
  });
  files::SetFaults(&fault);
  EXPECT_EQ(IntegrityUpdate_Soft(1), 1);
  files::SetFaults(nullptr);
  EXPECT_TRUE(failed);
  ASSERT_EQ(Warnings(), std::vector<long>{102});
  // Searching backwards from position 0 can match only at the start, so this checks how the text
  // begins.
  EXPECT_EQ(boxes_[0].text.rfind("<481> Update <407>", 0), 0u) << boxes_[0].text;
  EXPECT_NE(boxes_[0].text.find("<482>Soft<483>"), std::string::npos) << boxes_[0].text;
  EXPECT_FALSE(files::InTransaction());
  // The refused commit must leave no trace in any file, including the journal row that goes with a
  // change of installed software.
  EXPECT_EQ(Everything(), before);
  FileCloseCounted(SFT);
}

TEST_F(IntegrityUpdateTest, MappingRowChangedElsewhereIsReadAgainByIdentity) {
  for (const char* name : {"a", "b", "c"}) Add(HWIZ, {{HWIZ_NAME, std::string(name)}});
  ASSERT_EQ(FileOpenCounted(HWIZ), 0);
  ASSERT_TRUE(Read(HWIZ, HWIZ_BY_NAME, {{HWIZ_NAME, std::string("b")}}));
  files::SetInt(HWIZ, HWIZ_SOFTID, 9);
  AtAnotherStation([] {
    files::Open(HWIZ, files::kShared);
    files::Clear(HWIZ);
    files::SetString(HWIZ, HWIZ_NAME, "b");
    files::Get(HWIZ, HWIZ_BY_NAME);
    files::SetInt(HWIZ, HWIZ_VENDID, 7);
    files::Put(HWIZ);
    ASSERT_EQ(files::ErrorCode(), 0);
  });
  // Ours set one field and theirs another, yet the two are not merged: the buffer comes back with
  // their vendor 7, and our 9 is dropped until it is entered again below.
  EXPECT_EQ(IntegrityUpdate_HWiz(1), 2);
  EXPECT_EQ(Warnings(), std::vector<long>{38});
  EXPECT_EQ(std::string(text::TrimRight(files::GetString(HWIZ, HWIZ_NAME))), "b");
  EXPECT_EQ(files::GetInt(HWIZ, HWIZ_VENDID), 7);
  EXPECT_EQ(files::GetInt(HWIZ, HWIZ_SOFTID), 0);
  files::SetInt(HWIZ, HWIZ_SOFTID, 9);
  EXPECT_EQ(IntegrityUpdate_HWiz(1), 0);
  EXPECT_EQ(Values(HWIZ, HWIZ_SOFTID), Texts({"0", "9", "0"}));
  FileCloseCounted(HWIZ);
}

// ---- The other cascades ------------------------------------------------------------

TEST_F(IntegrityUpdateTest, EveryParentRepointsItsChildren) {
  // Each parent 10 (or "10") becomes 25; children of 10 follow, those of 11
  // stay.
  Add(USR_, {{USR_ID, std::int64_t{10}}});
  Add(ACC, {{ACC_ID, std::string("TBAR:SETUP")}, {ACC_ID_USR, std::int64_t{10}}});
  Add(ACC, {{ACC_ID, std::string("TBAR:DBASE")}, {ACC_ID_USR, std::int64_t{11}}});
  Add(SFT, {{SFT_ID, std::int64_t{1}}, {SFT_SPC_ID, std::int64_t{10}},
            {SFT_SSOFT_ID, std::int64_t{10}}, {SFT_HARD_ID, std::int64_t{10}}});
  Add(SFT, {{SFT_ID, std::int64_t{2}}, {SFT_SPC_ID, std::int64_t{11}},
            {SFT_SSOFT_ID, std::int64_t{11}}, {SFT_HARD_ID, std::int64_t{11}}});
  // A row may be a child in one case and the parent in another: this type points to group 10 and
  // is itself pointed to by an item. The cases share the data, but each one checks reference
  // fields that no other case rewrites, so an earlier cascade does not spoil a later one.
  Add(TYP, {{TYP_ID, std::string("10")}, {TYP_TYPES, std::int64_t{10}}});
  Add(TYP, {{TYP_ID, std::string("11")}, {TYP_TYPES, std::int64_t{11}}});
  Add(TTYP, {{TTYP_ID, std::int64_t{10}}});
  Add(TR, {{TR_ID, std::string("10")}});
  Add(SSFT, {{SSFT_ID, std::int64_t{10}}});
  Add(HRD, {{HRD_HID, std::int64_t{10}}, {HRD_ID, std::string("0010")},
            {HRD_TYPE_ID, std::string("10")}, {HRD_TREE_ID, std::string("10")}});
  Add(HRD, {{HRD_HID, std::int64_t{11}}, {HRD_ID, std::string("0011")},
            {HRD_TYPE_ID, std::string("11")}, {HRD_TREE_ID, std::string("11")}});
  Add(HWIZ, {{HWIZ_NAME, std::string("x")}, {HWIZ_TYPEID, std::string("10")},
             {HWIZ_SOFTID, std::int64_t{10}}});
  Add(HWIZ, {{HWIZ_NAME, std::string("y")}, {HWIZ_TYPEID, std::string("11")},
             {HWIZ_SOFTID, std::int64_t{11}}});

  struct Case {
    const char* name;
    const Declaration* file;
    const char* key;
    const char* id;
    files::Value from, to;
    std::vector<std::pair<const Declaration*, const char*>> children;
  };
  // Typed as 64-bit integers so that files::Value holds them in the same alternative as the
  // numeric fields elsewhere in these tests.
  const std::int64_t n10 = 10, n25 = 25;
  const Case cases[] = {
      {"USR_", &USR_, USR_BY_ID, USR_ID, n10, n25, {{&ACC, ACC_ID_USR}, {&SFT, SFT_SPC_ID}}},
      {"Type", &TYP, TYP_BY_ID, TYP_ID, std::string("10"), std::string("25"),
       {{&HRD, HRD_TYPE_ID}, {&HWIZ, HWIZ_TYPEID}}},
      {"Tree", &TR, TR_BY_ID, TR_ID, std::string("10"), std::string("25"), {{&HRD, HRD_TREE_ID}}},
      {"TTYPES", &TTYP, TTYP_BY_ID, TTYP_ID, n10, n25, {{&TYP, TYP_TYPES}}},
      {"SSoft", &SSFT, SSFT_BY_ID, SSFT_ID, n10, n25, {{&HWIZ, HWIZ_SOFTID}, {&SFT, SFT_SSOFT_ID}}},
      {"Hard", &HRD, HRD_BY_HID, HRD_HID, n10, n25, {{&SFT, SFT_HARD_ID}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(FileOpenCounted(*c.file), 0);
    ASSERT_TRUE(Read(*c.file, c.key, {{c.id, c.from}}));
    // Goes by name through the table rather than by the direct functions, so the name must be a
    // known one: the lookup's result is dereferenced unchecked.
    KeySnapshot snapshot = TakeKeySnapshot(*FindIntegrityFile(c.name));
    files::SetValue(files::FindField(*c.file, c.id), c.to);
    const auto counts = UseCounts();
    EXPECT_EQ(IntegrityUpdate(c.name, 1, &snapshot), 0);
    EXPECT_EQ(UseCounts(), counts);
    for (const auto& [child, field] : c.children) {
      SCOPED_TRACE(field);
      // The first row followed its parent from 10 to 25 and the second stayed at 11, for numeric
      // and text keys alike.
      EXPECT_EQ(Values(*child, field), Texts({"25", "11"}));
    }
    FileCloseCounted(*c.file);
  }
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace kest::core::testing
