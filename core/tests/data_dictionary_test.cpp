/*
 * Holds the declarations of the data files to tables written out here: record sizes, fields, keys,
 * attributes, owners, paths and name constants. The first tests only inspect the Declaration
 * objects, reached through AllDeclarations, FindDeclaration or by name. The DataDictionaryFiles
 * tests then create real files in a temporary directory and check how the declared keys, widths
 * and owners behave when records are added and read. Those tests share the global path variables
 * and DataOwner, which the fixture saves, redirects and puts back. A change to a declaration
 * normally needs the matching row changed in several tables.
 */
#include "core/data_dictionary.h"
#include "core/journals.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry_paths.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

using files::Declaration;
using files::FieldType;

// Compares names exactly, letter case included, and returns nullptr when the declaration has no
// such field. The pointer leads into the declaration itself, so nothing is to be freed.
const files::FieldDecl* FieldOf(const Declaration& d, std::string_view name) {
  for (const files::FieldDecl& f : d.fields)
    if (name == f.name) return &f;
  return nullptr;
}

// Looks through fields, BLOBs and keys alike, because the name constants cover all three kinds.
bool Names(const Declaration& d, std::string_view name) {
  if (FieldOf(d, name) != nullptr) return true;
  for (const files::BlobDecl& b : d.blobs)
    if (name == b.name) return true;
  for (const files::KeyDecl& k : d.keys)
    if (name == k.name) return true;
  return false;
}

// ---- Sizes and counts -------------------------------------------------------

TEST(DataDictionary, RecordSizesAndCounts) {
  struct Case {
    const char* label;
    std::size_t bytes;
    std::size_t fields, keys, blobs;
  };
  // The byte counts are the sums of the field widths; BLOBs add nothing. SSFT is 4 + 80 + 4 = 88
  // although it also has one BLOB, and USR_ is 4 + 20 + 20 + 8 = 52.
  const Case cases[] = {
      {"TR", 1129, 9, 4, 0},   {"ATR", 1129, 9, 4, 0},  {"HRD", 1464, 13, 8, 0},
      {"AHRD", 1464, 13, 8, 0}, {"SFT", 28, 7, 5, 0},   {"SSFT", 88, 3, 3, 1},
      {"ASFT", 88, 3, 3, 1},   {"VND", 48, 3, 3, 1},    {"AVND", 48, 3, 3, 1},
      {"TYP", 133, 6, 4, 1},   {"ATYP", 133, 6, 4, 1},  {"TTYP", 44, 2, 2, 0},
      {"HWIZ", 248, 4, 4, 0},  {"USR_", 52, 4, 3, 1},   {"ACC", 24, 2, 2, 1},
      {"STP", 1072, 4, 1, 0},  {"ID", 204, 2, 1, 0},    {"STR", 208, 3, 3, 1},
      {"BHR", 1061, 18, 4, 0}, {"BSF", 558, 18, 4, 0},
      {"AST", 98, 8, 5, 0},
  };
  // Together with the lookup by label below, this makes a newly added declaration fail here until
  // it gets a row.
  ASSERT_EQ(std::size(cases), AllDeclarations().size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Declaration* d = FindDeclaration(c.label);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(files::RecordSize(*d), c.bytes);
    EXPECT_EQ(d->fields.size(), c.fields);
    EXPECT_EQ(d->keys.size(), c.keys);
    EXPECT_EQ(d->blobs.size(), c.blobs);
  }
}

// ---- Fields in order, with their types and widths ----------------------------

TEST(DataDictionary, FieldLayouts) {
  // One expected field. The offset is where the field should start in the record, counted from 0.
  struct F {
    const char* name;
    FieldType type;
    std::size_t bytes;
    std::size_t offset;
  };
  constexpr FieldType L = FieldType::Long, S = FieldType::String, B = FieldType::Byte,
                      D = FieldType::Decimal;
  // Fields follow each other without padding: TR:IS_OP takes the one byte at 1124 and the LONG
  // TR:ICON starts at 1125. Second declarations such as ATR are not listed, since
  // SecondDeclarationsMirrorTheFirst compares them with their firsts.
  const std::map<std::string, std::vector<F>> layouts = {
      {"TR",
       {{"TR:ID", S, 40, 0}, {"TR:NAME", S, 1024, 40}, {"TR:TREELEVEL", L, 4, 1064},
        {"TR:CAB", S, 6, 1068}, {"TR:TELEPHONE", D, 6, 1074}, {"TR:FMAN", S, 40, 1080},
        {"TR:ARC", L, 4, 1120}, {"TR:IS_OP", B, 1, 1124}, {"TR:ICON", L, 4, 1125}}},
      {"HRD",
       {{"HRD:HID", L, 4, 0}, {"HRD:ID", S, 40, 4}, {"HRD:TREE:ID", S, 40, 44},
        {"HRD:NAME", S, 200, 84}, {"HRD:TREELEVEL", L, 4, 284}, {"HRD:ICON", L, 4, 288},
        {"HRD:TYPE:ID", S, 40, 292}, {"HRD:VEND:ID", L, 4, 332}, {"HRD:FMAN", S, 40, 336},
        {"HRD:SNO", S, 20, 376}, {"HRD:ARC", L, 4, 396}, {"HRD:REM", S, 1024, 400},
        {"HRD:COMPUTERNAME", S, 40, 1424}}},
      {"SFT",
       {{"SFT:ID", L, 4, 0}, {"SFT:HARD:ID", L, 4, 4}, {"SFT:DATE_IN", L, 4, 8},
        {"SFT:DATE_OUT", L, 4, 12}, {"SFT:DATE_REV", L, 4, 16}, {"SFT:SSOFT:ID", L, 4, 20},
        {"SFT:SPC:ID", L, 4, 24}}},
      {"SSFT", {{"SSFT:ID", L, 4, 0}, {"SSFT:NAME", S, 80, 4}, {"SSFT:ICON", L, 4, 84}}},
      {"VND", {{"VND:ID", L, 4, 0}, {"VND:NAME", S, 40, 4}, {"VND:ICON", L, 4, 44}}},
      {"TYP",
       {{"TYP:ID", S, 40, 0}, {"TYP:NAME", S, 80, 40}, {"TYP:TREELEVEL", L, 4, 120},
        {"TYP:ICON", L, 4, 124}, {"TYP:SOFTREQUIRED", B, 1, 128}, {"TYP:TYPES", L, 4, 129}}},
      {"TTYP", {{"TTYP:ID", L, 4, 0}, {"TTYP:NAME", S, 40, 4}}},
      {"HWIZ",
       {{"HWIZ:TYPEID", S, 40, 0}, {"HWIZ:VENDID", L, 4, 40}, {"HWIZ:SOFTID", L, 4, 44},
        {"HWIZ:NAME", S, 200, 48}}},
      {"USR_",
       {{"USR_:ID", L, 4, 0}, {"USR_:FAMILY", S, 20, 4}, {"USR_:PASSWORD", S, 20, 24},
        {"USR_:ACCESS", B, 8, 44}}},
      {"ACC", {{"ACC:ID", S, 20, 0}, {"ACC:ID_USR", L, 4, 20}}},
      {"STP",
       {{"STP:ID", L, 4, 0}, {"STP:NAME", S, 40, 4}, {"STP:TPAR", L, 4, 44},
        {"STP:PAR", S, 1024, 48}}},
      {"ID", {{"ID:NAME", S, 200, 0}, {"ID:ID", L, 4, 200}}},
      {"STR", {{"STR:ID", L, 4, 0}, {"STR:LANG", L, 4, 4}, {"STR:DATA", S, 200, 8}}},
  };
  for (const auto& [label, fields] : layouts) {
    SCOPED_TRACE(label);
    const Declaration* d = FindDeclaration(label);
    ASSERT_NE(d, nullptr);
    // Fatal, because the loop below indexes the declared fields by the length of the expected
    // list.
    ASSERT_EQ(d->fields.size(), fields.size());
    // Offsets are not read from the declaration but added up from the widths of the fields before.
    // A wrong width therefore shows up at its own field and again at each later offset it shifts.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      SCOPED_TRACE(fields[i].name);
      EXPECT_STREQ(d->fields[i].name, fields[i].name);
      EXPECT_EQ(d->fields[i].type, fields[i].type);
      EXPECT_EQ(files::FieldBytes(d->fields[i]), fields[i].bytes);
      EXPECT_EQ(offset, fields[i].offset);
      offset += files::FieldBytes(d->fields[i]);
    }
  }
  // The two fields whose shape is more than a type and a width.
  const files::FieldDecl* phone = FieldOf(TR, TR_TELEPHONE);
  ASSERT_NE(phone, nullptr);
  // The table above fixes the width at 6 bytes but not how many of the digits are decimals; here
  // there are none.
  EXPECT_EQ(phone->places, 0);
  const files::FieldDecl* access = FieldOf(USR_, USR_ACCESS);
  ASSERT_NE(access, nullptr);
  // The field is an array of eight single bytes, which is why the table gives the type Byte a
  // width of 8.
  EXPECT_EQ(access->dim, 8);
}

