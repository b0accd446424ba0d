#include "core/settings_file.h"

#include "platform/settings/profile.h"
#include "platform/text/text.h"

namespace kest::core {

std::string SettingsFile;

std::string GETINI(std::string_view section, std::string_view key,
                   std::string_view default_value, std::string_view file) {
  return settings::GetProfileString(section, key, default_value, text::TrimRight(file));
}

long GetIniNumber(std::string_view section, std::string_view key, long default_value,
                  std::string_view file) {
  return settings::GetProfileNumber(section, key, default_value, text::TrimRight(file));
}

long IniNumber(std::string_view text) { return settings::ProfileNumber(text); }

bool WriteIni(std::string_view section, std::string_view key, std::string_view value,
              std::string_view file) {
  return settings::WriteProfileString(section, key, value, text::TrimRight(file));
}

bool WriteIni(std::string_view section, std::string_view key, long value, std::string_view file) {
  return settings::WriteProfileNumber(section, key, value, text::TrimRight(file));
}

void EnsureIniKey(std::string_view section, std::string_view key, std::string_view default_value) {
  // before start-up has named the settings file there is nothing to ensure
  // (an empty name would be the system profile)
  if (text::Trim(SettingsFile).empty()) return;
  // The value is looked at as the 100 characters a caller's variable holds.
  std::string value = text::Clip(GETINI(section, key, "", SettingsFile), 100);
  if (text::Trim(value).empty()) WriteIni(section, key, default_value, SettingsFile);
}

}  // namespace kest::core
