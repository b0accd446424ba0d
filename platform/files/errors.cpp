// Outcome of the last operation, kept per thread, and the texts of the codes.
#include <map>
#include <mutex>

#include "platform/files/cipher.h"
#include "platform/files/driver.h"
#include "platform/threads/per_thread.h"

namespace kest::files {
namespace {

// One of these lives in each thread, so a failure on one thread leaves the outcome another thread
// reads untouched. A nonzero code means the last operation failed; file_code and file_text carry
// the detail behind it.
struct ErrorState {
  int code = 0;
  int file_code = 0;
  std::string file_text;
  bool final = false;  // no wait mends it (FailFinal)
};
ErrorState& Errors() { return threads::PerThread<ErrorState>(); }

// Guards the map in Texts(), which the threads share, unlike ErrorState; lookups take it too,
// since SetErrorText may be inserting.
std::mutex g_texts_mutex;
std::map<int, std::string>& Texts() {
  static std::map<int, std::string> texts = {
      {kFileNotFound, "Файл не найден"},
      {kPathNotFound, "Путь не найден"},
      {kAccessDenied, "Доступ запрещен"},
      {kNoRecord, "Запись недоступна"},
      {kNotFound, "Запись не найдена"},
      {kNotOpen, "Файл не открыт"},
      {kDuplicateKey, "Создание дубликата ключа"},
      {kRebuildKeys, "Необходимо перестроить ключи"},
      {kBadLayout, "Неверное описание файла"},
      {kAlreadyOpen, "Файл уже открыт"},
      {kChanged, "Запись изменена другой станцией"},
      {kDriverError, "Ошибка драйвера файлов"},
  };
  return texts;
}

}  // namespace

namespace detail {

// Drops a pending cipher fault as well, since FailSqlite would otherwise take a stale one for the
// cause of a later, unrelated failure.
void Ok() {
  ClearCipherFault();
  ErrorState& e = Errors();
  e.code = 0;
  e.final = false;
  if (e.file_code != 0 || !e.file_text.empty()) {
    e.file_code = 0;
    e.file_text.clear();
  }
}
int Fail(int code, std::string detail, int file_code) {
  ErrorState& e = Errors();
  e.code = code;
  e.file_code = file_code;
  e.file_text = std::move(detail);
  e.final = false;
  return code;
}
int FailFinal(int code, std::string detail) {
  Fail(code, std::move(detail));
  // Set after Fail, which resets the flag.
  Errors().final = true;
  return code;
}
// Goes from the most specific cause to the least: duplicate key, busy file, cipher fault, then
// SQLite's own message. The duplicate test compares extended result codes, so a plain
// SQLITE_CONSTRAINT does not match it.
int FailSqlite(sqlite3* db, int rc) {
  if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
    return Fail(kDuplicateKey);
  }
  if (IsBusy(rc)) return Fail(kAccessDenied);
  // A page refused by its cipher: another password, or a damaged file.
  if (CipherFault f = TakeCipherFault(); f.kind != CipherFault::kNone) {
    // The same text as a table's own verifier gives: callers tell it by it.
    if (f.kind == CipherFault::kWrongPassword) return Fail(kAccessDenied, kWrongOwner);
    // A fault on page 7 of a journal reads "страница 7 в журнале", then the reason, then the file
    // name with "-journal" added.
    return Fail(kBadLayout, "страница " + std::to_string(f.page) + (f.journal ? " в журнале " : " ") + f.reason +
                                ": " + f.file + (f.journal ? "-journal" : ""));
  }
  // sqlite3_errmsg describes the connection's latest call, so this has to run before another call
  // on db replaces the message.
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Fail(kDriverError, text, rc);
}

}  // namespace detail

int ErrorCode() { return Errors().code; }
std::string ErrorText() {
  const int code = Errors().code;
  return code == 0 ? std::string() : TextOfError(code);
}
int FileErrorCode() { return Errors().file_code; }
bool ErrorIsFinal() {
  const ErrorState& e = Errors();
  return e.code != 0 && e.final;
}
std::string FileErrorText() { return Errors().file_text; }
std::string ErrorTextWithDetail() {
  const std::string text = ErrorText();
  const std::string& detail = Errors().file_text;
  // A detail already contained in the code's text is not repeated in brackets.
  if (detail.empty() || text.find(detail) != std::string::npos) return text;
  return text + " (" + detail + ")";
}
// Returns a copy made under the lock, so a later SetErrorText cannot change it under the caller. A
// code absent from the map, say 1234, gives "Ошибка 1234"; 0 gives an empty text.
std::string TextOfError(int code) {
  if (code == 0) return {};
  std::lock_guard lock(g_texts_mutex);
  auto it = Texts().find(code);
  if (it != Texts().end()) return it->second;
  return "Ошибка " + std::to_string(code);
}
void SetErrorText(int code, std::string text) {
  std::lock_guard lock(g_texts_mutex);
  Texts()[code] = std::move(text);
}

}  // namespace kest::files