// ---- Keys -------------------------------------------------------------------

TEST(DataDictionary, KeysAsDeclared) {
  using namespace files;
  // One expected key, with its components in the order in which they sort. An empty list stands
  // for an index declared without components.
  struct K {
    const char* name;
    unsigned flags;
    std::vector<std::string> components;
  };
  // The flags are compared as a whole, so an extra flag fails just like a missing one. The three
  // sets differ in kPrimary and kDup: a primary or unique key refuses a second equal value, and
  // kDup admits it.
  const unsigned P = kPrimary | kOpt | kNoCase;  // primary
  const unsigned U = kOpt | kNoCase;             // unique
  const unsigned M = kDup | kOpt | kNoCase;      // many
  const unsigned R = kDup | kOpt | kNoCase | kIndex;
  // Some keys spell out their flags because they lack kOpt: TR:BY_RUN, SFT:BY_HARD and
  // STR:BY_AUTONUMBER. Such a key also holds records whose components are all zero, which
  // KeysWithoutOptHoldZeroRecords shows on real files.
  const std::map<std::string, std::vector<K>> keys = {
      {"TR",
       {{"TR:BY_ID", P, {"TR:ID"}}, {"TR:BY_NAME", M, {"TR:NAME"}},
        {"TR:BY_CAB", M, {"TR:CAB"}}, {"TR:BY_RUN", kDup | kNoCase | kIndex, {}}}},
      {"HRD",
       {{"HRD:BY_ID", P, {"HRD:ID"}}, {"HRD:BY_HID", U, {"HRD:HID"}},
        {"HRD:BY_TREE", M, {"HRD:TREE:ID"}}, {"HRD:BY_NAME", M, {"HRD:NAME"}},
        {"HRD:BY_TYPE", M, {"HRD:TYPE:ID"}}, {"HRD:BY_VEND", M, {"HRD:VEND:ID"}},
        {"HRD:BY_COMPUTERNAME", U, {"HRD:COMPUTERNAME"}}, {"HRD:BY_RUN", R, {}}}},
      {"SFT",
       {{"SFT:BY_ID", P, {"SFT:ID"}},
        {"SFT:BY_HARD", kDup | kNoCase, {"SFT:HARD:ID", "SFT:DATE_REV"}},
        {"SFT:BY_SSOFT", M, {"SFT:SSOFT:ID"}}, {"SFT:BY_SPC", M, {"SFT:SPC:ID"}},
        {"SFT:BY_RUN", R, {}}}},
      {"SSFT",
       {{"SSFT:BY_ID", P, {"SSFT:ID"}}, {"SSFT:BY_NAME", U, {"SSFT:NAME"}},
        {"SSFT:BY_RUN", R, {}}}},
      {"VND",
       {{"VND:BY_ID", P, {"VND:ID"}}, {"VND:BY_NAME", U, {"VND:NAME"}}, {"VND:BY_RUN", R, {}}}},
      {"TYP",
       {{"TYP:BY_ID", P, {"TYP:ID"}}, {"TYP:BY_NAME", U, {"TYP:NAME"}},
        {"TYP:BY_TTYP", M, {"TYP:TYPES"}}, {"TYP:BY_RUN", R, {}}}},
      {"TTYP", {{"TTYP:BY_ID", P, {"TTYP:ID"}}, {"TTYP:BY_NAME", U, {"TTYP:NAME"}}}},
      {"HWIZ",
       {{"HWIZ:BY_TYPEID", M, {"HWIZ:TYPEID"}}, {"HWIZ:BY_VENDID", M, {"HWIZ:VENDID"}},
        {"HWIZ:BY_SOFTID", M, {"HWIZ:SOFTID"}}, {"HWIZ:BY_NAME", U, {"HWIZ:NAME"}}}},
      {"USR_",
       {{"USR_:BY_ID", P, {"USR_:ID"}}, {"USR_:BY_FAMILY", U, {"USR_:FAMILY"}},
        {"USR_:BY_RUN", R, {}}}},
      {"ACC",
       {{"ACC:BY_ID", M, {"ACC:ID"}}, {"ACC:BY_USR", M, {"ACC:ID_USR", "ACC:ID"}}}},
      {"STP", {{"STP:BY_ID", P, {"STP:ID"}}}},
      {"ID", {{"ID:BY_NAME", U, {"ID:NAME"}}}},
      {"STR",
       {{"STR:BY_ID", P, {"STR:ID", "STR:LANG"}}, {"STR:BY_DATA", M, {"STR:DATA"}},
        {"STR:BY_AUTONUMBER", kDup | kNoCase, {"STR:ID"}}}},
  };
  for (const auto& [label, expected] : keys) {
    SCOPED_TRACE(label);
    const Declaration* d = FindDeclaration(label);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].name);
      EXPECT_STREQ(d->keys[i].name, expected[i].name);
      EXPECT_EQ(d->keys[i].flags, expected[i].flags);
      // Copied into strings so that the comparison is by text and not by the address of the names.
      std::vector<std::string> components(d->keys[i].components.begin(),
                                          d->keys[i].components.end());
      EXPECT_EQ(components, expected[i].components);
    }
  }
}

