/*
 * Defines the layout of the program's data files: fields, BLOBs, keys, flags, path and owner
 * password of each, as constant declarations the file driver works from. Paths and passwords are
 * held as pointers to global strings, so they can be set after the declarations are built. Five
 * files get a second declaration under another label, made by Mirror, which copies the first and
 * renames everything in it; these must stand below their originals, because globals of one source
 * file are initialised from top to bottom. AllDeclarations is the list that both lookup by label
 * and RegisterDeclarations walk, so a new declaration takes effect there only once it is added to
 * it.
 */
#include "core/data_dictionary.h"

#include <array>
#include <deque>
#include <string_view>
#include <utility>

#include "core/journals.h"
#include "core/registry_paths.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::core {

using files::FieldType;
using files::kCreate;
using files::kDup;
using files::kEncrypt;
using files::kIndex;
using files::kNoCase;
using files::kOpt;
using files::kOwner;
using files::kPrimary;
using files::kThread;

// The enciphered declarations hold the address of this string, not a copy of its text. One
// assignment therefore reaches all of them, the second declarations included.
std::string DataOwner;
// No declaration here points at this string. They take their password through DataOwner alone, so
// changing this one does not by itself change the password they refer to.
std::string DefaultOwnerPassword = kDefaultOwnerPasswordValue;
// The path of STR, held by address like the other paths, so it can be set at run time but must be
// set before STR is opened.
std::string LanguageFile;

namespace {

// kOwner goes together with a non-null owner pointer. kThread gives each thread its own record
// buffer; ID goes without it, which is why the counters lock a mutex around its buffer. TTYP,
// HWIZ, USR_ and ACC spell out the same four flags instead of using this constant, so a change
// here does not reach them.
constexpr unsigned kInventoryFile = kOwner | kEncrypt | kCreate | kThread;

// Names of the second declarations are made at start-up and must stay put:
// the declarations point into them. A deque never moves its elements.
std::deque<std::string>& MirrorNames() {
  // Built on the first call, which is the making of ATR at the latest, so no order of
  // initialisation has to be kept. As it is complete before ATR is, it is also destroyed after
  // ATR, and the pointers into it stay good for as long as the second declarations exist.
  static std::deque<std::string> names;
  return names;
}

// Cuts the old label off by its length and puts the new one in front, leaving the colon in place:
// "HRD:TREE:ID" from "HRD" to "AHRD" keeps ":TREE:ID" and gives "AHRD:TREE:ID". The name is not
// checked, so it must really begin with the old label.
const char* Relabel(std::string_view name, std::string_view from, std::string_view to) {
  std::string renamed(to);
  // Every name of a declaration begins with its label and a colon.
  renamed += name.substr(from.size());
  // The pointer is taken from the stored element, not from the local string: a short string keeps
  // its characters inside the object itself, so a pointer into the local one would dangle after
  // the return. Elements must never be removed from the deque.
  return MirrorNames().emplace_back(std::move(renamed)).c_str();
}

// A second declaration of the same physical file: the same layout, BLOBs,
// keys, path variable, attributes and owner, under its own label. The
// driver maps "AHRD:NAME" to the column of "HRD:NAME" by the part after
// the label, so both reach one file.
files::Declaration Mirror(const files::Declaration& first, const char* label,
                          const char* message_name) {
  // The copy shares the path and owner pointers, so both declarations follow the same variables.
  // Its names still point at the first declaration's texts until the loops below replace them.
  files::Declaration second = first;
  second.label = label;
  second.message_name = message_name;
  // The length to cut comes from first.label, since second.label is already the new one. Cutting
  // "HRD:NAME" by the four letters of "AHRD" would lose the colon and give "AHRDNAME".
  for (files::FieldDecl& f : second.fields) f.name = Relabel(f.name, first.label, label);
  for (files::BlobDecl& b : second.blobs) b.name = Relabel(b.name, first.label, label);
  for (files::KeyDecl& k : second.keys) {
    k.name = Relabel(k.name, first.label, label);
    // The reference to the pointer matters: a plain copy would be changed and dropped, leaving the
    // key "AHRD:BY_ID" built on "HRD:ID". A dynamic index has no components, so the loop does
    // nothing for it.
    for (const char*& c : k.components) c = Relabel(c, first.label, label);
  }
  return second;
}

files::FieldDecl Long(const char* name) { return {.name = name, .type = FieldType::Long}; }
// dim 0 makes a plain field; a larger value makes an array, whose elements are counted from 1.
files::FieldDecl Byte(const char* name, std::uint16_t dim = 0) {
  return {.name = name, .type = FieldType::Byte, .dim = dim};
}
files::FieldDecl String(const char* name, std::uint16_t size) {
  return {.name = name, .type = FieldType::String, .size = size};
}

}  // namespace

