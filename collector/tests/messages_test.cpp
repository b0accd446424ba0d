/*
 * Checks the texts and box settings that BuildStandardMessage produces from a message number, a
 * subject, a second text and a LastError. Messages with one fixed wording are rows of a table, all
 * built with the same subject and the error from MissingFile. Numbers 15, 29 and 31 choose their
 * wording by the subject or the error code and have a table of their own. The other tests cover
 * which numbers exist, how the error part is put together, and that inserted text is not expanded
 * a second time.
 */
#include <gtest/gtest.h>

#include "collector/messages.h"

namespace kest::collector {
namespace {

// One expected message. `buttons` is a set of flags joined with |, `default_button` is one of
// them, and `after` tells what follows the answer: return the button, stop the program, or give no
// result.
struct MessageCase {
  int number;
  const char* text;
  const char* caption;
  Icon icon;
  int buttons;
  int default_button;
  After after;
};

// The error shared by the tests. The blanks at the end of its text are there on purpose: the
// expected messages read `[Файл не найден (2)]`, so they must be trimmed before the code is added.
LastError MissingFile() {
  LastError e;
  e.code = 2;
  e.text = "Файл не найден   ";
  return e;
}

// Every message of the table, with subject "w.tps", second text "Put" and
// the error of a missing file.
TEST(StandardMessages, EveryEntryOfTheTable) {
  // Texts are compared exactly, double blanks included (number 2), so a reworded message has to be
  // changed here too. Numbers 15, 29 and 31 are left to ConditionalTexts. Two captions are not
  // fixed but come from the arguments: 34 takes the second text, `Put`, and 37 takes the subject,
  // `w.tps`. In 37 the file named in the text is the second text, not the subject.
  const MessageCase cases[] = {
      {1, "Файл w.tps не соответствует описанию. Нажмите OK для завершения программы.",
       "Недопустимая структура файла", Icon::kExclamation, kOk, kOk, After::kStops},
      {2, "Неправильный ключевой файл w.tps.  Произвести его переиндексацию?",
       "Ошибка ключевого файла", Icon::kQuestion, kYes | kNo, kYes, After::kYesReturnsNoStops},
      {3, "Ошибка - [Файл не найден (2)] при переиндексации ключа w.tps. Нажмите OK для завершения программы.",
       "Ошибка при переиндексации ключа", Icon::kExclamation, kOk, kOk, After::kStops},
      {4, "Ошибка - [Файл не найден (2)] при создании w.tps. Нажмите OK для завершения программы.",
       "Ошибка создания файла", Icon::kExclamation, kOk, kOk, After::kStops},
      {5, "Ошибка - [Файл не найден (2)] при открытии созданного файла [w.tps]. Нажмите OK для завершения программы.",
       "Ошибка открытия файла", Icon::kExclamation, kOk, kOk, After::kStops},
      {6, "Процедура w.tps еще не разработана.",
       "Процедура не разработана", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {7, "Невозможен поиск по ключу. Ошибка - [ Файл не найден (2). Добавление записи не выполнено.",
       "Ошибка поиска по ключу", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {8, "Значение w.tps должно быть меньше, чем Put.",
       "Ошибка диапазона", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {9, "Значение w.tps должно быть больше, чем Put.",
       "Ошибка диапазона", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {10, "Значение w.tps должно быть в диапазоне между Put.",
       "Ошибка диапазона", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {11, "Значение w.tps должно содержаться в файле Put",
       "Ошибка содержимого поля", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {12, "На эту запись ссылаются записи файла w.tps. Изменение связанных полей запрещено. Восстановлены первоначальные значения.",
       "Нарушение ссылочной целостности", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {13, "На эту запись ссылаются записи файла w.tps. Невозможно удалить запись пока существуют эти ссылки.",
       "Нарушение ссылочной целостности", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {14, "Ошибка при попытке добавления записи. Ошибка - [Файл не найден (2)].",
       "Ошибка добавления записи", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {16, "Ошибка при попытке изменения записи. Повторить запись?",
       "Ошибка обновления записи", Icon::kExclamation, kYes | kNo | kCancel, kCancel, After::kReturnsButton},
      {17, "Ошибка - [Файл не найден (2)] при попытке удалить запись файла w.tps.",
       "Ошибка при удалении записи", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {18, "Ошибка при удалении записи. Повторить удаление?",
       "Ошибка удаления записи", Icon::kExclamation, kYes | kNo | kCancel, kCancel, After::kReturnsButton},
      {19, "На данный момент добавление записей в файл запрещено! Нажмите OK для возврата.",
       "Недопустимый запрос", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {20, "На данный момент изменение записей файла запрещено! Нажмите OK для возврата.",
       "Недопустимый запрос", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {21, "На данный момент удаление записей файла запрещено! Нажмите OK для возврата.",
       "Недопустимый запрос", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {22, "Файл w.tps не найден. В описании структуры файла отсутсвует атрибут CREATE. Нажмите OK для завершения программы.",
       "Ошибка создания файла", Icon::kExclamation, kOk, kOk, After::kStops},
      {23, "Вы уверены в том, что хотите отменить изменения в этой записи?",
       "Отмена изменений", Icon::kQuestion, kYes | kNo, kNo, After::kReturnsButton},
      {24, "При обновлении файла возник недопустимый дубликат в ключе [w.tps].",
       "Дубликат в ключе", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {25, "Ошибка автонумерации ключевого поля записи - [Файл не найден (2)].",
       "Ошибка автонумерации", Icon::kExclamation, kRetry | kCancel, kCancel, After::kReturnsButton},
      {26, "Ошибка при загрузке файла w.tps. Ошибка - [Файл не найден (2)].",
       "Ошибка загрузки файла", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {27, "Вы уверены в том, что хотите прекратить загрузку файла w.tps?",
       "Загрузка файла", Icon::kQuestion, kOk | kCancel, kCancel, After::kReturnsButton},
      {28, "Файл w.tps совершенно пустой. Длина файла - 0.",
       "Ошибка загрузки файла", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {30, "Невозможно открыть файл w.tps. Ошибка - [Файл не найден (2)].",
       "Ошибка доступа к файлу", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {32, "Вы уверены в том, что хотите удалить эту запись?",
       "Удаление записи", Icon::kQuestion, kYes | kNo, kNo, After::kReturnsButton},
      {33, "Сохранить изменения в этой записи?",
       "Запись изменена", Icon::kQuestion, kYes | kNo | kCancel, kNo, After::kReturnsButton},
      {34, "Ошибка - [Файл не найден (2)] при попытке начать транзакцию для выполнения операции [w.tps]. Транзакция отменена.",
       "Put", Icon::kExclamation, kRetry | kCancel, kCancel, After::kReturnsButton},
      {35, "Ошибка - [Файл не найден (2)] при считывании записи файла w.tps.",
       "Ошибка считывания записи", Icon::kExclamation, kOk, kOk, After::kNoResult},
      {36, "Ошибка - [Файл не найден (2)] при открытии представления (VIEW). Фильтр и ограничения диапазона игнорируются.",
       "Ошибка открытия представления", Icon::kExclamation, kOk, kOk, After::kNoResult},
      {37, "Запись была добавлена в файл Put. Вы хотите добавить следующую запись?",
       "w.tps", Icon::kQuestion, kYes | kNo, kYes, After::kReturnsButton},
      {38, "Запись была изменена на другой станции. Вы можете их увидеть. Используйте ту же кнопку или Ctrl+' (Ctrl+Э) для обновления измененных данных.",
       "Ошибка обновления записи", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {100, "Ошибка - [Файл не найден (2)] при обработке очереди.",
       "Ошибка обработки очереди", Icon::kExclamation, kOk, kOk, After::kReturnsButton},
      {101, "Ошибка - [Файл не найден (2)] при создании директории [w.tps].",
       "Ошибка создания директории", Icon::kExclamation, kOk, kOk, After::kNoResult},
      {102, "Невозможно завершить транзацию для операции [w.tps]. Ошибка - [Файл не найден (2)] при обновлении файла Put. Файлы восстановлены.",
       "Ошибка транзакции", Icon::kExclamation, kOk | kAbort, kOk, After::kReturnsButton},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.number);
    StandardMessage m;
    // The subject is passed with blanks at its end and expected without them, as in `[w.tps]` of
    // number 24. ASSERT leaves the test when a number is unknown, so an unfilled message is not
    // compared.
    ASSERT_TRUE(BuildStandardMessage(c.number, "w.tps   ", "Put", MissingFile(), m));
    EXPECT_EQ(m.box.text, c.text);
    EXPECT_EQ(m.box.caption, c.caption);
    EXPECT_EQ(m.box.icon, c.icon);
    // Compares the whole set of flags, so a button too many fails just as a missing one does.
    EXPECT_EQ(m.box.buttons, c.buttons);
    EXPECT_EQ(m.box.default_button, c.default_button);
    // Numbers 1, 3, 4, 5 and 22 stop the program, and 2 stops it only on No. 35, 36 and 101 give
    // no result. The rest hand the chosen button back to the caller.
    EXPECT_EQ(m.after, c.after);
  }
}

// Messages whose text depends on the subject or on the error.
TEST(StandardMessages, ConditionalTexts) {
  // Has an error code for each row, which MessageCase lacks, and no `after`, since every row here
  // expects the button to be returned.
  struct Case {
    int number;
    const char* subject;
    int error_code;
    const char* text;
    const char* caption;
    Icon icon;
    int buttons;
    int default_button;
  };
  // Number 15 looks at the error code: 0 and 89 mean that another station changed the record,
  // while 2 names the error and uses the subject as the possible cause. Number 29 takes the
  // direction from the subject: `назад` has reached the beginning and offers the end, `вперед` the
  // reverse. Number 31 picks deletion or change from the subject and also shows it as the file's
  // name.
  const Case cases[] = {
      {15, "w.tps", 0, "Запись была изменена на другой станции.", "Ошибка обновления записи",
       Icon::kExclamation, kOk, kOk},
      {15, "w.tps", 89, "Запись была изменена на другой станции.", "Ошибка обновления записи",
       Icon::kExclamation, kOk, kOk},
      {15, "w.tps", 2,
       "Ошибка - [Файл не найден (2)] при попытке обновить запись файла. Возможная причина - w.tps.",
       "Ошибка обновления записи", Icon::kExclamation, kOk, kOk},
      {29, "назад", 0, "Достигнуто начало просматриваемого файла. Переход к концу файла?",
       "Начало файла", Icon::kQuestion, kYes | kNo, kYes},
      {29, "вперед", 0, "Достигнут конец просматриваемого файла. Переход к началу файла?",
       "Конец файла", Icon::kQuestion, kYes | kNo, kYes},
      {31, "Delete", 2, "Ошибка - [Файл не найден (2)] при удалениии записи файла Delete.",
       "Ошибка в процессе удаления записи", Icon::kExclamation, kOk, kOk},
      {31, "put", 2, "Ошибка - [Файл не найден (2)] при изменении записи файла put.",
       "Ошибка в процессе изменения записи", Icon::kExclamation, kOk, kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + c.subject);
    LastError e = MissingFile();
    // Only the code is replaced; the text still says that the file was not found. The rows with 0
    // and 89 therefore show that the code decides the wording, not the text.
    e.code = c.error_code;
    StandardMessage m;
    // The second text is empty, as none of these wordings has a place for it.
    ASSERT_TRUE(BuildStandardMessage(c.number, c.subject, "", e, m));
    EXPECT_EQ(m.box.text, c.text);
    EXPECT_EQ(m.box.caption, c.caption);
    EXPECT_EQ(m.box.icon, c.icon);
    EXPECT_EQ(m.box.buttons, c.buttons);
    EXPECT_EQ(m.box.default_button, c.default_button);
    EXPECT_EQ(m.after, After::kReturnsButton);
  }
}

TEST(StandardMessages, NumbersAreOneToThirtyEightAndHundredToHundredTwo) {
  std::vector<int> expected;
  // The list has to include 15, 29 and 31 although their wording varies, and it has to be in
  // ascending order, because the vectors are compared element by element.
  for (int n = 1; n <= 38; ++n) expected.push_back(n);
  expected.insert(expected.end(), {100, 101, 102});
  EXPECT_EQ(StandardMessageNumbers(), expected);
  StandardMessage m;
  // 39 and 0 lie just outside the first range. An unknown number is reported by the return value,
  // with no message put in its place.
  EXPECT_FALSE(BuildStandardMessage(39, "x", "", {}, m));
  EXPECT_FALSE(BuildStandardMessage(0, "x", "", {}, m));
}

TEST(StandardMessages, ErrorPart) {
  LastError missing = MissingFile();
  EXPECT_EQ(ErrorPart(missing), "Файл не найден (2)");
  LastError driver;
  // With code 90 the driver's own text and number replace the general ones: the result ends in
  // (11), not (90), and `Ошибка драйвера` does not appear in it.
  driver.code = 90;
  driver.text = "Ошибка драйвера";
  driver.driver_code = 11;
  driver.driver_text = "database disk image is malformed";
  EXPECT_EQ(ErrorPart(driver), "database disk image is malformed (11)");
  StandardMessage m;
  // The same part must reach a finished message, so that a damaged database is named by its cause
  // and not by the general code.
  ASSERT_TRUE(BuildStandardMessage(30, "/data/w.tps", "", driver, m));
  EXPECT_EQ(m.box.text,
            "Невозможно открыть файл /data/w.tps. Ошибка - [database disk image is malformed (11)].");
}

// A subject that looks like a mark stays as it is.
TEST(StandardMessages, SubjectIsNotExpandedAgain) {
  StandardMessage m;
  // If marks were replaced in the text again after the subject went in, this subject would turn
  // into `Файл не найден (2)` and the file's name would be lost.
  ASSERT_TRUE(BuildStandardMessage(30, "{error}", "", MissingFile(), m));
  EXPECT_EQ(m.box.text, "Невозможно открыть файл {error}. Ошибка - [Файл не найден (2)].");
}

}  // namespace
}  // namespace kest::collector
