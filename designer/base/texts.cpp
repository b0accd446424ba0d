/*
 * Chooses the words the designer shows and loads its settings. ReportKitLanguage steers the
 * choice: "Russian" and "English" take the strings held in code, any other word goes to the texts
 * file or the program's table, so it must be set before a text or LoadMetricsSetting is asked for.
 * Titles of report kinds take their own path: the source, then the stored title, then the kind's
 * name. Several lookups write a default back when they find nothing, so reading can change a
 * settings file.
 */
#include "designer/base/texts.h"

#include <map>
#include <mutex>

#include "core/settings_file.h"
#include "core/window_texts.h"
#include "core/zrm_nls.h"
#include "platform/text/text.h"

namespace kest::designer {

std::string ReportKitLanguage = "English";
long Metrics = 0;
long ShowPropertyBox = 0;
long ShowMask = 0;

bool LanguageIs(std::string_view word) {
  // Only the stored word is cut, to the seven characters of "Russian" and "English": a stored
  // "Englishman" counts as "English", while a longer argument cannot match.
  return text::TrimRight(text::Clip(ReportKitLanguage, kLanguageWordLength)) == text::TrimRight(word);
}

std::string ProfileName(std::string_view name) { return text::Clip(name, 63); }

namespace {
// Guards both the title map and the title source.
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

// An empty function takes the source away, and the stored titles answer alone.
void SetReportKindTitleSource(std::function<std::string(std::string_view kind)> source) {
  std::lock_guard lock(g_kind_titles_mutex);
  KindTitleSource() = std::move(source);
}

// Kinds with the same folded key share one entry, so a later call replaces the title. A blank
// title makes ReportKindTitle fall back to the kind's name.
void SetReportKindTitle(std::string_view kind, std::string_view title) {
  std::lock_guard lock(g_kind_titles_mutex);
  KindTitles()[text::FoldKey(kind)] = std::string(text::TrimRight(title));
}

std::string ReportKindTitle(std::string_view kind) {
  std::function<std::string(std::string_view)> source;
  {
    std::lock_guard lock(g_kind_titles_mutex);
    // The copy stays callable even if another thread replaces the source during the call.
    source = KindTitleSource();
  }
  // (asked outside the lock: the source reads the program's language table)
  if (source) {
    // A blank answer means the source does not know the kind, and the stored titles are tried
    // next.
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
  // Cut once and used for both reading and writing, so a long key finds the entry it wrote. Keys
  // that agree in their first 63 characters share one entry.
  const std::string s = ProfileName(section), k = ProfileName(key);
  // The empty default makes a missing key look like a blank one; both lead to the English text
  // being written and returned, whatever the language word is.
  std::string value = text::Clip(core::GETINI(s, k, "", core::kDesignerTextFile), kMaxTextValue);
  if (!value.empty()) return value;
  // a file that cannot be written is asked again at the next lookup
  core::WriteIni(s, k, english, core::kDesignerTextFile);
  return std::string(english);
}

namespace {

struct Refusal {
  long number;
  std::string_view english, russian;
};

}  // namespace

std::string RefusalText(long number) {
  static constexpr Refusal kRefusals[] = {
      {8026, "Type the pages as numbers and ranges, for example 1-3,5.",
       "Введите страницы номерами и диапазонами, например 1-3,5."},
      {8027, "No printer is set up: choose printing to a file.",
       "Принтер не установлен: выберите печать в файл."},
      {8028, "The file's path is longer than the field holds.",
       "Путь к файлу длиннее, чем вмещает поле."},
      {8029, "The name does not fit: the text would be too long.",
       "Имя не помещается: текст стал бы слишком длинным."},
      {8031, "A frame cannot be pasted into a sorting band. Choose another band.",
       "В группу сортировки нельзя вставить кадр. Выберите другую группу."},
      {8032, "The picture could not be read: the wizard starts without one.",
       "Маска не распознана: мастер начинает без маски."},
      {8033, "The picture is longer than the field holds.",
       "Маска длиннее, чем вмещает поле."},
      {8034, "Type a number.",
       "Введите число."},
      {8035, "The paper size must be greater than 0.",
       "Размер бумаги должен быть больше 0."},
      {8036, "A margin cannot be less than 0.",
       "Поле страницы не может быть меньше 0."},
      {8037, "The margins leave no room on the page.",
       "Поля не оставляют места на странице."},
      {8038, "The frames do not fit side by side in the band.",
       "Кадры не помещаются рядом в группе."},
      {8039, "A report is being designed already. Finish it first.",
       "Отчет уже редактируется. Сначала завершите его."},
      {8040, "A name begins with a letter, has no \"@\" and fits the report file.",
       "Имя должно начинаться с буквы, не содержать \"@\" и помещаться в файл отчета."},
  };
  for (const Refusal& r : kRefusals) {
    if (r.number != number) continue;
    if (LanguageIs("Russian")) return std::string(r.russian);
    if (LanguageIs("English")) return std::string(r.english);
    // The number is known but the language word is neither of the two: the program's table
    // answers, as it does for a number without a row.
    break;
  }
  return core::WindowText(number);
}

std::string ProfileReadOrCreate(std::string_view file, std::string_view default_value, std::string_view key,
                                std::string_view section, bool plain, bool system) {
  const std::string_view where = system ? kSystemProfile : file;
  const std::string s = ProfileName(section), k = ProfileName(key);
  // GETINI supplies the default itself here, so a key that is present but blank is not replaced,
  // unlike below.
  if (plain) return core::GETINI(s, k, default_value, where);
  std::string value = core::GETINI(s, k, "", where);
  // Trimmed for the test only; the caller gets the value with any blanks around it.
  if (!text::Trim(value).empty()) return value;
  // The outcome of the write is not looked at: the default is returned even when it could not be
  // stored.
  core::WriteIni(s, k, default_value, where);
  return std::string(default_value);
}

void LoadMetricsSetting() {
  // The cut to 32 characters comes before the trim, so a word standing behind 32 blanks would read
  // as blank and be replaced.
  const std::string value =
      text::Upper(text::Trim(text::Clip(core::GETINI(kDesignerSection, "Metrics", "", kSystemProfile), 32)));
  if (value == "YES") {
    Metrics = 1;
  } else if (value == "NO") {
    Metrics = 0;
  } else if (LanguageIs("English")) {
    // Once written, the answer no longer depends on the language: the next call reads "No" even if
    // the word has changed by then.
    core::WriteIni(kDesignerSection, "Metrics", "No", kSystemProfile);
    Metrics = 0;
  } else {
    core::WriteIni(kDesignerSection, "Metrics", "Yes", kSystemProfile);
    Metrics = 1;
  }
}

}  // namespace kest::designer
