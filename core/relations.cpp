// The relation table and the files of the integrity routines, as data.
#include <array>

#include "core/data_dictionary.h"
#include "core/integrity.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

using R = DeleteRule;

// Vendors and types look at the items through AHRD first, so that a delete
// the items prevent is refused before any mapping row is cleared.
const Relation kRelations[] = {
    {"Vend", 1, &AHRD, AHRD_BY_VEND, AHRD_VEND_ID, nullptr, R::Restrict},
    {"Vend", 2, &HWIZ, HWIZ_BY_VENDID, HWIZ_VENDID, nullptr, R::Clear},
    {"Vend", 3, &HRD, HRD_BY_VEND, HRD_VEND_ID, nullptr, R::Restrict},
    {"USR_", 1, &ACC, ACC_BY_USR, ACC_ID_USR, ACC_ID, R::Restrict},
    {"USR_", 2, &SFT, SFT_BY_SPC, SFT_SPC_ID, nullptr, R::Restrict},
    {"Type", 1, &AHRD, AHRD_BY_TYPE, AHRD_TYPE_ID, nullptr, R::Restrict},
    {"Type", 2, &HWIZ, HWIZ_BY_TYPEID, HWIZ_TYPEID, nullptr, R::Clear},
    {"Type", 3, &HRD, HRD_BY_TYPE, HRD_TYPE_ID, nullptr, R::Restrict},
    {"Tree", 1, &HRD, HRD_BY_TREE, HRD_TREE_ID, nullptr, R::Restrict},
    {"TTYPES", 1, &TYP, TYP_BY_TTYP, TYP_TYPES, nullptr, R::Restrict},
    {"SSoft", 1, &HWIZ, HWIZ_BY_SOFTID, HWIZ_SOFTID, nullptr, R::Clear},
    {"SSoft", 2, &SFT, SFT_BY_SSOFT, SFT_SSOFT_ID, nullptr, R::Cascade},
    {"Hard", 1, &SFT, SFT_BY_HARD, SFT_HARD_ID, SFT_DATE_REV, R::Cascade},
    // An item's asset record goes with it; a supplier or a responsible
    // person still named in one stays.
    {"Hard", 2, &AST, AST_BY_HID, AST_HID, nullptr, R::Cascade},
    {"Vend", 4, &AST, AST_BY_VEND, AST_VEND_ID, nullptr, R::Restrict},
    {"USR_", 3, &AST, AST_BY_USR, AST_USR_ID, nullptr, R::Restrict},
};

