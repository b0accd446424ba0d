// The records the list wizards write: mapping rows and what they point to
// (vendors, kinds, types, catalogue entries). Each writer works on the
// calling thread's buffers inside the caller's transaction and answers
// with the failure's message text (error text, a blank, the path of the
// file concerned), or nothing when it wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kest::import {

inline constexpr long kNewTypeIcon = 62;  // icon of a type made from a device
inline constexpr int kSuffixTries = 100;  // duplicate catalogue names tried before giving up

struct MappingRow {
  std::string name;        // HWIZ:NAME (first 200 characters are kept)
  std::string typeId{};    // HWIZ:TYPEID, blank: no equipment
  long vendId = 0;         // HWIZ:VENDID
  long softId = 0;         // HWIZ:SOFTID
};

// A mapping row holds this collected name (its first 200 characters,
// letter case ignored).
bool MappingExists(std::string_view name);

std::optional<std::string> AddMapping(const MappingRow& row);

// Whether a new vendor is matched to one on record that differs only by a
// company suffix ("Intel Corporation" and "Intel"): 1 on, 0 off, -1 as
// [Import] VendorSuffixes of the settings file says (on when missing).
extern long VendorSuffixRule;
// The vendor name without its company suffixes and prefixes ("Corporation",
// "Corp.", "Co.", "Inc.", "Ltd", "GmbH", "LLC", "AG", "ООО", "ЗАО", ...),
// quotes and trailing commas: the form two names are compared in.
std::string VendorBase(std::string_view name);

// The vendors on record by the base of their names, read once for an
// import: while one lives on the thread, the suffix rule looks there
// instead of walking the vendor directory for every new vendor name. It is
// read at the first new vendor, and the vendors the import makes join it;
// a vendor it names is read again by its key before it is taken, so one
// renamed, deleted or rolled back meanwhile is never matched (the
// directory is then read again).
class VendorBases {
 public:
  VendorBases();
  ~VendorBases();
  VendorBases(const VendorBases&) = delete;
  VendorBases& operator=(const VendorBases&) = delete;

 private:
  bool owner_ = false;  // the outermost on the thread
};

// A device without a mapping: its vendor and type are found by name or
// made (a new type with its kind), then the mapping row to them. A blank
// manufacturer makes no vendor and a blank class no kind: blank names are
// outside the name keys, so no window could ever list them.
std::optional<std::string> ImportDevice(std::string_view description, std::string_view manufacturer,
                                        std::string_view deviceClass);

// A new catalogue entry named name (first 80 characters). A name already in
// the catalogue gets the next value of the counter of that name appended
// ("Office10", "Office11" ...), the name cut to leave room for it; id is
// the new entry's SSFT:ID. A drawn number other than 0 is the entry's
// (one of a block the caller drew for a run of entries), else one is drawn.
std::optional<std::string> AddCatalogueEntry(std::string_view name, long& id, long drawn = 0);

}  // namespace kest::import
