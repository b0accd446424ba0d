/*
 * Turns a message number, two texts and the last file error into a filled message box plus what is
 * to follow it. BuildStandardMessage trims the texts and has ErrorPart put the error into words,
 * then tries the numbers whose wording is conditional, and after them the fixed rows of kTable,
 * whose marks Expand fills. Nothing is shown and no program ended here: that is left to the
 * caller, who reads box and after. The tables are constant, so no state passes from one call to
 * the next.
 */
#include "collector/messages.h"

#include <algorithm>
#include <iterator>

#include "platform/text/text.h"

namespace kest::collector {
namespace {

// One fixed message. Both strings go through Expand, so a caption can come from the caller as
// well: rows 34 and 37 have nothing but a mark there. The numbers must stay unique, because the
// search stops at the first match.
struct Entry {
  int number;
  const char* text;     // {subject}, {second} and {error} stand for the texts
  const char* caption;  // the same marks
  Icon icon;
  // A sum of button codes: Yes|No is 2 + 4 = 6, Yes|No|Cancel is 2 + 4 + 64 = 70. default_button
  // is a single code out of that sum.
  int buttons;
  int default_button;
  After after;
};

// Texts are kept exactly as users have always seen them, slips included.
constexpr Entry kTable[] = {
    {1, "Файл {subject} не соответствует описанию. Нажмите OK для завершения программы.", "Недопустимая структура файла", Icon::kExclamation, kOk, kOk, After::kStops},
    {2, "Неправильный ключевой файл {subject}.  Произвести его переиндексацию?", "Ошибка ключевого файла", Icon::kQuestion, kYes|kNo, kYes, After::kYesReturnsNoStops},
    {3, "Ошибка - [{error}] при переиндексации ключа {subject}. Нажмите OK для завершения программы.", "Ошибка при переиндексации ключа", Icon::kExclamation, kOk, kOk, After::kStops},
    {4, "Ошибка - [{error}] при создании {subject}. Нажмите OK для завершения программы.", "Ошибка создания файла", Icon::kExclamation, kOk, kOk, After::kStops},
    {5, "Ошибка - [{error}] при открытии созданного файла [{subject}]. Нажмите OK для завершения программы.", "Ошибка открытия файла", Icon::kExclamation, kOk, kOk, After::kStops},
    {6, "Процедура {subject} еще не разработана.", "Процедура не разработана", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {7, "Невозможен поиск по ключу. Ошибка - [ {error}. Добавление записи не выполнено.", "Ошибка поиска по ключу", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {8, "Значение {subject} должно быть меньше, чем {second}.", "Ошибка диапазона", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {9, "Значение {subject} должно быть больше, чем {second}.", "Ошибка диапазона", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {10, "Значение {subject} должно быть в диапазоне между {second}.", "Ошибка диапазона", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {11, "Значение {subject} должно содержаться в файле {second}", "Ошибка содержимого поля", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {12, "На эту запись ссылаются записи файла {subject}. Изменение связанных полей запрещено. Восстановлены первоначальные значения.", "Нарушение ссылочной целостности", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {13, "На эту запись ссылаются записи файла {subject}. Невозможно удалить запись пока существуют эти ссылки.", "Нарушение ссылочной целостности", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {14, "Ошибка при попытке добавления записи. Ошибка - [{error}].", "Ошибка добавления записи", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {16, "Ошибка при попытке изменения записи. Повторить запись?", "Ошибка обновления записи", Icon::kExclamation, kYes|kNo|kCancel, kCancel, After::kReturnsButton},
    {17, "Ошибка - [{error}] при попытке удалить запись файла {subject}.", "Ошибка при удалении записи", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {18, "Ошибка при удалении записи. Повторить удаление?", "Ошибка удаления записи", Icon::kExclamation, kYes|kNo|kCancel, kCancel, After::kReturnsButton},
    {19, "На данный момент добавление записей в файл запрещено! Нажмите OK для возврата.", "Недопустимый запрос", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {20, "На данный момент изменение записей файла запрещено! Нажмите OK для возврата.", "Недопустимый запрос", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {21, "На данный момент удаление записей файла запрещено! Нажмите OK для возврата.", "Недопустимый запрос", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {22, "Файл {subject} не найден. В описании структуры файла отсутсвует атрибут CREATE. Нажмите OK для завершения программы.", "Ошибка создания файла", Icon::kExclamation, kOk, kOk, After::kStops},
    {23, "Вы уверены в том, что хотите отменить изменения в этой записи?", "Отмена изменений", Icon::kQuestion, kYes|kNo, kNo, After::kReturnsButton},
    {24, "При обновлении файла возник недопустимый дубликат в ключе [{subject}].", "Дубликат в ключе", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {25, "Ошибка автонумерации ключевого поля записи - [{error}].", "Ошибка автонумерации", Icon::kExclamation, kRetry|kCancel, kCancel, After::kReturnsButton},
    {26, "Ошибка при загрузке файла {subject}. Ошибка - [{error}].", "Ошибка загрузки файла", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {27, "Вы уверены в том, что хотите прекратить загрузку файла {subject}?", "Загрузка файла", Icon::kQuestion, kOk|kCancel, kCancel, After::kReturnsButton},
    {28, "Файл {subject} совершенно пустой. Длина файла - 0.", "Ошибка загрузки файла", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {30, "Невозможно открыть файл {subject}. Ошибка - [{error}].", "Ошибка доступа к файлу", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {32, "Вы уверены в том, что хотите удалить эту запись?", "Удаление записи", Icon::kQuestion, kYes|kNo, kNo, After::kReturnsButton},
    {33, "Сохранить изменения в этой записи?", "Запись изменена", Icon::kQuestion, kYes|kNo|kCancel, kNo, After::kReturnsButton},
    {34, "Ошибка - [{error}] при попытке начать транзакцию для выполнения операции [{subject}]. Транзакция отменена.", "{second}", Icon::kExclamation, kRetry|kCancel, kCancel, After::kReturnsButton},
    {35, "Ошибка - [{error}] при считывании записи файла {subject}.", "Ошибка считывания записи", Icon::kExclamation, kOk, kOk, After::kNoResult},
    {36, "Ошибка - [{error}] при открытии представления (VIEW). Фильтр и ограничения диапазона игнорируются.", "Ошибка открытия представления", Icon::kExclamation, kOk, kOk, After::kNoResult},
    {37, "Запись была добавлена в файл {second}. Вы хотите добавить следующую запись?", "{subject}", Icon::kQuestion, kYes|kNo, kYes, After::kReturnsButton},
    {38, "Запись была изменена на другой станции. Вы можете их увидеть. Используйте ту же кнопку или Ctrl+' (Ctrl+Э) для обновления измененных данных.", "Ошибка обновления записи", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {100, "Ошибка - [{error}] при обработке очереди.", "Ошибка обработки очереди", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
    {101, "Ошибка - [{error}] при создании директории [{subject}].", "Ошибка создания директории", Icon::kExclamation, kOk, kOk, After::kNoResult},
    {102, "Невозможно завершить транзацию для операции [{subject}]. Ошибка - [{error}] при обновлении файла {second}. Файлы восстановлены.", "Ошибка транзакции", Icon::kExclamation, kOk|kAbort, kOk, After::kReturnsButton},
};

// Messages whose text depends on the subject or on the error.
constexpr int kConditional[] = {15, 29, 31};

// One pass over the template, so a mark inside a subject stays literal.
std::string Expand(std::string_view tmpl, std::string_view subject, std::string_view second,
                   std::string_view error) {
  std::string out;
  std::size_t i = 0;
  while (i < tmpl.size()) {
    // Only a brace that closes and holds one of the three known marks is replaced. Any other, such
    // as {x} or a lone {, falls through to the copy below and stays as text.
    if (tmpl[i] == '{') {
      const std::size_t close = tmpl.find('}', i);
      if (close != std::string_view::npos) {
        const std::string_view mark = tmpl.substr(i + 1, close - i - 1);
        if (mark == "subject" || mark == "second" || mark == "error") {
          out += mark == "subject" ? subject : mark == "second" ? second : error;
          i = close + 1;
          continue;
        }
      }
    }
    out += tmpl[i++];
  }
  return out;
}

}  // namespace

// A plain error gives its text, its code and any detail: code 2 with text "Not found" and driver
// text "srv" becomes "Not found (2): srv". Code 90 gives only the driver's pair: driver code 18
// with "Denied" becomes "Denied (18)". Trailing blanks are cut first, so the code follows the text
// after a single space.
std::string ErrorPart(const LastError& error) {
  const bool driver = error.code == 90;
  std::string out(text::TrimRight(driver ? error.driver_text : error.text));
  // A zero code is left out only for the driver: a plain error with code 0 still gets " (0)".
  const int code = driver ? error.driver_code : error.code;
  // A server's failure has no code of the driver's: its text says it all.
  if (!driver || code != 0) out += " (" + std::to_string(code) + ")";
  // The detail of another code, whole: which server and table, and why.
  if (const std::string_view detail = text::TrimRight(error.driver_text); !driver && !detail.empty()) {
    out += ": ";
    out += detail;
  }
  return out;
}

// Everything the branches may need is prepared up front, used or not. Trailing blanks are cut from
// both texts, so a padded name neither leaves a gap inside a sentence nor misses the comparisons
// in cases 29 and 31.
bool BuildStandardMessage(int number, std::string_view subject_in, std::string_view second_in,
                          const LastError& error, StandardMessage& out) {
  const std::string_view subject = text::TrimRight(subject_in);
  const std::string_view second = text::TrimRight(second_in);
  const std::string err = ErrorPart(error);
  const std::string upper_subject = text::Upper(subject);
  out = StandardMessage{};
  // Cases 15, 29 and 31 return without touching this, so all three hand back the pressed button; a
  // table row puts its own value over it.
  out.after = After::kReturnsButton;
  switch (number) {
    case 15:
      // Error codes 0 and 89 choose the fixed sentence, and the subject and error text go unused.
      // Any other code, 5 for one, gives the longer text with the error in brackets and the
      // subject as the possible cause.
      out.box.text = error.code == 0 || error.code == 89
                         ? std::string("Запись была изменена на другой станции.")
                         : Expand("Ошибка - [{error}] при попытке обновить запись файла. "
                                  "Возможная причина - {subject}.",
                                  subject, second, err);
      out.box.caption = "Ошибка обновления записи";
      out.box.icon = Icon::kExclamation;
      out.box.buttons = kOk;
      out.box.default_button = kOk;
      return true;
    case 29:
      // The subject is a direction here, not a file name, and does not appear in the box. ВПЕРЕД,
      // compared in upper case, means the end was reached; every other text, an empty one too,
      // counts as the beginning.
      if (upper_subject != "ВПЕРЕД") {
        out.box.text = "Достигнуто начало просматриваемого файла. Переход к концу файла?";
        out.box.caption = "Начало файла";
      } else {
        out.box.text = "Достигнут конец просматриваемого файла. Переход к началу файла?";
        out.box.caption = "Конец файла";
      }
      out.box.icon = Icon::kQuestion;
      out.box.buttons = kYes | kNo;
      out.box.default_button = kYes;
      return true;
    case 31:
      // PUT, compared in upper case, chooses the wording for a changed record; any other subject
      // gives the one for a deletion.
      if (upper_subject != "PUT") {
        out.box.text = Expand("Ошибка - [{error}] при удалениии записи файла {subject}.", subject,
                              second, err);
        out.box.caption = "Ошибка в процессе удаления записи";
      } else {
        out.box.text = Expand("Ошибка - [{error}] при изменении записи файла {subject}.", subject,
                              second, err);
        out.box.caption = "Ошибка в процессе изменения записи";
      }
      out.box.icon = Icon::kExclamation;
      out.box.buttons = kOk;
      out.box.default_button = kOk;
      return true;
    // Every other number leaves the switch for the table, so a case added above would hide a table
    // row of the same number.
    default:
      break;
  }
  for (const Entry& e : kTable) {
    if (e.number != number) continue;
    // For number 8 with "A" and "B" this gives "Значение A должно быть меньше, чем B."; a mark
    // whose text is empty just vanishes.
    out.box.text = Expand(e.text, subject, second, err);
    out.box.caption = Expand(e.caption, subject, second, err);
    out.box.icon = e.icon;
    out.box.buttons = e.buttons;
    out.box.default_button = e.default_button;
    out.after = e.after;
    return true;
  }
  // Reached for a gap such as 39. The reset above has left out as a default box without text, so
  // the caller has to check the result before showing it.
  return false;
}

std::vector<int> StandardMessageNumbers() {
  std::vector<int> numbers;
  for (const Entry& e : kTable) numbers.push_back(e.number);
  // These numbers land behind 102, which is why the sort follows. A new case in the switch needs
  // its number in kConditional too, or it will be missing from this list.
  numbers.insert(numbers.end(), std::begin(kConditional), std::end(kConditional));
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace kest::collector
