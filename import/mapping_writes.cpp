#include "import/mapping_writes.h"

#include <map>
#include <string>
#include <vector>

#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

using core::HWIZ;
using core::SSFT;
using core::TTYP;
using core::TYP;
using core::VND;

// What failed, with the driver's reason (a full disk, a refused page), and where.
std::string Failure(const std::string& path) { return files::ErrorTextWithDetail() + " " + path; }

std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

bool SuffixRuleOn() {
  if (VendorSuffixRule >= 0) return VendorSuffixRule != 0;
  return core::GetIniNumber("Import", "VendorSuffixes", 1, core::SettingsFile) != 0;
}

// The vendor bases of the import under way on this thread (VendorBases).
struct BaseMap {
  bool read = false;
  std::map<std::string, long> ids;  // folded base -> the first vendor of it in name order
};
thread_local BaseMap* t_bases = nullptr;

// Walks the vendor directory: the first vendor whose name has the base;
// into the map, when given, every base with its first vendor.
long WalkVendors(const std::string& base, BaseMap* into) {
  long found = 0;
  files::Set(VND, core::VND_BY_NAME);
  for (files::Next(VND); files::ErrorCode() == 0; files::Next(VND)) {
    const std::string b = text::FoldKey(VendorBase(files::GetString(VND, core::VND_NAME)));
    const long id = static_cast<long>(files::GetInt(VND, core::VND_ID));
    if (found == 0 && b == base) {
      found = id;
      if (into == nullptr) return found;
    }
    if (into != nullptr && !b.empty()) into->ids.emplace(b, id);
  }
  if (into != nullptr) into->read = true;
  return found;
}

// Whether vendor id is on record under a name of the base.
bool VendorHasBase(long id, const std::string& base) {
  files::Clear(VND);
  files::SetInt(VND, core::VND_ID, id);
  files::Get(VND, core::VND_BY_ID);
  return files::ErrorCode() == 0 && text::FoldKey(VendorBase(files::GetString(VND, core::VND_NAME))) == base;
}

// A vendor on record whose name has the same base as name; 0 when none.
long VendorOfSameBase(std::string_view name) {
  const std::string base = text::FoldKey(VendorBase(name));
  if (base.empty()) return 0;
  BaseMap* bases = t_bases;
  if (bases == nullptr) return WalkVendors(base, nullptr);
  if (bases->read) {
    auto it = bases->ids.find(base);
    if (it == bases->ids.end()) return 0;
    if (VendorHasBase(it->second, base)) return it->second;
  }
  // not read yet, or the vendor it names is no longer so: read it again
  bases->ids.clear();
  return WalkVendors(base, bases);
}

// A vendor the import just made.
void NoteVendor(std::string_view name, long id) {
  if (t_bases == nullptr || !t_bases->read) return;
  const std::string base = text::FoldKey(VendorBase(name));
  if (!base.empty()) t_bases->ids.emplace(base, id);
}

}  // namespace

long VendorSuffixRule = -1;

VendorBases::VendorBases() {
  if (t_bases != nullptr) return;
  t_bases = new BaseMap;
  owner_ = true;
}
VendorBases::~VendorBases() {
  if (!owner_) return;
  delete t_bases;
  t_bases = nullptr;
}