// Applies general rules to whatever is declared, so it also reaches the second declarations, the
// journals and AST, which the table of KeysAsDeclared leaves out.
TEST(DataDictionary, KeyRulesOverEveryDeclaration) {
  // Collects the exceptions instead of failing on each, so that the full list can be compared at
  // the end. A key that loses or gains kOpt changes the set and fails there.
  std::set<std::string> without_opt;
  for (const Declaration* d : AllDeclarations()) {
    SCOPED_TRACE(d->label);
    int primaries = 0;
    for (const files::KeyDecl& k : d->keys) {
      SCOPED_TRACE(k.name);
      const std::string name = k.name;
      EXPECT_TRUE(k.flags & files::kNoCase);
      if (!(k.flags & files::kOpt)) without_opt.insert(name);
      // Key names are the label, a colon and BY_.
      EXPECT_EQ(name.rfind(std::string(d->label) + ":BY_", 0), 0u);
      // Dynamic indexes: BY_RUN, declared without components, never unique.
      const bool run = name == std::string(d->label) + ":BY_RUN";
      // Works both ways: BY_RUN must have kIndex, and a key of another name must not.
      EXPECT_EQ(run, (k.flags & files::kIndex) != 0);
      if (run) {
        EXPECT_TRUE(k.components.empty());
        EXPECT_TRUE(k.flags & files::kDup);
      } else {
        EXPECT_FALSE(k.components.empty());
      }
      if (k.flags & files::kPrimary) {
        ++primaries;
        EXPECT_FALSE(k.flags & files::kDup);
      }
      // A component is only a name, so a misspelt one would compile; it has to be a field of the
      // same declaration.
      for (const char* c : k.components) EXPECT_NE(FieldOf(*d, c), nullptr) << c;
    }
    // HWIZ, ACC and ID have no primary key; every other file has one.
    const std::string label = d->label;
    // The conditional takes the whole chain of comparisons as its test, so the expected count is 0
    // for the three labels and 1 otherwise.
    EXPECT_EQ(primaries, label == "HWIZ" || label == "ACC" || label == "ID" ? 0 : 1);
  }
  // The journals' time keys hold every row, with or without a date.
  EXPECT_EQ(without_opt, (std::set<std::string>{"SFT:BY_HARD", "STR:BY_AUTONUMBER", "TR:BY_RUN", "ATR:BY_RUN",
                                                "BHR:BY_DATE", "BHR:BY_HARD", "BHR:BY_USR", "BSF:BY_DATE",
                                                "BSF:BY_HARD", "BSF:BY_USR"}));
}

// ---- File-level properties ----------------------------------------------------

TEST(DataDictionary, NamesAttributesOwnersAndPaths) {
  using namespace files;
  // The attributes shared by most files. ID goes without kThread, STP without owner and
  // encryption, and STR has no attributes at all.
  const unsigned inv = kOwner | kEncrypt | kCreate | kThread;
  // Owner and path are addresses of the global variables, not copies of their text. Comparing the
  // pointers proves that a declaration follows later changes of the variable, on which the tests
  // with a temporary directory depend.
  struct Case {
    const char* label;
    const char* message_name;
    unsigned attributes;
    const std::string* owner;
    const std::string* path;
  };
  // The rows stand in the order of AllDeclarations, since they are matched by position below.
  // Inserting a declaration in the middle means inserting its row at the same place.
  const Case cases[] = {
      {"TR", "Tree", inv, &DataOwner, &DataFileName_TREE},
      {"ATR", "", inv, &DataOwner, &DataFileName_TREE},
      {"HRD", "Hard", inv, &DataOwner, &DataFileName_HARD},
      {"AHRD", "AHard", inv, &DataOwner, &DataFileName_HARD},
      {"SFT", "Soft", inv, &DataOwner, &DataFileName_SOFT},
      {"SSFT", "SSoft", inv, &DataOwner, &DataFileName_SSOFT},
      {"ASFT", "ASSoft", inv, &DataOwner, &DataFileName_SSOFT},
      {"VND", "Vend", inv, &DataOwner, &DataFileName_VEND},
      {"AVND", "AVend", inv, &DataOwner, &DataFileName_VEND},
      {"TYP", "Type", inv, &DataOwner, &DataFileName_TYPE},
      {"ATYP", "AType", inv, &DataOwner, &DataFileName_TYPE},
      {"TTYP", "TTYPES", inv, &DataOwner, &DataFileName_TTYP},
      {"HWIZ", "HWiz", inv, &DataOwner, &DataFileName_HWIZ},
      {"USR_", "USR_", inv, &DataOwner, &DataFileName_USR},
      {"ACC", "Account", inv, &DataOwner, &DataFileName_ACC},
      {"STP", "STP", kCreate | kThread, nullptr, &DataFileName_STP},
      {"ID", "", kOwner | kEncrypt | kCreate, &DataOwner, &DataFileName_ID},
      {"STR", "", 0, nullptr, &LanguageFile},
      {"BHR", "BHard", inv, &DataOwner, &DataFileName_BHARD},
      {"BSF", "BSoft", inv, &DataOwner, &DataFileName_BSOFT},
      {"AST", "Asset", inv, &DataOwner, &DataFileName_ASSET},
  };
  ASSERT_EQ(std::size(cases), AllDeclarations().size());
  int data_owner = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.label);
    const Declaration* d = AllDeclarations()[i];
    EXPECT_STREQ(d->label, c.label);
    EXPECT_STREQ(d->message_name, c.message_name);
    EXPECT_EQ(d->attributes, c.attributes);
    EXPECT_EQ(d->owner, c.owner);
    EXPECT_EQ(d->path, c.path);
    // An owner exactly when the file is OWNER.
    EXPECT_EQ(d->owner != nullptr, (d->attributes & kOwner) != 0);
    if (d->owner == &DataOwner) ++data_owner;
  }
  // All 21 rows except STP and STR, which have no owner.
  EXPECT_EQ(data_owner, 19);
  EXPECT_EQ(std::string(kDefaultOwnerPasswordValue).size(), 8u);
}

