#include "designer/base/texts.h"

#include <map>
#include <mutex>

#include "core/settings_file.h"
#include "core/zrm_nls.h"
#include "platform/text/text.h"

namespace kest::designer {

std::string ReportKitLanguage = "English";
long Metrics = 0;
long ShowPropertyBox = 0;
long ShowMask = 0;

bool LanguageIs(std::string_view word) {
  return text::TrimRight(text::Clip(ReportKitLanguage, kLanguageWordLength)) == text::TrimRight(word);
}

std::string ProfileName(std::string_view name) { return text::Clip(name, 63); }

namespace {
std::mutex g_kind_titles_mutex;
std::map<std::string, std::string>& KindTitles() {
  static std::map<std::string, std::string> titles;  // by the folded kind name
  return titles;
}
std::function<std::string(std::string_view)>& KindTitleSource() {
  static std::function<std::string(std::string_view)> source;
  return source;
}
}  // namespace

void SetReportKindTitleSource(std::function<std::string(std::string_view kind)> source) {
  std::lock_guard lock(g_kind_titles_mutex);
  KindTitleSource() = std::move(source);
}

void SetReportKindTitle(std::string_view kind, std::string_view title) {
  std::lock_guard lock(g_kind_titles_mutex);
  KindTitles()[text::FoldKey(kind)] = std::string(text::TrimRight(title));
}

std::string ReportKindTitle(std::string_view kind) {
  std::function<std::string(std::string_view)> source;
  {
    std::lock_guard lock(g_kind_titles_mutex);
    source = KindTitleSource();
  }
  // (asked outside the lock: the source reads the program's language table)
  if (source) {
    if (std::string title(text::TrimRight(source(kind))); !title.empty()) return title;
  }
  std::lock_guard lock(g_kind_titles_mutex);
  const auto it = KindTitles().find(text::FoldKey(kind));
  if (it == KindTitles().end() || it->second.empty()) return std::string(text::TrimRight(kind));
  return it->second;
}

std::string ReportKitText(std::string_view english, std::string_view russian, std::string_view key,
                          std::string_view section) {
  if (LanguageIs("Russian")) return std::string(russian);
  if (LanguageIs("English")) return std::string(english);
  const std::string s = ProfileName(section), k = ProfileName(key);
  std::string value = text::Clip(core::GETINI(s, k, "", core::kDesignerTextFile), kMaxTextValue);
  if (!value.empty()) return value;
  // a file that cannot be written is asked again at the next lookup
  core::WriteIni(s, k, english, core::kDesignerTextFile);
  return std::string(english);
}

std::string ProfileReadOrCreate(std::string_view file, std::string_view default_value, std::string_view key,
                                std::string_view section, bool plain, bool system) {
  const std::string_view where = system ? kSystemProfile : file;
  const std::string s = ProfileName(section), k = ProfileName(key);
  if (plain) return core::GETINI(s, k, default_value, where);
  std::string value = core::GETINI(s, k, "", where);
  if (!text::Trim(value).empty()) return value;
  core::WriteIni(s, k, default_value, where);
  return std::string(default_value);
}

void LoadMetricsSetting() {
  const std::string value =
      text::Upper(text::Trim(text::Clip(core::GETINI(kDesignerSection, "Metrics", "", kSystemProfile), 32)));
  if (value == "YES") {
    Metrics = 1;
  } else if (value == "NO") {
    Metrics = 0;
  } else if (LanguageIs("English")) {
    core::WriteIni(kDesignerSection, "Metrics", "No", kSystemProfile);
    Metrics = 0;
  } else {
    core::WriteIni(kDesignerSection, "Metrics", "Yes", kSystemProfile);
    Metrics = 1;
  }
}

}  // namespace kest::designer
