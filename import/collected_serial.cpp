/*
 * Copies a run's system serial number from the collected WH rows into the HRD record buffer when
 * the buffer has none.
 */
#include "import/collected_serial.h"

#include <string_view>

#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::import {

std::string CollectedSerial(std::int32_t run) {
  using collector::WH;
  files::Clear(WH);
  files::SetInt(WH, "WH:ID", run);
  files::SetFrom(WH, "WH:BY_ID");
  const std::string_view prefix = collector::kSystemHardwarePrefix;
  // The key BY_ID brings the run's rows together, so the first row with another WH:ID, or a read
  // error, ends the search.
  for (files::Next(WH); files::ErrorCode() == 0 && files::GetInt(WH, "WH:ID") == run; files::Next(WH)) {
    if (!text::Equal(files::GetString(WH, "WH:KEY"), collector::kSystemDeviceKey)) continue;
    const std::string key(text::TrimRight(files::GetString(WH, "WH:HARDWAREKEY")));
    // The first system row decides: without the prefix the answer is blank and later rows are not
    // read.
    if (!std::string_view(key).starts_with(prefix)) return {};
    return std::string(text::Trim(std::string_view(key).substr(prefix.size())));
  }
  return {};
}

void FillBlankSerial(std::int32_t run) {
  if (!text::TrimRight(files::GetString(core::HRD, core::HRD_SNO)).empty()) return;
  const std::string serial = CollectedSerial(run);
  if (serial.empty()) return;
  const files::FieldRef f = files::FindField(core::HRD, core::HRD_SNO);
  // A serial longer than the field is clipped to it.
  const std::size_t width = f.valid() ? core::HRD.fields[static_cast<std::size_t>(f.field)].size : 20;
  files::SetString(core::HRD, core::HRD_SNO, text::Clip(serial, width));
}

}  // namespace kest::import