TEST(DataDictionary, PathVariablesAndTheirDefaults) {
  struct Case {
    const Declaration* file;
    const char* value_name;  // in the machine store
    const char* file_name;   // used when the value is missing
    std::size_t width;
  };
  // A first and a second declaration name the same variable and so lead to the same stored value.
  // Value names are compared with their letter case, which varies: HARD:File but TTYP:FILE. HWIZ
  // alone has a width of 1024 here.
  const Case cases[] = {
      {&TR, "Tree:File", "tree.tps", 2048},     {&ATR, "Tree:File", "tree.tps", 2048},
      {&HRD, "HARD:File", "hard.tps", 2048},    {&AHRD, "HARD:File", "hard.tps", 2048},
      {&SFT, "Soft:File", "soft.tps", 2048},    {&SSFT, "SSoft:File", "ssoft.tps", 2048},
      {&ASFT, "SSoft:File", "ssoft.tps", 2048}, {&VND, "VEND:File", "vend.tps", 2048},
      {&AVND, "VEND:File", "vend.tps", 2048},   {&TYP, "TYPE:File", "type.tps", 2048},
      {&ATYP, "TYPE:File", "type.tps", 2048},   {&TTYP, "TTYP:FILE", "ttyp.tps", 2048},
      {&HWIZ, "HWIZ:FILE", "hwiz.tps", 1024},   {&USR_, "USR:File", "usr.tps", 2048},
      {&ACC, "ACC:File", "acc.tps", 2048},      {&STP, "STP:File", "stp.tps", 2048},
      {&ID, "ID:File", "id.tps", 2048},       {&AST, "ASSET:FILE", "asset.tps", 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file->label);
    // The entry is found by the address of the variable it fills, and stays null when the variable
    // has no entry.
    const DataPathValue* value = nullptr;
    for (const DataPathValue& v : DataPathValues())
      if (v.variable == c.file->path) value = &v;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->value_name, c.value_name);
    EXPECT_EQ(value->default_name, c.file_name);
    EXPECT_EQ(value->size, c.width);
  }
  // The language table is named at start from the program directory, not
  // from the machine store.
  for (const DataPathValue& v : DataPathValues()) EXPECT_NE(v.variable, STR.path);
}

// ---- Second declarations ------------------------------------------------------

TEST(DataDictionary, SecondDeclarationsMirrorTheFirst) {
  struct Pair {
    const Declaration* first;
    const Declaration* second;
  };
  // A second declaration is the same file under another label, so it must agree with its first in
  // everything but the prefix of its names. A field added to one of a pair has to be added to the
  // other at the same position.
  const Pair pairs[] = {{&TR, &ATR}, {&HRD, &AHRD}, {&SSFT, &ASFT}, {&VND, &AVND}, {&TYP, &ATYP}};
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(second->label);
    const std::string from = std::string(first->label) + ":";
    const std::string to = std::string(second->label) + ":";
    // Turns a name of the first declaration into the one expected in the second, for example
    // HRD:NAME into AHRD:NAME. It checks with EXPECT because the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    auto relabel = [&](const char* name) {
      std::string s = name;
      EXPECT_EQ(s.rfind(from, 0), 0u) << s;
      return to + s.substr(from.size());
    };
    EXPECT_EQ(second->path, first->path);
    EXPECT_EQ(second->owner, first->owner);
    EXPECT_EQ(second->attributes, first->attributes);
    // FirstDeclaration leads from either of the pair to the first one, so a first declaration is
    // its own first.
    EXPECT_EQ(FirstDeclaration(*second), first);
    EXPECT_EQ(FirstDeclaration(*first), first);
    ASSERT_EQ(second->fields.size(), first->fields.size());
    for (std::size_t i = 0; i < first->fields.size(); ++i) {
      EXPECT_EQ(second->fields[i].name, relabel(first->fields[i].name));
      EXPECT_EQ(second->fields[i].type, first->fields[i].type);
      EXPECT_EQ(second->fields[i].size, first->fields[i].size);
      EXPECT_EQ(second->fields[i].places, first->fields[i].places);
      EXPECT_EQ(second->fields[i].dim, first->fields[i].dim);
    }
    // The counts are checked fatally before each loop, as the loops index both lists by the length
    // of the first.
    ASSERT_EQ(second->blobs.size(), first->blobs.size());
    for (std::size_t i = 0; i < first->blobs.size(); ++i)
      EXPECT_EQ(second->blobs[i].name, relabel(first->blobs[i].name));
    ASSERT_EQ(second->keys.size(), first->keys.size());
    for (std::size_t i = 0; i < first->keys.size(); ++i) {
      EXPECT_EQ(second->keys[i].name, relabel(first->keys[i].name));
      EXPECT_EQ(second->keys[i].flags, first->keys[i].flags);
      ASSERT_EQ(second->keys[i].components.size(), first->keys[i].components.size());
      for (std::size_t j = 0; j < first->keys[i].components.size(); ++j)
        EXPECT_EQ(second->keys[i].components[j], relabel(first->keys[i].components[j]));
    }
  }
  // Two names written out in full, as a check that does not depend on relabel.
  EXPECT_STREQ(AHRD.fields[2].name, "AHRD:TREE:ID");
  EXPECT_STREQ(ATYP.blobs[0].name, "ATYP:BLOB:ICON");
}

// ---- Lookup and names ---------------------------------------------------------

TEST(DataDictionary, FindDeclaration) {
  // Labels are found in any letter case but only as a whole: USR_ is found and USR is not. An
  // unknown or empty label gives nullptr.
  EXPECT_EQ(FindDeclaration("HRD"), &HRD);
  EXPECT_EQ(FindDeclaration("ahrd"), &AHRD);
  EXPECT_EQ(FindDeclaration("USR_"), &USR_);
  EXPECT_EQ(FindDeclaration("USR"), nullptr);
  EXPECT_EQ(FindDeclaration("W"), nullptr);  // the collector's
  EXPECT_EQ(FindDeclaration(""), nullptr);
  // The set merges equal labels, so equal sizes mean that no label is used twice and a lookup by
  // label is unambiguous.
  std::set<std::string> labels;
  for (const Declaration* d : AllDeclarations()) labels.insert(d->label);
  EXPECT_EQ(labels.size(), AllDeclarations().size());
}

