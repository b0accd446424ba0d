#include "import/mapping_writes.h"

#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

using core::HWIZ;
using core::SSFT;
using core::TTYP;
using core::TYP;
using core::VND;

std::string Failure(const std::string& path) { return files::ErrorText() + " " + path; }

std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

}  // namespace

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
    } else {
      files::Clear(VND);
      vendId = core::NextCounter("VEND");
      files::SetInt(VND, core::VND_ID, vendId);
      files::SetString(VND, core::VND_NAME, manufacturer);
      files::Add(VND);
      if (files::ErrorCode() != 0) return Failure(core::DataFileName_VEND);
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

std::optional<std::string> AddCatalogueEntry(std::string_view name, long& id) {
  const std::string base = Trimmed(text::Clip(name, 80));
  files::Clear(SSFT);
  id = core::NextCounter("SSOFT");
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