// Built on the first call and kept until the program ends, so references and pointers into it stay
// valid as long as nothing changes the vector. In each entry the delete opens are the related
// files that kRelations lists for that name, and a transaction list is the file itself plus the
// opened files without AHRD. For "Vend", deletes open AHRD, HWIZ, HRD and AST, while the
// transaction covers VND, HWIZ, HRD and AST. A new relation therefore needs its file added here
// too. Updates may open more than deletes: "Vend" adds SFT. The snapshot flag is set for exactly
// the names that kRelations has as parents.
const std::vector<IntegrityFile>& Files() {
  static const std::vector<IntegrityFile> files = {
      {.name = "Vend", .file = &VND, .identifier = VND_ID, .positionKey = VND_BY_ID,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = true,
       .deleteOpens = {&AHRD, &HWIZ, &HRD, &AST},
       .deleteTransaction = {&VND, &HWIZ, &HRD, &AST},
       .updateOpens = {&AHRD, &HWIZ, &HRD, &SFT, &AST},
       .updateTransaction = {&VND, &HWIZ, &HRD, &SFT, &AST}},
      {.name = "USR_", .file = &USR_, .identifier = USR_ID, .positionKey = USR_BY_ID,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = true,
       .deleteOpens = {&ACC, &SFT, &AST},
       .deleteTransaction = {&USR_, &ACC, &SFT, &AST},
       .updateOpens = {&ACC, &SFT, &AST},
       .updateTransaction = {&USR_, &ACC, &SFT, &AST}},
      {.name = "Type", .file = &TYP, .identifier = TYP_ID, .positionKey = TYP_BY_ID,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = true,
       .deleteOpens = {&AHRD, &HWIZ, &HRD},
       .deleteTransaction = {&TYP, &HWIZ, &HRD},
       .updateOpens = {&AHRD, &HWIZ, &HRD, &SFT},
       .updateTransaction = {&TYP, &HWIZ, &HRD, &SFT}},
      {.name = "Tree", .file = &TR, .identifier = TR_ID, .positionKey = TR_BY_ID,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = true,
       .deleteOpens = {&HRD},
       .deleteTransaction = {&TR, &HRD},
       .updateOpens = {&HRD, &SFT},
       .updateTransaction = {&TR, &HRD, &SFT}},
      {.name = "TTYPES", .file = &TTYP, .identifier = TTYP_ID, .positionKey = TTYP_BY_ID,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = true,
       .deleteOpens = {&TYP},
       .deleteTransaction = {&TTYP, &TYP},
       .updateOpens = {&AHRD, &HWIZ, &HRD, &SFT, &TYP},
       .updateTransaction = {&TTYP, &HWIZ, &HRD, &SFT, &TYP}},
      {.name = "Soft", .file = &SFT, .identifier = SFT_ID, .positionKey = SFT_BY_ID,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = false,
       .deleteOpens = {},
       .deleteTransaction = {&SFT},
       .updateOpens = {},
       .updateTransaction = {&SFT}},
      {.name = "STP", .file = &STP, .identifier = STP_ID, .positionKey = STP_BY_ID,
       .hasDelete = false, .hasUpdate = true, .hasSnapshot = false,
       .deleteOpens = {},
       .deleteTransaction = {},
       .updateOpens = {},
       .updateTransaction = {&STP}},
      {.name = "SSoft", .file = &SSFT, .identifier = SSFT_ID, .positionKey = SSFT_BY_ID,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = true,
       .deleteOpens = {&HWIZ, &SFT},
       .deleteTransaction = {&SSFT, &HWIZ, &SFT},
       .updateOpens = {&HWIZ, &SFT},
       .updateTransaction = {&SSFT, &HWIZ, &SFT}},
      {.name = "Hard", .file = &HRD, .identifier = HRD_HID, .positionKey = HRD_BY_ID,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = true,
       .deleteOpens = {&SFT, &AST},
       .deleteTransaction = {&HRD, &SFT, &AST},
       .updateOpens = {&SFT, &AST},
       .updateTransaction = {&HRD, &SFT, &AST}},
      // The mapping file has no primary key, and blank type identifiers are
      // left out of its keys: its rows are found again by record identity.
      {.name = "HWiz", .file = &HWIZ, .identifier = nullptr, .positionKey = nullptr,
       .hasDelete = true, .hasUpdate = true, .hasSnapshot = false,
       .deleteOpens = {},
       .deleteTransaction = {&HWIZ},
       .updateOpens = {},
       .updateTransaction = {&HWIZ}},
  };
  // Initialization of a local static runs once even when several threads make the first call
  // together; later calls only hand back the same vector.
  return files;
}

}  // namespace

// The span takes its length from the array, so an added row is seen without a count to adjust.
// Rows of one parent keep ascending numbers but do not all stand together: "Vend" 4 comes after
// "Hard" 2. A reader picking one parent's rows must go through the whole table instead of stopping
// at the next name.
std::span<const Relation> Relations() { return kRelations; }

// A view of the shared vector, not a copy; the first call to this or to FindIntegrityFile builds
// it.
std::span<const IntegrityFile> IntegrityFiles() { return Files(); }

// Returns a pointer into the shared table, which the caller must not free. Even a found entry can
// have a null identifier and positionKey, as "HWiz" does, so test these before use.
const IntegrityFile* FindIntegrityFile(std::string_view name) {
  // By reference, since the address of a loop copy would dangle after the return.
  for (const IntegrityFile& f : Files()) {
    // KeyEqual decides what counts as the same name, and the first match in table order wins.
    if (text::KeyEqual(f.name, name)) return &f;
  }
  // An unknown name gives null, which callers have to check; every parent name in kRelations does
  // have an entry.
  return nullptr;
}

}  // namespace kest::core