// Every name constant names something of its declaration, and every
// field, BLOB and key of every declaration has its constant.
TEST(DataDictionary, NameConstants) {
  struct Case {
    const char* name;
    const Declaration* file;
  };
  // One row for each constant, with the declaration its text must belong to. A new field, BLOB or
  // key needs a constant and a row here, or the count at the end no longer agrees.
  const Case cases[] = {
      {TR_ID, &TR},
      {TR_NAME, &TR},
      {TR_TREELEVEL, &TR},
      {TR_CAB, &TR},
      {TR_TELEPHONE, &TR},
      {TR_FMAN, &TR},
      {TR_ARC, &TR},
      {TR_IS_OP, &TR},
      {TR_ICON, &TR},
      {TR_BY_ID, &TR},
      {TR_BY_NAME, &TR},
      {TR_BY_CAB, &TR},
      {TR_BY_RUN, &TR},
      {ATR_ID, &ATR},
      {ATR_NAME, &ATR},
      {ATR_TREELEVEL, &ATR},
      {ATR_CAB, &ATR},
      {ATR_TELEPHONE, &ATR},
      {ATR_FMAN, &ATR},
      {ATR_ARC, &ATR},
      {ATR_IS_OP, &ATR},
      {ATR_ICON, &ATR},
      {ATR_BY_ID, &ATR},
      {ATR_BY_NAME, &ATR},
      {ATR_BY_CAB, &ATR},
      {ATR_BY_RUN, &ATR},
      {HRD_HID, &HRD},
      {HRD_ID, &HRD},
      {HRD_TREE_ID, &HRD},
      {HRD_NAME, &HRD},
      {HRD_TREELEVEL, &HRD},
      {HRD_ICON, &HRD},
      {HRD_TYPE_ID, &HRD},
      {HRD_VEND_ID, &HRD},
      {HRD_FMAN, &HRD},
      {HRD_SNO, &HRD},
      {HRD_ARC, &HRD},
      {HRD_REM, &HRD},
      {HRD_COMPUTERNAME, &HRD},
      {HRD_BY_ID, &HRD},
      {HRD_BY_HID, &HRD},
      {HRD_BY_TREE, &HRD},
      {HRD_BY_NAME, &HRD},
      {HRD_BY_TYPE, &HRD},
      {HRD_BY_VEND, &HRD},
      {HRD_BY_COMPUTERNAME, &HRD},
      {HRD_BY_RUN, &HRD},
      {AHRD_HID, &AHRD},
      {AHRD_ID, &AHRD},
      {AHRD_TREE_ID, &AHRD},
      {AHRD_NAME, &AHRD},
      {AHRD_TREELEVEL, &AHRD},
      {AHRD_ICON, &AHRD},
      {AHRD_TYPE_ID, &AHRD},
      {AHRD_VEND_ID, &AHRD},
      {AHRD_FMAN, &AHRD},
      {AHRD_SNO, &AHRD},
      {AHRD_ARC, &AHRD},
      {AHRD_REM, &AHRD},
      {AHRD_COMPUTERNAME, &AHRD},
      {AHRD_BY_ID, &AHRD},
      {AHRD_BY_HID, &AHRD},
      {AHRD_BY_TREE, &AHRD},
      {AHRD_BY_NAME, &AHRD},
      {AHRD_BY_TYPE, &AHRD},
      {AHRD_BY_VEND, &AHRD},
      {AHRD_BY_COMPUTERNAME, &AHRD},
      {AHRD_BY_RUN, &AHRD},
      {SFT_ID, &SFT},
      {SFT_HARD_ID, &SFT},
      {SFT_DATE_IN, &SFT},
      {SFT_DATE_OUT, &SFT},
      {SFT_DATE_REV, &SFT},
      {SFT_SSOFT_ID, &SFT},
      {SFT_SPC_ID, &SFT},
      {SFT_BY_ID, &SFT},
      {SFT_BY_HARD, &SFT},
      {SFT_BY_SSOFT, &SFT},
      {SFT_BY_SPC, &SFT},
      {SFT_BY_RUN, &SFT},
      {SSFT_ID, &SSFT},
      {SSFT_NAME, &SSFT},
      {SSFT_ICON, &SSFT},
      {SSFT_BLOB_ICON, &SSFT},
      {SSFT_BY_ID, &SSFT},
      {SSFT_BY_NAME, &SSFT},
      {SSFT_BY_RUN, &SSFT},
      {ASFT_ID, &ASFT},
      {ASFT_NAME, &ASFT},
      {ASFT_ICON, &ASFT},
      {ASFT_BLOB_ICON, &ASFT},
      {ASFT_BY_ID, &ASFT},
      {ASFT_BY_NAME, &ASFT},
      {ASFT_BY_RUN, &ASFT},
      {VND_ID, &VND},
      {VND_NAME, &VND},
      {VND_ICON, &VND},
      {VND_BLOB_ICON, &VND},
      {VND_BY_ID, &VND},
      {VND_BY_NAME, &VND},
      {VND_BY_RUN, &VND},
      {AVND_ID, &AVND},
      {AVND_NAME, &AVND},
      {AVND_ICON, &AVND},
      {AVND_BLOB_ICON, &AVND},
      {AVND_BY_ID, &AVND},
      {AVND_BY_NAME, &AVND},
      {AVND_BY_RUN, &AVND},
      {TYP_ID, &TYP},
      {TYP_NAME, &TYP},
      {TYP_TREELEVEL, &TYP},
      {TYP_ICON, &TYP},
      {TYP_SOFTREQUIRED, &TYP},
      {TYP_TYPES, &TYP},
      {TYP_BLOB_ICON, &TYP},
      {TYP_BY_ID, &TYP},
      {TYP_BY_NAME, &TYP},
      {TYP_BY_TTYP, &TYP},
      {TYP_BY_RUN, &TYP},
      {ATYP_ID, &ATYP},
      {ATYP_NAME, &ATYP},
      {ATYP_TREELEVEL, &ATYP},
      {ATYP_ICON, &ATYP},
      {ATYP_SOFTREQUIRED, &ATYP},
      {ATYP_TYPES, &ATYP},
      {ATYP_BLOB_ICON, &ATYP},
      {ATYP_BY_ID, &ATYP},
      {ATYP_BY_NAME, &ATYP},
      {ATYP_BY_TTYP, &ATYP},
      {ATYP_BY_RUN, &ATYP},
      {TTYP_ID, &TTYP},
      {TTYP_NAME, &TTYP},
      {TTYP_BY_ID, &TTYP},
      {TTYP_BY_NAME, &TTYP},
      {HWIZ_TYPEID, &HWIZ},
      {HWIZ_VENDID, &HWIZ},
      {HWIZ_SOFTID, &HWIZ},
      {HWIZ_NAME, &HWIZ},
      {HWIZ_BY_TYPEID, &HWIZ},
      {HWIZ_BY_VENDID, &HWIZ},
      {HWIZ_BY_SOFTID, &HWIZ},
      {HWIZ_BY_NAME, &HWIZ},
      {USR_ID, &USR_},
      {USR_FAMILY, &USR_},
      {USR_PASSWORD, &USR_},
      {USR_ACCESS, &USR_},
      {USR_PHOTO, &USR_},
      {USR_BY_ID, &USR_},
      {USR_BY_FAMILY, &USR_},
      {USR_BY_RUN, &USR_},
      {ACC_ID, &ACC},
      {ACC_ID_USR, &ACC},
      {ACC_DATA, &ACC},
      {ACC_BY_ID, &ACC},
      {ACC_BY_USR, &ACC},
      {STP_ID, &STP},
      {STP_NAME, &STP},
      {STP_TPAR, &STP},
      {STP_PAR, &STP},
      {STP_BY_ID, &STP},
      {ID_NAME, &ID},
      {ID_ID, &ID},
      {ID_BY_NAME, &ID},
      {STR_ID, &STR},
      {STR_LANG, &STR},
      {STR_DATA, &STR},
      {STR_BLOB, &STR},
      {STR_BY_ID, &STR},
      {STR_BY_DATA, &STR},
      {STR_BY_AUTONUMBER, &STR},
      {BHR_ID, &BHR},
      {BHR_DATE, &BHR},
      {BHR_TIME, &BHR},
      {BHR_OPERATION, &BHR},
      {BHR_USR_ID, &BHR},
      {BHR_USER, &BHR},
      {BHR_STATION, &BHR},
      {BHR_HARD_ID, &BHR},
      {BHR_HARD_CODE, &BHR},
      {BHR_HARD_NAME, &BHR},
      {BHR_OLD_TREE_ID, &BHR},
      {BHR_OLD_TREE_NAME, &BHR},
      {BHR_NEW_TREE_ID, &BHR},
      {BHR_NEW_TREE_NAME, &BHR},
      {BHR_OLD_PARENT, &BHR},
      {BHR_OLD_PARENT_NAME, &BHR},
      {BHR_NEW_PARENT, &BHR},
      {BHR_NEW_PARENT_NAME, &BHR},
      {BHR_BY_ID, &BHR},
      {BHR_BY_DATE, &BHR},
      {BHR_BY_HARD, &BHR},
      {BHR_BY_USR, &BHR},
      {BSF_ID, &BSF},
      {BSF_DATE, &BSF},
      {BSF_TIME, &BSF},
      {BSF_OPERATION, &BSF},
      {BSF_SOURCE, &BSF},
      {BSF_USR_ID, &BSF},
      {BSF_USER, &BSF},
      {BSF_STATION, &BSF},
      {BSF_HARD_ID, &BSF},
      {BSF_HARD_CODE, &BSF},
      {BSF_HARD_NAME, &BSF},
      {BSF_TREE_ID, &BSF},
      {BSF_TREE_NAME, &BSF},
      {BSF_SFT_ID, &BSF},
      {BSF_SSOFT_ID, &BSF},
      {BSF_SSOFT_NAME, &BSF},
      {BSF_DATE_IN, &BSF},
      {BSF_DATE_OUT, &BSF},
      {BSF_BY_ID, &BSF},
      {BSF_BY_DATE, &BSF},
      {BSF_BY_HARD, &BSF},
      {BSF_BY_USR, &BSF},
      {AST_HID, &AST},
      {AST_INVNO, &AST},
      {AST_PURCHASED, &AST},
      {AST_PRICE, &AST},
      {AST_VEND_ID, &AST},
      {AST_DOCUMENT, &AST},
      {AST_WARRANTY, &AST},
      {AST_USR_ID, &AST},
      {AST_BY_HID, &AST},
      {AST_BY_INVNO, &AST},
      {AST_BY_VEND, &AST},
      {AST_BY_WARRANTY, &AST},
      {AST_BY_USR, &AST},
  };
  // Completeness is proved by counting. Each constant must name something of its declaration and
  // no text may occur twice, so when the number of rows equals the number of declared names none
  // is left out. HRD needs 13 fields + 0 BLOBs + 8 keys = 21 rows.
  std::map<const Declaration*, std::size_t> per_file;
  std::set<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Names(*c.file, c.name));
    // The second member is false when the text was already in the set, which catches two constants
    // holding the same name.
    EXPECT_TRUE(seen.insert(c.name).second);
    ++per_file[c.file];
  }
  for (const Declaration* d : AllDeclarations()) {
    SCOPED_TRACE(d->label);
    // Indexing the map gives 0 for a declaration without any row, so a forgotten file fails here
    // too.
    EXPECT_EQ(per_file[d], d->fields.size() + d->blobs.size() + d->keys.size());
  }
}