std::string VendorBase(std::string_view name) {
  static const char* const kForms[] = {"corporation", "corp", "co", "company", "inc", "incorporated", "ltd",
                                       "limited", "gmbh", "ag", "llc", "plc", "sa", "s.a", "bv", "b.v", "oy",
                                       "ооо", "зао", "оао", "пао", "ао", "тоо"};
  // words, split at blanks and commas; quotes and dots at a word's ends go
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    while (!word.empty() && (word.back() == '.' || word.back() == '"' || word.back() == '\'')) word.pop_back();
    while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.erase(0, 1);
    for (const char* q : {"«", "»"}) {
      for (std::size_t at = word.find(q); at != std::string::npos; at = word.find(q)) word.erase(at, 2);
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (char ch : name) {
    if (ch == ' ' || ch == ',' || ch == '\t') {
      flush();
    } else {
      word += ch;
    }
  }
  flush();
  auto isForm = [&](const std::string& w) {
    const std::string lower = text::Lower(w);
    for (const char* f : kForms)
      if (lower == f) return true;
    return false;
  };
  while (words.size() > 1 && isForm(words.back())) words.pop_back();
  while (words.size() > 1 && isForm(words.front())) words.erase(words.begin());
  std::string base;
  for (const std::string& w : words) base += (base.empty() ? "" : " ") + w;
  return base;
}

bool MappingExists(std::string_view name) {
  files::Clear(HWIZ);
  files::SetString(HWIZ, core::HWIZ_NAME, name);
  files::Get(HWIZ, core::HWIZ_BY_NAME);
  return files::ErrorCode() == 0;
}

std::optional<std::string> AddMapping(const MappingRow& row) {
  files::Clear(HWIZ);
  files::SetString(HWIZ, core::HWIZ_NAME, row.name);
  files::SetString(HWIZ, core::HWIZ_TYPEID, row.typeId);
  files::SetInt(HWIZ, core::HWIZ_VENDID, row.vendId);
  files::SetInt(HWIZ, core::HWIZ_SOFTID, row.softId);
  files::Add(HWIZ);
  if (files::ErrorCode() != 0) return Failure(core::DataFileName_HWIZ);
  return std::nullopt;
}

std::optional<std::string> ImportDevice(std::string_view description, std::string_view manufacturer,
                                        std::string_view deviceClass) {
  long vendId = 0;
  if (!text::Trim(manufacturer).empty()) {
    files::Clear(VND);
    files::SetString(VND, core::VND_NAME, manufacturer);
    files::Get(VND, core::VND_BY_NAME);
    if (files::ErrorCode() == 0) {
      vendId = static_cast<long>(files::GetInt(VND, core::VND_ID));
    } else if (SuffixRuleOn() && (vendId = VendorOfSameBase(manufacturer)) != 0) {
      // the same company under another suffix: no second vendor
    } else {
      files::Clear(VND);
      vendId = core::NextCounter("VEND");
      files::SetInt(VND, core::VND_ID, vendId);
      files::SetString(VND, core::VND_NAME, manufacturer);
      files::Add(VND);
      if (files::ErrorCode() != 0) return Failure(core::DataFileName_VEND);
      NoteVendor(manufacturer, vendId);
    }
  }

  std::string typeId;
  files::Clear(TYP);
  files::SetString(TYP, core::TYP_NAME, description);
  files::Get(TYP, core::TYP_BY_NAME);
  if (files::ErrorCode() == 0) {
    // an existing type is taken as it is, whatever its kind
    typeId = Trimmed(files::GetString(TYP, core::TYP_ID));
  } else {
    long kindId = 0;
    if (!text::Trim(deviceClass).empty()) {
      files::Clear(TTYP);
      files::SetString(TTYP, core::TTYP_NAME, deviceClass);
      files::Get(TTYP, core::TTYP_BY_NAME);
      if (files::ErrorCode() == 0) {
        kindId = static_cast<long>(files::GetInt(TTYP, core::TTYP_ID));
      } else {
        files::Clear(TTYP);
        kindId = core::NextCounter("TTYP");
        files::SetInt(TTYP, core::TTYP_ID, kindId);
        files::SetString(TTYP, core::TTYP_NAME, deviceClass);
        files::Add(TTYP);
        if (files::ErrorCode() != 0) return Failure(core::DataFileName_TTYP);
      }
    }
    files::Clear(TYP);
    typeId = std::to_string(core::NextCounter("TYPE"));
    files::SetString(TYP, core::TYP_ID, typeId);
    files::SetString(TYP, core::TYP_NAME, description);
    files::SetInt(TYP, core::TYP_ICON, kNewTypeIcon);
    files::SetInt(TYP, core::TYP_TYPES, kindId);
    files::Add(TYP);
    if (files::ErrorCode() != 0) return Failure(core::DataFileName_TYPE);
  }

  return AddMapping(MappingRow{.name = std::string(description), .typeId = typeId, .vendId = vendId});
}

std::optional<std::string> AddCatalogueEntry(std::string_view name, long& id, long drawn) {
  const std::string base = Trimmed(text::Clip(name, 80));
  files::Clear(SSFT);
  id = drawn != 0 ? drawn : core::NextCounter("SSOFT");
  files::SetInt(SSFT, core::SSFT_ID, id);
  files::SetString(SSFT, core::SSFT_NAME, base);
  files::Add(SSFT);
  if (files::ErrorCode() == 0) return std::nullopt;
  if (files::ErrorCode() != files::kDuplicateKey) return Failure(core::DataFileName_SSOFT);
  // The suffix must survive the cut to the field's width, or every retry
  // would meet the same taken name; a suffixed name taken too draws again.
  const std::string& counter = base;
  for (int attempt = 0; attempt < kSuffixTries; ++attempt) {
    const std::string suffix = std::to_string(core::NextCounter(counter));
    const std::size_t room = suffix.size() >= 80 ? 0 : 80 - suffix.size();
    files::Clear(SSFT);
    id = core::NextCounter("SSOFT");
    files::SetInt(SSFT, core::SSFT_ID, id);
    files::SetString(SSFT, core::SSFT_NAME, Trimmed(text::Clip(base, room)) + suffix);
    files::Add(SSFT);
    if (files::ErrorCode() == 0) return std::nullopt;
    if (files::ErrorCode() != files::kDuplicateKey) break;
  }
  return Failure(core::DataFileName_SSOFT);
}

}  // namespace kest::import