// ---- Inventory files -------------------------------------------------------

const files::Declaration TR{
    .label = "TR",
    .message_name = "Tree",
    .path = &DataFileName_TREE,
    .attributes = kInventoryFile,
    .owner = &DataOwner,
    .fields = {String("TR:ID", 40),
               String("TR:NAME", 1024),
               Long("TR:TREELEVEL"),
               String("TR:CAB", 6),
               // 6 packed bytes: a sign half-byte and 11 digits
               {.name = "TR:TELEPHONE", .type = FieldType::Decimal, .size = 6, .places = 0},
               String("TR:FMAN", 40),
               Long("TR:ARC"),
               Byte("TR:IS_OP"),
               Long("TR:ICON")},
    .blobs = {},
    .keys = {{.name = "TR:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"TR:ID"}},
             {.name = "TR:BY_NAME", .flags = kDup | kOpt | kNoCase, .components = {"TR:NAME"}},
             {.name = "TR:BY_CAB", .flags = kDup | kOpt | kNoCase, .components = {"TR:CAB"}},
             // the one dynamic index declared without OPT
             {.name = "TR:BY_RUN", .flags = kDup | kNoCase | kIndex, .components = {}}}};

// Two unique numbers identify a record: the text HRD:ID, which is the primary key, and the number
// HRD:HID. BY_COMPUTERNAME is unique without regard to letter case, so "PC-7" and "pc-7" collide,
// while OPT keeps blank names out of the key and lets many records go without one.
const files::Declaration HRD{
    .label = "HRD",
    .message_name = "Hard",
    .path = &DataFileName_HARD,
    .attributes = kInventoryFile,
    .owner = &DataOwner,
    .fields = {Long("HRD:HID"),
               String("HRD:ID", 40),
               String("HRD:TREE:ID", 40),
               String("HRD:NAME", 200),
               Long("HRD:TREELEVEL"),
               Long("HRD:ICON"),
               String("HRD:TYPE:ID", 40),
               Long("HRD:VEND:ID"),
               String("HRD:FMAN", 40),
               String("HRD:SNO", 20),
               Long("HRD:ARC"),
               String("HRD:REM", 1024),
               String("HRD:COMPUTERNAME", 40)},
    .blobs = {},
    .keys = {{.name = "HRD:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"HRD:ID"}},
             {.name = "HRD:BY_HID", .flags = kOpt | kNoCase, .components = {"HRD:HID"}},
             {.name = "HRD:BY_TREE", .flags = kDup | kOpt | kNoCase, .components = {"HRD:TREE:ID"}},
             {.name = "HRD:BY_NAME", .flags = kDup | kOpt | kNoCase, .components = {"HRD:NAME"}},
             {.name = "HRD:BY_TYPE", .flags = kDup | kOpt | kNoCase, .components = {"HRD:TYPE:ID"}},
             {.name = "HRD:BY_VEND", .flags = kDup | kOpt | kNoCase, .components = {"HRD:VEND:ID"}},
             {.name = "HRD:BY_COMPUTERNAME",
              .flags = kOpt | kNoCase,
              .components = {"HRD:COMPUTERNAME"}},
             {.name = "HRD:BY_RUN", .flags = kDup | kOpt | kNoCase | kIndex, .components = {}}}};

// BY_HARD sorts by SFT:HARD:ID first and SFT:DATE_REV second, so the records of one item lie
// together in order of that date. Swapping the two components would scatter them.
const files::Declaration SFT{
    .label = "SFT",
    .message_name = "Soft",
    .path = &DataFileName_SOFT,
    .attributes = kInventoryFile,
    .owner = &DataOwner,
    .fields = {Long("SFT:ID"),
               Long("SFT:HARD:ID"),
               Long("SFT:DATE_IN"),
               Long("SFT:DATE_OUT"),
               Long("SFT:DATE_REV"),
               Long("SFT:SSOFT:ID"),
               Long("SFT:SPC:ID")},
    .blobs = {},
    .keys = {{.name = "SFT:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"SFT:ID"}},
             // not OPT: a record with item 0 and revision date 0 stays in the key
             {.name = "SFT:BY_HARD",
              .flags = kDup | kNoCase,
              .components = {"SFT:HARD:ID", "SFT:DATE_REV"}},
             {.name = "SFT:BY_SSOFT", .flags = kDup | kOpt | kNoCase, .components = {"SFT:SSOFT:ID"}},
             {.name = "SFT:BY_SPC", .flags = kDup | kOpt | kNoCase, .components = {"SFT:SPC:ID"}},
             {.name = "SFT:BY_RUN", .flags = kDup | kOpt | kNoCase | kIndex, .components = {}}}};

// BY_NAME has no DUP flag, so adding a second record whose name differs only in letter case fails
// as a duplicate key. The same holds for the names in VND, TYP and TTYP.
const files::Declaration SSFT{
    .label = "SSFT",
    .message_name = "SSoft",
    .path = &DataFileName_SSOFT,
    .attributes = kInventoryFile,
    .owner = &DataOwner,
    .fields = {Long("SSFT:ID"), String("SSFT:NAME", 80), Long("SSFT:ICON")},
    .blobs = {{.name = "SSFT:BLOB:ICON"}},
    .keys = {{.name = "SSFT:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"SSFT:ID"}},
             {.name = "SSFT:BY_NAME", .flags = kOpt | kNoCase, .components = {"SSFT:NAME"}},
             {.name = "SSFT:BY_RUN", .flags = kDup | kOpt | kNoCase | kIndex, .components = {}}}};

// ASFT, AVND and ATYP are copied from the declarations of SSFT, VND and TYP, so a field or key
// added to one of these three appears in its second declaration without further work.
const files::Declaration VND{
    .label = "VND",
    .message_name = "Vend",
    .path = &DataFileName_VEND,
    .attributes = kInventoryFile,
    .owner = &DataOwner,
    .fields = {Long("VND:ID"), String("VND:NAME", 40), Long("VND:ICON")},
    .blobs = {{.name = "VND:BLOB:ICON"}},
    .keys = {{.name = "VND:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"VND:ID"}},
             {.name = "VND:BY_NAME", .flags = kOpt | kNoCase, .components = {"VND:NAME"}},
             {.name = "VND:BY_RUN", .flags = kDup | kOpt | kNoCase | kIndex, .components = {}}}};

// TYP:ID is a text of 40, unlike the numeric identifiers of SSFT, VND and TTYP. HRD:TYPE:ID and
// HWIZ:TYPEID have the same width; keep the three equal, or a value copied from one to another to
// seek a key could be cut.
const files::Declaration TYP{
    .label = "TYP",
    .message_name = "Type",
    .path = &DataFileName_TYPE,
    .attributes = kInventoryFile,
    .owner = &DataOwner,
    .fields = {String("TYP:ID", 40),
               String("TYP:NAME", 80),
               Long("TYP:TREELEVEL"),
               Long("TYP:ICON"),
               Byte("TYP:SOFTREQUIRED"),
               Long("TYP:TYPES")},
    .blobs = {{.name = "TYP:BLOB:ICON"}},
    .keys = {{.name = "TYP:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"TYP:ID"}},
             {.name = "TYP:BY_NAME", .flags = kOpt | kNoCase, .components = {"TYP:NAME"}},
             {.name = "TYP:BY_TTYP", .flags = kDup | kOpt | kNoCase, .components = {"TYP:TYPES"}},
             {.name = "TYP:BY_RUN", .flags = kDup | kOpt | kNoCase | kIndex, .components = {}}}};

const files::Declaration TTYP{
    .label = "TTYP",
    .message_name = "TTYPES",
    .path = &DataFileName_TTYP,
    .attributes = kOwner | kEncrypt | kCreate | kThread,
    .owner = &DataOwner,
    .fields = {Long("TTYP:ID"), String("TTYP:NAME", 40)},
    .blobs = {},
    .keys = {{.name = "TTYP:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"TTYP:ID"}},
             {.name = "TTYP:BY_NAME", .flags = kOpt | kNoCase, .components = {"TTYP:NAME"}}}};

// BY_NAME is the one unique key, so a name other than a blank one occurs once, whatever the letter
// case. The three identifier keys allow duplicates, as many names may lead to the same record.
const files::Declaration HWIZ{
    .label = "HWIZ",
    .message_name = "HWiz",
    .path = &DataFileName_HWIZ,
    // The names of the equipment and programs imports met: enciphered
    // like the files they lead to. A file made before had no owner; it
    // takes the current password at the first start (core/owner_files).
    .attributes = kOwner | kEncrypt | kCreate | kThread,
    .owner = &DataOwner,
    .fields = {String("HWIZ:TYPEID", 40),
               Long("HWIZ:VENDID"),
               Long("HWIZ:SOFTID"),
               String("HWIZ:NAME", 200)},
    .blobs = {},
    // no primary key
    .keys = {{.name = "HWIZ:BY_TYPEID", .flags = kDup | kOpt | kNoCase, .components = {"HWIZ:TYPEID"}},
             {.name = "HWIZ:BY_VENDID", .flags = kDup | kOpt | kNoCase, .components = {"HWIZ:VENDID"}},
             {.name = "HWIZ:BY_SOFTID", .flags = kDup | kOpt | kNoCase, .components = {"HWIZ:SOFTID"}},
             {.name = "HWIZ:BY_NAME", .flags = kOpt | kNoCase, .components = {"HWIZ:NAME"}}}};

// The primary key on AST:HID allows at most one record for each value. OPT leaves date 0 out of
// BY_WARRANTY, so a walk of that key meets only records that have a warranty date.
const files::Declaration AST{
    .label = "AST",
    .message_name = "Asset",
    .path = &DataFileName_ASSET,
    .attributes = kInventoryFile,
    .owner = &DataOwner,
    .fields = {Long("AST:HID"),
               String("AST:INVNO", 30),
               Long("AST:PURCHASED"),
               // 8 packed bytes: a sign half-byte and 15 digits, 2 of them cents
               {.name = "AST:PRICE", .type = FieldType::Decimal, .size = 8, .places = 2},
               Long("AST:VEND:ID"),
               String("AST:DOCUMENT", 40),
               Long("AST:WARRANTY"),
               Long("AST:USR:ID")},
    .blobs = {},
    .keys = {{.name = "AST:BY_HID", .flags = kPrimary | kOpt | kNoCase, .components = {"AST:HID"}},
             // unique, and OPT leaves the blank numbers out of it
             {.name = "AST:BY_INVNO", .flags = kOpt | kNoCase, .components = {"AST:INVNO"}},
             {.name = "AST:BY_VEND", .flags = kDup | kOpt | kNoCase, .components = {"AST:VEND:ID"}},
             {.name = "AST:BY_WARRANTY", .flags = kDup | kOpt | kNoCase, .components = {"AST:WARRANTY"}},
             {.name = "AST:BY_USR", .flags = kDup | kOpt | kNoCase, .components = {"AST:USR:ID"}}}};

// Gives other code a further declaration of a file. The result is not in AllDeclarations, so
// FindDeclaration does not find it, RegisterDeclarations does not register it, and
// FirstDeclaration returns it unchanged. Each call stores a new set of names that stays until the
// program ends.
files::Declaration SecondDeclaration(const files::Declaration& first, const char* label,
                                     const char* message_name) {
  return Mirror(first, label, message_name);
}

// A second declaration added here also needs an entry in AllDeclarations and a line in
// FirstDeclaration.
const files::Declaration ATR = Mirror(TR, "ATR", "");
const files::Declaration AHRD = Mirror(HRD, "AHRD", "AHard");
const files::Declaration ASFT = Mirror(SSFT, "ASFT", "ASSoft");
const files::Declaration AVND = Mirror(VND, "AVND", "AVend");
const files::Declaration ATYP = Mirror(TYP, "ATYP", "AType");

// ---- Administration files --------------------------------------------------

const files::Declaration USR_{
    .label = "USR_",
    .message_name = "USR_",
    .path = &DataFileName_USR,
    // Enciphered under the data files' password, and changed with them: the
    // password hashes are no easier to read than the records. A file made
    // under the installation's password takes the current one at its
    // first open (the station keeps that password among the earlier ones).
    .attributes = kOwner | kEncrypt | kCreate | kThread,
    .owner = &DataOwner,
    .fields = {Long("USR_:ID"),
               String("USR_:FAMILY", 20),
               String("USR_:PASSWORD", 20),
               // [1]..[5] rights, [8] photo change count
               Byte("USR_:ACCESS", 8)},
    .blobs = {{.name = "USR_:PHOTO"}},
    .keys = {{.name = "USR_:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"USR_:ID"}},
             {.name = "USR_:BY_FAMILY", .flags = kOpt | kNoCase, .components = {"USR_:FAMILY"}},
             {.name = "USR_:BY_RUN", .flags = kDup | kOpt | kNoCase | kIndex, .components = {}}}};

// Neither key is unique, so ACC:ID may repeat and a read by it need not settle on a single record.
// BY_USR keeps the records of one ACC:ID_USR together, sorted by ACC:ID.
const files::Declaration ACC{
    .label = "ACC",
    .message_name = "Account",
    .path = &DataFileName_ACC,
    .attributes = kOwner | kEncrypt | kCreate | kThread,
    .owner = &DataOwner,
    .fields = {String("ACC:ID", 20), Long("ACC:ID_USR")},
    .blobs = {{.name = "ACC:DATA"}},
    .keys = {{.name = "ACC:BY_ID", .flags = kDup | kOpt | kNoCase, .components = {"ACC:ID"}},
             {.name = "ACC:BY_USR",
              .flags = kDup | kOpt | kNoCase,
              .components = {"ACC:ID_USR", "ACC:ID"}}}};

// Neither kOwner nor kEncrypt is set, hence the null owner: this file does not depend on DataOwner
// and can be read before the password is known.
const files::Declaration STP{
    .label = "STP",
    .message_name = "STP",
    .path = &DataFileName_STP,
    .attributes = kCreate | kThread,
    .owner = nullptr,
    .fields = {Long("STP:ID"), String("STP:NAME", 40), Long("STP:TPAR"), String("STP:PAR", 1024)},
    .blobs = {},
    .keys = {{.name = "STP:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"STP:ID"}}}};

// ID and STR are not THREAD: one buffer and open state for the process.
const files::Declaration ID{
    .label = "ID",
    .message_name = "",
    .path = &DataFileName_ID,
    .attributes = kOwner | kEncrypt | kCreate,
    .owner = &DataOwner,
    .fields = {String("ID:NAME", 200), Long("ID:ID")},
    .blobs = {},
    .keys = {{.name = "ID:BY_NAME", .flags = kOpt | kNoCase, .components = {"ID:NAME"}}}};

// Supplied with the program and never written, so not creatable.
const files::Declaration STR{
    .label = "STR",
    .message_name = "",
    .path = &LanguageFile,
    .attributes = 0,
    .owner = nullptr,
    .fields = {Long("STR:ID"), Long("STR:LANG"), String("STR:DATA", 200)},
    .blobs = {{.name = "STR:BLOB"}},
    .keys = {{.name = "STR:BY_ID",
              .flags = kPrimary | kOpt | kNoCase,
              .components = {"STR:ID", "STR:LANG"}},
             {.name = "STR:BY_DATA", .flags = kDup | kOpt | kNoCase, .components = {"STR:DATA"}},
             // not OPT: holds every text, number 0 included
             {.name = "STR:BY_AUTONUMBER", .flags = kDup | kNoCase, .components = {"STR:ID"}}}};

// ---- Lookup ----------------------------------------------------------------

std::span<const files::Declaration* const> AllDeclarations() {
  // The size must match the list. Too many entries do not compile, but too few leave null pointers
  // at the end, which the loops below would dereference. Only addresses are stored, so the array
  // itself can be built before the declarations are initialised.
  static const std::array<const files::Declaration*, 21> all{
      &TR,   &ATR,  &HRD,  &AHRD, &SFT, &SSFT, &ASFT, &VND, &AVND,
      &TYP,  &ATYP, &TTYP, &HWIZ, &USR_, &ACC, &STP,  &ID,  &STR,
      &BHR,  &BSF,  &AST};
  return all;
}

// Returns null for an unknown label, so the caller must check. Second declarations are found under
// their own label: "AHRD" gives AHRD, not HRD.
const files::Declaration* FindDeclaration(std::string_view label) {
  for (const files::Declaration* d : AllDeclarations())
    if (text::KeyEqual(d->label, label)) return d;
  return nullptr;
}

// Compares addresses, not labels, so a copy of AHRD is not recognised and comes back as itself.
// The result is never null. Two declarations that yield the same result here reach the same
// physical file, as HRD and AHRD do.
const files::Declaration* FirstDeclaration(const files::Declaration& decl) {
  if (&decl == &ATR) return &TR;
  if (&decl == &AHRD) return &HRD;
  if (&decl == &ASFT) return &SSFT;
  if (&decl == &AVND) return &VND;
  if (&decl == &ATYP) return &TYP;
  return &decl;
}

// Reads the declarations themselves, so it must run after the globals are initialised, from main
// or later, not from another global's initialiser.
void RegisterDeclarations() {
  for (const files::Declaration* d : AllDeclarations()) files::Register(*d);
}

}  // namespace kest::core