// ---- Through the driver -------------------------------------------------------

// Every path variable pointed at a fresh directory, and the owner password
// set; both restored afterwards.
class DataDictionaryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the generated name in place of the X characters.
    char pattern[] = "/tmp/kest-dict-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const DataPathValue& v : DataPathValues()) {
      // The old value is stored before the next statement overwrites it; TearDown has nothing else
      // to restore from.
      saved_.emplace_back(v.variable, *v.variable);
      *v.variable = dir_ + "/" + std::string(v.default_name);
    }
    // The language table has no entry in DataPathValues, so the loop above does not reach it.
    saved_.emplace_back(&LanguageFile, LanguageFile);
    LanguageFile = dir_ + "/resource.dat";
    saved_.emplace_back(&DataOwner, DataOwner);
    DataOwner = "секрет";
  }
  void TearDown() override {
    // Closing comes first, while the path variables still name the files that were opened. Only
    // then are the variables restored and the directory removed.
    for (const Declaration* d : AllDeclarations()) files::Close(*d);
    for (auto& [variable, value] : saved_) *variable = value;
    std::filesystem::remove_all(dir_);
  }
  // Creates the file of `d` and opens `d` shared.
  static void CreateAndOpen(const Declaration& d) {
    // A second declaration has no file of its own, so the first one is created in its place. The
    // ASSERTs here leave only this helper: the test fails but goes on after the call.
    files::Create(*FirstDeclaration(d));
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText() << " " << files::FileErrorText();
    files::Open(d, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText() << " " << files::FileErrorText();
  }
  // Labels of the records met by a walk of `key`, read from `field`.
  static std::vector<std::string> Walk(const Declaration& d, const char* key, const char* field) {
    std::vector<std::string> seen;
    // Names the key but no value, so the walk starts at its beginning and follows key order.
    // Records that the key leaves out are not met.
    files::Set(d, key);
    for (files::Next(d); files::ErrorCode() == 0; files::Next(d))
      seen.push_back(FieldOf(d, field)->type == FieldType::String
                         ? std::string(text::TrimRight(files::GetString(d, field)))
                         : std::to_string(files::GetInt(d, field)));
    // The loop stops at any error. Only kNoRecord is the normal end, so a read that broke off
    // midway is not taken for a short list.
    EXPECT_EQ(files::ErrorCode(), files::kNoRecord);
    return seen;
  }

  std::string dir_;
  // The address of each changed variable with the value it had before.
  std::vector<std::pair<std::string*, std::string>> saved_;
};

