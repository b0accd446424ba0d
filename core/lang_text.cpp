/*
 * Finds numbered texts in a keyed record table and supplies them to windows, with two fatal stops
 * for when the table is unusable. LangText opens STR first and then reads under one mutex, because
 * the search key and the found record share a single buffer. Window translation goes through
 * LangText too, while both stops use fixed English wording and so need no lookup.
 */
#include "core/lang_text.h"

#include <mutex>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

long LanguageNumber = 1;

std::string LanguageTag(long number) {
  switch (number) {
    case 1: return "ru";
    case 2: return "en";
    default: return {};
  }
}
long DebugTexts = 0;

namespace {

std::mutex g_table_mutex;  // the one record buffer of STR

// Reads text number in language into text; false when there is none.
bool ReadText(long number, long language, std::string& text) {
  files::Clear(STR);
  files::SetInt(STR, STR_ID, number);
  files::SetInt(STR, STR_LANG, language);
  files::Get(STR, STR_BY_ID);
  if (files::ErrorCode() != 0) return false;
  // Copied out while the caller still holds the guard, since the next lookup overwrites the
  // buffer.
  text = files::GetString(STR, STR_DATA);
  return true;
}

}  // namespace

std::string LangText(long number) {
  // Opened outside the guard: opening may rebuild the table's keys, and the
  // wait window of the rebuild looks up its own texts.
  FileOpen_STR();
  std::string text;
  {
    SharedBufferLock guard(g_table_mutex);
    // The second read runs only if the first fails, and any error counts as a failure, not just an
    // absent record.
    if (!ReadText(number, LanguageNumber, text) && !ReadText(number, 1, text)) {
      text = kMissingTextPrefix + std::to_string(number);
    }
  }
  if (DebugTexts != 0) {
    text = "#" + std::to_string(number) + "#" + std::string(text::TrimRight(text));
  }
  // Clipped last, so a debug prefix such as "#17#" counts toward the width and an overlong text
  // loses its end, not its number.
  return text::Clip(text, kTextWidth);
}

std::string MissingLanguageTableText() {
  return "Program stop: Cann't find resource file " + std::string(text::TrimRight(LanguageFile));
}

void StopForUnreadableLanguageTable() {
  runtime::MessageArgs box;
  std::string error = files::ErrorText() + " (" + std::to_string(files::ErrorCode()) + ")";
  // Gives "text (code): detail".
  if (files::ErrorCode() == files::kDriverError || !files::FileErrorText().empty()) {
    error += ": " + files::FileErrorText();
  }
  box.text = "Program stop: Cann't read resource file " + std::string(text::TrimRight(LanguageFile)) + ": " + error;
  box.caption = "Error!!!";
  box.icon = runtime::icon::Hand;
  box.buttons = std::to_string(runtime::button::Ok);
  box.defaultButton = runtime::button::Ok;
  runtime::StandardMessage(box);
  runtime::HaltProgram(1, "Critical error!");
}

void StopForMissingLanguageTable() {
  runtime::MessageArgs box;
  box.text = MissingLanguageTableText();
  box.caption = "Error!!!";
  box.icon = runtime::icon::Hand;
  box.buttons = std::to_string(runtime::button::Ok);
  box.defaultButton = runtime::button::Ok;
  runtime::StandardMessage(box);
  runtime::HaltProgram(1, "Critical error!");
}

void InstallWindowTranslation() {
  // The window's own text is ignored, so a number without a record shows the missing-text notice
  // instead.
  runtime::SetTextTranslator([](int number, const std::string&) {
    return std::string(text::TrimRight(LangText(number)));
  });
}

}  // namespace kest::core
