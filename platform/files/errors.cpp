// Outcome of the last operation, kept per thread, and the texts of the codes.
#include <map>
#include <mutex>

#include "platform/files/cipher.h"
#include "platform/files/driver.h"

namespace kest::files {
namespace {

struct ErrorState {
  int code = 0;
  int file_code = 0;
  std::string file_text;
  bool final = false;  // no wait mends it (FailFinal)
};
thread_local ErrorState t_error;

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

void Ok() {
  ClearCipherFault();
  t_error.code = 0;
  t_error.final = false;
  if (t_error.file_code != 0 || !t_error.file_text.empty()) {
    t_error.file_code = 0;
    t_error.file_text.clear();
  }
}
int Fail(int code, std::string detail, int file_code) {
  t_error.code = code;
  t_error.file_code = file_code;
  t_error.file_text = std::move(detail);
  t_error.final = false;
  return code;
}
int FailFinal(int code, std::string detail) {
  Fail(code, std::move(detail));
  t_error.final = true;
  return code;
}
int FailSqlite(sqlite3* db, int rc) {
  if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) {
    return Fail(kDuplicateKey);
  }
  if (IsBusy(rc)) return Fail(kAccessDenied);
  // A page refused by its cipher: another password, or a damaged file.
  if (CipherFault f = TakeCipherFault(); f.kind != CipherFault::kNone) {
    // The same text as a table's own verifier gives: callers tell it by it.
    if (f.kind == CipherFault::kWrongPassword) return Fail(kAccessDenied, kWrongOwner);
    return Fail(kBadLayout, "страница " + std::to_string(f.page) + (f.journal ? " в журнале " : " ") + f.reason +
                                ": " + f.file + (f.journal ? "-journal" : ""));
  }
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Fail(kDriverError, text, rc);
}

}  // namespace detail

int ErrorCode() { return t_error.code; }
std::string ErrorText() { return t_error.code == 0 ? std::string() : TextOfError(t_error.code); }
int FileErrorCode() { return t_error.file_code; }
bool ErrorIsFinal() { return t_error.code != 0 && t_error.final; }
std::string FileErrorText() { return t_error.file_text; }
std::string ErrorTextWithDetail() {
  const std::string text = ErrorText();
  if (t_error.file_text.empty() || text.find(t_error.file_text) != std::string::npos) return text;
  return text + " (" + t_error.file_text + ")";
}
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