TEST_F(DataDictionaryFiles, EveryFileIsCreatedAndReopened) {
  for (const Declaration* d : AllDeclarations()) {
    // Two declarations of a pair share a path, so creating through the first is enough.
    if (FirstDeclaration(*d) != d) continue;
    SCOPED_TRACE(d->label);
    files::Create(*d);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText() << " " << files::FileErrorText();
    EXPECT_TRUE(std::filesystem::exists(text::TrimRight(*d->path)));
  }
  for (const Declaration* d : AllDeclarations()) {
    SCOPED_TRACE(d->label);
    // All declarations are open together here, which includes both of each pair on one file.
    files::Open(*d, files::kShared);
    EXPECT_EQ(files::ErrorCode(), 0) << files::ErrorText() << " " << files::FileErrorText();
    // The status of an open file is the mode it was opened with; a closed one has 0.
    EXPECT_EQ(files::FileStatus(*d), files::kShared);
    EXPECT_EQ(files::Records(*d), 0);
  }
  for (const Declaration* d : AllDeclarations()) files::Close(*d);
}

// A unique OPT key: any number of blank values, but no two values that
// differ only in letter case (Cyrillic too) or trailing blanks.
TEST_F(DataDictionaryFiles, ComputerNameIsUniqueUnlessBlank) {
  CreateAndOpen(HRD);
  struct Row {
    const char* id;
    const char* computer_name;
    int error;
  };
  // Three rows are refused with error 40: 0005 and 0006 repeat the name of 0004, and 0008 repeats
  // that of 0007 in capitals. Three blank names are accepted, the one of spaces counting as blank
  // too.
  const Row rows[] = {
      {"0001", "", 0},           {"0002", "", 0},         {"0003", "   ", 0},
      {"0004", "Hard", 0},       {"0005", "HARD   ", 40}, {"0006", "hard", 40},
      {"0007", "Сервер", 0},     {"0008", "СЕРВЕР", 40},  {"0009", "Hard2", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Empties the buffer, so nothing of the previous row is carried over. HRD:HID stays 0 in every
    // row, which its unique key accepts because it has kOpt and leaves zero values out.
    files::Clear(HRD);
    files::SetString(HRD, HRD_ID, r.id);
    files::SetString(HRD, HRD_COMPUTERNAME, r.computer_name);
    files::Add(HRD);
    EXPECT_EQ(files::ErrorCode(), r.error);
  }
  // Nine rows less the three refused ones.
  EXPECT_EQ(files::Records(HRD), 6);

  // "Hard" and "HARD   " are one value of the key.
  files::Clear(HRD);
  files::SetString(HRD, HRD_COMPUTERNAME, "HARD   ");
  // Get takes the value to look for from the key's field in the buffer and fills the buffer with
  // the record found. HRD:ID was cleared before, so the 0004 below comes from the file.
  files::Get(HRD, HRD_BY_COMPUTERNAME);
  EXPECT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(files::GetString(HRD, HRD_ID), "0004");
  // Blank names are not in the key, neither for reads in key order.
  EXPECT_EQ(Walk(HRD, HRD_BY_COMPUTERNAME, HRD_ID),
            (std::vector<std::string>{"0004", "0009", "0007"}));
}

// Names that differ only in letter case or trailing blanks are one value of
// every unique name key; a second such record is refused and not written.
TEST_F(DataDictionaryFiles, UniqueNamesIgnoreCaseAndTrailingBlanks) {
  struct Case {
    const Declaration* file;
    const char* name_field;
    const char* number_field;  // a LONG primary field to tell the records apart, if any
    const char* first;
    const char* second;
  };
  // TYP has no number here because its primary key is a string, set separately in the loop. ID has
  // no primary key and needs nothing. HWIZ has none either; its number merely makes the two
  // records differ.
  const Case cases[] = {
      {&VND, VND_NAME, VND_ID, "Kalmar", "KALMAR  "},
      {&SSFT, SSFT_NAME, SSFT_ID, "Офис", "ОФИС"},
      {&TTYP, TTYP_NAME, TTYP_ID, "Printer", "printer"},
      {&TYP, TYP_NAME, nullptr, "Монитор", "монитор "},
      {&HWIZ, HWIZ_NAME, HWIZ_VENDID, "Generic PnP Monitor", "GENERIC PNP MONITOR"},
      {&USR_, USR_FAMILY, USR_ID, "Иванов И.И.", "ИВАНОВ И.И.  "},
      {&ID, ID_NAME, nullptr, "Soft", "SOFT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file->label);
    CreateAndOpen(*c.file);
    for (int i = 1; i <= 2; ++i) {
      files::Clear(*c.file);
      files::SetString(*c.file, c.name_field, i == 1 ? c.first : c.second);
      // With different numbers the two records cannot clash on the primary key, so the refusal
      // below is due to the name.
      if (c.number_field != nullptr) files::SetInt(*c.file, c.number_field, i);
      if (c.file == &TYP) files::SetString(TYP, TYP_ID, std::to_string(i));
      files::Add(*c.file);
      EXPECT_EQ(files::ErrorCode(), i == 1 ? 0 : files::kDuplicateKey);
    }
    // The refused record left nothing behind.
    EXPECT_EQ(files::Records(*c.file), 1);
  }
}

// The keys without OPT hold records whose components are all zero; the
// others leave them out.
TEST_F(DataDictionaryFiles, KeysWithoutOptHoldZeroRecords) {
  CreateAndOpen(SFT);
  files::Clear(SFT);
  files::SetInt(SFT, SFT_ID, 1);  // item 0, revision date 0
  files::Add(SFT);
  ASSERT_EQ(files::ErrorCode(), 0);
  files::Clear(SFT);
  // The revision date stays 0, but the item number is not, so this record has a place in both keys
  // walked below.
  files::SetInt(SFT, SFT_ID, 2);
  files::SetInt(SFT, SFT_HARD_ID, 7);
  files::SetInt(SFT, SFT_SSOFT_ID, 3);
  files::Add(SFT);
  ASSERT_EQ(files::ErrorCode(), 0);
  // Record 1 has item 0 and comes before item 7 of record 2. SFT:BY_SSOFT has kOpt and therefore
  // drops record 1, whose SFT:SSOFT:ID is 0.
  EXPECT_EQ(Walk(SFT, SFT_BY_HARD, SFT_ID), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Walk(SFT, SFT_BY_SSOFT, SFT_ID), (std::vector<std::string>{"2"}));

  CreateAndOpen(STR);
  // Both parts of the primary key are 0 and that key has kOpt, so the record is stored without an
  // entry in it. Only STR:BY_AUTONUMBER, which has no kOpt, leads to it in the walks below.
  files::Clear(STR);  // text 0 of language 0
  files::SetString(STR, STR_DATA, "ноль");
  files::Add(STR);
  ASSERT_EQ(files::ErrorCode(), 0);
  files::Clear(STR);
  files::SetInt(STR, STR_ID, 5);
  files::SetInt(STR, STR_LANG, 2);
  files::SetString(STR, STR_DATA, "five");
  files::Add(STR);
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(Walk(STR, STR_BY_AUTONUMBER, STR_DATA), (std::vector<std::string>{"ноль", "five"}));
  EXPECT_EQ(Walk(STR, STR_BY_ID, STR_DATA), (std::vector<std::string>{"five"}));
  // Text 5 exists in language 2 only.
  files::Clear(STR);
  files::SetInt(STR, STR_ID, 5);
  files::SetInt(STR, STR_LANG, 1);
  // Both components have to match. Number 5 alone is not enough, and the record of language 2 is
  // not given instead.
  files::Get(STR, STR_BY_ID);
  EXPECT_EQ(files::ErrorCode(), files::kNotFound);
}

// A second declaration reaches the same file with a buffer of its own.
TEST_F(DataDictionaryFiles, SecondDeclarationSharesTheFile) {
  CreateAndOpen(HRD);
  files::Clear(HRD);
  files::SetString(HRD, HRD_ID, "0001");
  files::SetString(HRD, HRD_NAME, "Системный блок");
  files::Add(HRD);
  ASSERT_EQ(files::ErrorCode(), 0);

  // Opened without creating, since the file exists already and holds the record just added.
  files::Open(AHRD, files::kShared);
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(files::GetString(AHRD, AHRD_NAME), "");  // its buffer starts cleared
  files::Clear(AHRD);
  files::SetString(AHRD, AHRD_ID, "0001");
  files::Get(AHRD, AHRD_BY_ID);
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(files::GetString(AHRD, AHRD_NAME), "Системный блок");
  files::SetString(AHRD, AHRD_NAME, "Монитор");
  // Writes AHRD's buffer back to the record that its own Get read, so the Get has to come first.
  files::Put(AHRD);
  ASSERT_EQ(files::ErrorCode(), 0);
  // HRD's buffer is untouched; the file has the change.
  EXPECT_EQ(files::GetString(HRD, HRD_NAME), "Системный блок");
  // HRD's buffer still holds 0001 from the Add, so the key value need not be set again.
  files::Get(HRD, HRD_BY_ID);
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(files::GetString(HRD, HRD_NAME), "Монитор");
  // The Put changed the record in place and added none.
  EXPECT_EQ(files::Records(HRD), 1);
}

// Files take DataOwner at each open, the accounts file too.
TEST_F(DataDictionaryFiles, OwnerPasswordSources) {
  CreateAndOpen(HRD);
  CreateAndOpen(USR_);
  // The owner is looked at when a file is opened, so both files are closed before DataOwner is
  // changed.
  files::Close(HRD);
  files::Close(USR_);
  DataOwner = "другой";
  files::Open(HRD, files::kShared);
  EXPECT_NE(files::ErrorCode(), 0);
  // A failed open leaves the file closed, with status 0.
  EXPECT_EQ(files::FileStatus(HRD), 0);
  files::Open(USR_, files::kShared);
  EXPECT_NE(files::ErrorCode(), 0);
  EXPECT_EQ(files::FileStatus(USR_), 0);
  // Files without an owner open whatever DataOwner holds.
  CreateAndOpen(STP);
  files::Close(STP);
  // Changed once more between creating STP and opening it again; the open must succeed because STP
  // is declared without an owner.
  DataOwner = "";
  files::Open(STP, files::kShared);
  EXPECT_EQ(files::ErrorCode(), 0);
}

TEST(DataDictionaryDriver, DeclarationsAreKnownByName) {
  // The lookups below are the driver's own, in namespace files, and they are made after the
  // declarations have been registered with it.
  RegisterDeclarations();
  EXPECT_EQ(files::FindDeclaration("USR_"), &USR_);
  EXPECT_EQ(files::FindDeclaration("AHRD"), &AHRD);
  const files::FieldRef tree = files::FindField(AHRD_TREE_ID);
  ASSERT_TRUE(tree.valid());
  EXPECT_EQ(tree.file, &AHRD);
  // Fields count from 0: AHRD:HID is 0, AHRD:ID is 1 and AHRD:TREE:ID is 2.
  EXPECT_EQ(tree.field, 2);
  // An unknown field gives a reference that is not valid, so valid() has to be asked before its
  // members are used.
  EXPECT_FALSE(files::FindField("HRD:NOSUCH").valid());
}

// A string longer than its field keeps its first n characters.
TEST_F(DataDictionaryFiles, LongStringsAreCutToTheFieldWidth) {
  CreateAndOpen(TTYP);
  files::Clear(TTYP);
  files::SetInt(TTYP, TTYP_ID, 1);
  // Five characters more than the 40 of TTYP:NAME. The Add still succeeds, so the cut is not
  // reported as an error.
  const std::string long_name(45, 'x');
  files::SetString(TTYP, TTYP_NAME, long_name);
  files::Add(TTYP);
  ASSERT_EQ(files::ErrorCode(), 0);
  // Without this the buffer would still hold the name from the Add, and the check would not prove
  // what the file contains.
  files::Clear(TTYP);
  files::SetInt(TTYP, TTYP_ID, 1);
  files::Get(TTYP, TTYP_BY_ID);
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(text::TrimRight(files::GetString(TTYP, TTYP_NAME)), std::string(40, 'x'));
}

}  // namespace
}  // namespace kest::core
